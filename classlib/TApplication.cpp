#include "TApplication.h"

#include "PadDriver.h"
#include "PathWalk.h"
#include "ProgramFolder.h"
#include "StartupReport.h"
#include "TForm.h"
#include "Waiting.h"

#include <QCoreApplication>
#include <QCursor>
#include <QMessageBox>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <stdexcept>
#include <unistd.h>
#include <utility>

TApplication* Application = nullptr;

namespace {

// How long after its first frame the pad module is loaded.
constexpr std::chrono::milliseconds PadDelay(100);

// What the user does with keys, mouse and the window's close box.
bool IsInput(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
    case QEvent::Close: return true;
    default: return false;
    }
}

} // namespace

// The application's part in a wait of the settings code, on the one thread
// there is: events are handled between the tries, so windows repaint, while
// notify() drops input.
class TApplication::Wait : public waiting::Handler
{
public:
    explicit Wait(TApplication& application) : application_(application) {}

    void Begin() override
    {
        application_.waiting_ = true;
        setOverrideCursor(QCursor(Qt::WaitCursor));
    }

    void Pause(std::chrono::milliseconds time) override
    {
        processEvents(QEventLoop::AllEvents, static_cast<int>(time.count()));
        QThread::msleep(static_cast<unsigned long>(time.count()));
    }

    void End() override
    {
        restoreOverrideCursor();
        application_.waiting_ = false;
    }

private:
    TApplication& application_;
};

TApplication::TApplication(int& argc, char** argv)
    : QApplication(PrepareStart(argc), argv), wait_(std::make_unique<Wait>(*this))
{
    startup_report::End();
    Application = this;
    waiting::SetHandler(wait_.get());
}

int& TApplication::PrepareStart(int& argc)
{
    UseProgramFolder();
    startup_report::ChoosePlatforms();
    startup_report::Begin();
    return argc;
}

void TApplication::UseProgramFolder()
{
    // The program's own folder is found first, also from a path relative to
    // the folder it was started in; nothing else is taken from there. The
    // working folder becomes "/", so that nothing, Qt's plugins among them,
    // is ever read from a folder another player may have made: Qt takes its
    // plugins from the working folder when it cannot read the program's own
    // path (from a folder whose name is not UTF-8).
    (void)ExecutableFileName();
    [[maybe_unused]] const int entered = ::chdir("/");
}

TApplication::~TApplication()
{
    pad_.reset();
    waiting::SetHandler(nullptr);
    forms_.clear();
    Application = nullptr;
}

void TApplication::Adopt(std::unique_ptr<TForm> form)
{
    if (mainForm_ == nullptr) mainForm_ = form.get();
    forms_.push_back(std::move(form));
}

int TApplication::Run()
{
    if (mainForm_ == nullptr) return 0;
    if (!padModule_.isEmpty()) mainForm_->installEventFilter(this);
    mainForm_->show();
    return exec();
}

void TApplication::UsePadModule(const QString& path) { padModule_ = path; }

// The pad starts a moment after the main form's first frame is painted,
// once the dialog is on screen: a player who leaves at once never waits for
// it, and the program never holds SDL's libraries for nothing.
bool TApplication::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == mainForm_ && event->type() == QEvent::Paint) {
        mainForm_->removeEventFilter(this);
        QTimer::singleShot(PadDelay, this, &TApplication::StartPad);
    }
    return QApplication::eventFilter(watched, event);
}

void TApplication::StartPad()
{
    const auto place = program_folder::Find(ExtractFilePath(ExecutableFileName()) + padModule_);
    if (!place || place->folder < 0) return;
    pad_ = PadDriver::Start(*mainForm_, path_walk::ThroughProc(place->folder, place->rest));
}

void TApplication::Terminate() { quit(); }

// An error's message ends in a full stop in the box: one is added when the
// last character sorts after "." in character order. That is the rule the
// platform's own error report follows: a message ending in ".", "!", ")" or
// a quote stays as it is, one ending in a letter, a digit or "/" gets a stop.
QString TApplication::MessageText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) return message + QLatin1Char('.');
    return message;
}

void TApplication::ShowException(const std::exception& error)
{
    QWidget* owner = activeWindow() != nullptr ? activeWindow() : mainForm_;
    QMessageBox box(QMessageBox::Critical, title_, QString(), QMessageBox::Ok, owner);
    // A path may hold "<", "&" and the like: the text is shown as it is.
    box.setTextFormat(Qt::PlainText);
    box.setText(MessageText(QString::fromUtf8(error.what())));
    if (owner != nullptr && owner->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
        box.setWindowFlag(Qt::WindowStaysOnTopHint);
    box.exec();
}

bool TApplication::notify(QObject* receiver, QEvent* event)
{
    if (waiting_ && IsInput(*event)) {
        event->ignore(); // a close box, too, leaves the window open
        return true;
    }
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& error) {
        ShowException(error);
    } catch (...) {
        ShowException(std::runtime_error("Unknown error"));
    }
    return true;
}
