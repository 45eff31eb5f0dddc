// Event handlers bound by name: an error a handler raises, and a name the
// form does not publish, are reported in the application's error box and go
// no further; the form stays open.

#include "DialogTest.h"

#include "TForm.h"

#include <stdexcept>

namespace {

class ThrowingForm : public TForm
{
public:
    ThrowingForm()
    {
        Publish("Fail", &ThrowingForm::Fail);
        failing.setParent(this);
        failing.setOnClick(QStringLiteral("Fail"));
        unbound.setParent(this);
        unbound.setOnClick(QStringLiteral("Missing"));
    }

    void Fail(QObject* sender)
    {
        sender_ = sender;
        throw std::runtime_error("Something went wrong");
    }

    TButton failing;
    TButton unbound;
    QObject* sender_ = nullptr;
};

TEST(EventHandlerTest, ErrorsAreReportedWhereTheHandlerIsCalled)
{
    ThrowingForm form;
    form.show();
    const struct
    {
        TButton& button;
        QString message;
    } cases[] = {
        {form.failing, QStringLiteral("Something went wrong.")},
        {form.unbound, QStringLiteral("Event handler Missing not found.")},
    };
    for (const auto& row : cases) {
        SCOPED_TRACE(row.message.toStdString());
        MessageBoxAnswerer answerer;
        EXPECT_NO_THROW(DialogTest::Click(row.button));
        ASSERT_EQ(answerer.Boxes().size(), 1u);
        EXPECT_EQ(answerer.Boxes().front().text, row.message);
        EXPECT_EQ(answerer.Boxes().front().icon, QMessageBox::Critical);
        EXPECT_TRUE(form.isVisible());
    }
    EXPECT_EQ(form.sender_, &form.failing);
}

} // namespace
