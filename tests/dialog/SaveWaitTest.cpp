// While "OK" waits for another program's lock on the data folder, the dialog
// keeps painting, shows the busy cursor and takes no input: a second "OK",
// Esc and the close box are dropped, not kept for later. Once the lock is
// free, the one save goes ahead and the dialog closes.

#include "DialogTest.h"
#include "TApplication.h"

#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QTest>
#include <QWindow>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <map>

namespace {

// Counts the events of each type that reach the objects it watches.
class EventCounter : public QObject
{
public:
    int Count(QEvent::Type type) const
    {
        const auto found = counts_.find(type);
        return found == counts_.end() ? 0 : found->second;
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        ++counts_[event->type()];
        return false;
    }

private:
    std::map<QEvent::Type, int> counts_;
};

using SaveWaitTest = DialogTest;

TEST_F(SaveWaitTest, WhileOkWaitsForTheLockTheDialogPaintsAndDropsInput)
{
    Open();
    Click(Mute());
    const Shown chosen = ShownNow();
    // Another program holds the lock a save takes on the data folder.
    const int other = ::open(DataDir().toLocal8Bit().constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::flock(other, LOCK_EX), 0);

    EventCounter form;
    EventCounter ok;
    bool waited = false;
    bool busyCursor = false;
    bool painted = false;
    int presses = -1;
    int keys = -1;
    int closes = -1;
    // Runs inside the save's wait, if the dialog handles events there: input
    // of every kind, and a part of the dialog to paint again.
    QTimer::singleShot(50, [&] {
        waited = Application->Waiting();
        const QCursor* cursor = QGuiApplication::overrideCursor();
        busyCursor = cursor != nullptr && cursor->shape() == Qt::WaitCursor;
        form_->installEventFilter(&form);
        Ok().installEventFilter(&ok);
        form_->update();
        QTest::keyClick(form_.get(), Qt::Key_Escape);
        form_->windowHandle()->close();
        Click(Ok());
    });
    // Still waiting: the update was painted, no input arrived; then the
    // other program lets the lock go.
    QTimer::singleShot(400, [&] {
        painted = Application->Waiting() && form.Count(QEvent::Paint) > 0;
        presses = ok.Count(QEvent::MouseButtonPress);
        keys = form.Count(QEvent::KeyPress);
        closes = form.Count(QEvent::Close);
        ::close(other);
    });
    MessageBoxAnswerer answerer;
    Click(Ok());

    EXPECT_TRUE(waited);
    EXPECT_TRUE(busyCursor);
    EXPECT_TRUE(painted);
    EXPECT_EQ(presses, 0);
    EXPECT_EQ(keys, 0);
    EXPECT_EQ(closes, 0);
    // Nothing dropped comes later: one save, which closes the dialog.
    EXPECT_EQ(ok.Count(QEvent::MouseButtonPress), 0);
    EXPECT_FALSE(Application->Waiting());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(answerer.Boxes().empty());
    EXPECT_FALSE(IsOpen());
    EXPECT_EQ(ReadIni(), QmFileFor(chosen));
}

} // namespace
