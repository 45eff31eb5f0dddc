// Loaded with LD_PRELOAD into a Qt Widgets program by the start-up benchmark,
// never linked into any program. It watches the program from outside its
// code: when the first top-level widget has been painted (the window is on
// screen with its content), it writes "shown <CLOCK_MONOTONIC ns>" to the
// file descriptor named by QM_STARTUP_PROBE_FD and then presses Esc in that
// window, as a user closing the window would.
//
// Both programs measured get the same probe, so its own (small) cost falls on
// both alike. Without QM_STARTUP_PROBE_FD it does nothing.

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <unistd.h>

namespace {

int reportFd = -1;

void Report(const char* what)
{
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%s %lld\n", what,
                                     static_cast<long long>(now.tv_sec) * 1000000000LL + now.tv_nsec);
    if (length > 0) (void)!::write(reportFd, line, static_cast<std::size_t>(length));
}

void PressEscape(QWindow* window)
{
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &press);
}

class Probe : public QObject
{
public:
    using QObject::QObject;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            auto* widget = static_cast<QWidget*>(watched);
            if (widget->isWindow() && widget->windowHandle() != nullptr) {
                seen_ = true;
                // Queued: runs once this paint, the paint of the children and
                // the flush to the screen are done.
                QPointer<QWindow> window(widget->windowHandle());
                QMetaObject::invokeMethod(
                    this,
                    [window] {
                        Report("shown");
                        if (window) PressEscape(window);
                    },
                    Qt::QueuedConnection);
            }
        }
        return false;
    }

private:
    bool seen_ = false;
};

void Install()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new Probe(application));
}

struct Start
{
    Start()
    {
        const char* fd = std::getenv("QM_STARTUP_PROBE_FD");
        if (fd == nullptr) return;
        reportFd = std::atoi(fd);
        qAddPreRoutine(Install);
    }
} start;

} // namespace
