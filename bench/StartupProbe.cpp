// Loaded with LD_PRELOAD into a Qt Widgets program by the start-up benchmark,
// never linked into any program. It watches the program from outside its
// code: when the first top-level widget has been painted (the window is on
// screen with its content), it writes "shown <CLOCK_MONOTONIC ns>" to the
// file descriptor named by QM_STARTUP_PROBE_FD and then presses Esc in that
// window, as a user closing the window would.
//
// Both programs measured get the same probe, so its own (small) cost falls on
// both alike. Without QM_STARTUP_PROBE_FD it does nothing.
//
// With QM_STARTUP_PROBE_AWAIT_PAD set, it waits after the first frame until
// the program has started SDL's game-controller part (through its pad
// module: SDL_WasInit says so), writes "pad <ns>", and only then presses
// Esc; after 5 s without it, it presses Esc all the same.

#include <QCoreApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <QTimer>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <dlfcn.h>
#include <unistd.h>

namespace {

int reportFd = -1;
bool awaitPad = false;
// SDL's game-controller part, as SDL_WasInit takes it (SDL_INIT_GAMECONTROLLER).
constexpr unsigned SdlGameController = 0x2000u;
constexpr int PadPatience = 5000; // ms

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

// Whether the program has loaded SDL and started its game-controller part.
bool PadReady()
{
    void* const sdl = ::dlopen("libSDL2-2.0.so.0", RTLD_LAZY | RTLD_NOLOAD);
    if (sdl == nullptr) return false;
    using WasInit = unsigned (*)(unsigned);
    const auto wasInit = reinterpret_cast<WasInit>(::dlsym(sdl, "SDL_WasInit"));
    const bool ready = wasInit != nullptr && (wasInit(SdlGameController) & SdlGameController) != 0;
    ::dlclose(sdl);
    return ready;
}

// Presses Esc once the pad is ready (or after PadPatience).
void AwaitPad(QPointer<QWindow> window, int waited)
{
    const bool ready = PadReady();
    if (ready) Report("pad");
    if (ready || waited >= PadPatience) {
        if (window) PressEscape(window);
        return;
    }
    QTimer::singleShot(1, [window, waited] { AwaitPad(window, waited + 1); });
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
                        if (awaitPad)
                            AwaitPad(window, 0);
                        else if (window)
                            PressEscape(window);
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
        awaitPad = std::getenv("QM_STARTUP_PROBE_AWAIT_PAD") != nullptr;
        qAddPreRoutine(Install);
    }
} start;

} // namespace
