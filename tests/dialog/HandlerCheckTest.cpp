// Every handler a form file names has to be published by the time the form
// is created: a missing one ends the program with a message that names the
// handler and the form file, before anything is shown.

#include "TForm.h"
#include "ui_HandlerCheck.h"

#include <gtest/gtest.h>

namespace {

// A form built from HandlerCheck.ui, which names FormCreate and
// ButtonOkClick; it publishes FormCreate, and ButtonOkClick when asked.
class HandlerCheckForm : public TForm, private Ui_HandlerCheckForm
{
public:
    explicit HandlerCheckForm(bool publishClick)
    {
        Publish("FormCreate", &HandlerCheckForm::FormCreate);
        if (publishClick) Publish("ButtonOkClick", &HandlerCheckForm::ButtonOkClick);
        setupUi(this);
        DoCreate("HandlerCheck.ui");
    }

    bool created = false;

private:
    void FormCreate(QObject* /*Sender*/) { created = true; }
    void ButtonOkClick(QObject* /*Sender*/) {}
};

TEST(HandlerCheck, FormWithEveryHandlerPublishedIsCreated)
{
    const HandlerCheckForm form(true);
    EXPECT_TRUE(form.created);
}

TEST(HandlerCheckDeathTest, UnpublishedHandlerEndsTheProgramNamingItAndTheFormFile)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(HandlerCheckForm(false), ::testing::ExitedWithCode(1),
                "`ButtonOkClick` named in `HandlerCheck\\.ui` is not published\n");
}

} // namespace
