#include "GamePad.h"

#include "PadInterface.h"

#include <QGuiApplication>
#include <QStyleHints>

#include <cstdlib>
#include <dlfcn.h>
#include <iterator>

namespace {

// How often the module is asked for events: while no pad is connected, and
// while one is (a frame's pace).
constexpr int IdlePoll = 500;  // ms
constexpr int ActivePoll = 16; // ms
// A held direction or shoulder repeats after this long, then at the
// keyboard's repeat rate.
constexpr qint64 RepeatDelay = 500; // ms
// The stick's dead zone: it holds a direction once it is pushed past half
// its range that way, and lets go of it below a third.
constexpr int StickPress = QM_PAD_STICK_MAX / 2;
constexpr int StickRelease = QM_PAD_STICK_MAX / 3;
constexpr int MaxEvents = 64;
constexpr qint64 Never = -1;

qint64 RepeatInterval()
{
    const int rate = QGuiApplication::styleHints()->keyboardAutoRepeatRate();
    return rate > 0 ? 1000 / rate : 33;
}

bool Repeats(GamePad::Action action)
{
    switch (action) {
    case GamePad::Action::Press:
    case GamePad::Action::Back:
    case GamePad::Action::Start: return false;
    default: return true;
    }
}

// The action of a pad's button, or nothing for one no action has.
bool ActionOf(int button, GamePad::Action& action)
{
    switch (button) {
    case QmPadA: action = GamePad::Action::Press; return true;
    case QmPadB: action = GamePad::Action::Back; return true;
    case QmPadStart: action = GamePad::Action::Start; return true;
    case QmPadUp: action = GamePad::Action::Up; return true;
    case QmPadDown: action = GamePad::Action::Down; return true;
    case QmPadLeft: action = GamePad::Action::Left; return true;
    case QmPadRight: action = GamePad::Action::Right; return true;
    case QmPadLeftShoulder: action = GamePad::Action::StepDown; return true;
    case QmPadRightShoulder: action = GamePad::Action::StepUp; return true;
    default: return false;
    }
}

} // namespace

// The loaded module's functions.
struct GamePad::Module
{
    QmPadPollFn poll;
    QmPadCountFn count;
    QmPadStopFn stop;
};

GamePad::GamePad()
{
    clock_.start();
    connect(&poll_, &QTimer::timeout, this, &GamePad::Poll);
}

GamePad::~GamePad()
{
    if (module_ != nullptr) module_->stop();
}

bool GamePad::Start(const std::string& path)
{
    if (module_ != nullptr) return true;
    // The module stays loaded for the rest of the run: SDL's threads and
    // its handlers may outlive a stop.
    void* const library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) return false;
    const auto find = [library](const char* name) { return ::dlsym(library, name); };
    const auto version = reinterpret_cast<QmPadVersionFn>(find("qm_pad_interface_version"));
    const auto start = reinterpret_cast<QmPadStartFn>(find("qm_pad_start"));
    Module module{reinterpret_cast<QmPadPollFn>(find("qm_pad_poll")),
                  reinterpret_cast<QmPadCountFn>(find("qm_pad_count")),
                  reinterpret_cast<QmPadStopFn>(find("qm_pad_stop"))};
    if (version == nullptr || start == nullptr || module.poll == nullptr || module.count == nullptr
        || module.stop == nullptr || version() != QM_PAD_INTERFACE_VERSION || start() != 0)
        return false;
    module_ = std::make_unique<Module>(module);
    Poll();
    return true;
}

bool GamePad::Holds(Action action) const
{
    for (const auto& [key, held] : held_) {
        if (held.action == action) return true;
    }
    return false;
}

void GamePad::Poll()
{
    QmPadEvent events[MaxEvents];
    int got = 0;
    do {
        got = module_->poll(events, MaxEvents);
        for (int i = 0; i < got; ++i) Handle(events[i]);
    } while (got == MaxEvents);
    Repeat();
    const int interval = module_->count() > 0 ? ActivePoll : IdlePoll;
    if (!poll_.isActive() || poll_.interval() != interval) poll_.start(interval);
}

void GamePad::Handle(const QmPadEvent& event)
{
    Action action = Action::Up;
    switch (event.kind) {
    case QmPadRemoved:
        // Whatever it held stops, and nothing acts for it.
        for (auto held = held_.begin(); held != held_.end();)
            held = held->first.first == event.pad ? held_.erase(held) : std::next(held);
        sticks_.erase(event.pad);
        break;
    case QmPadPressed:
        if (ActionOf(event.button, action)) Press(event.pad, event.button, action);
        break;
    case QmPadReleased: Release(event.pad, event.button); break;
    case QmPadStickMoved: MoveStick(event.pad, event.axis, event.value); break;
    default: break;
    }
}

// The stick holds the direction of the axis it is pushed farthest along,
// once past the press threshold, and keeps it until that axis comes back
// under the release threshold.
void GamePad::MoveStick(int pad, int axis, int value)
{
    Stick& stick = sticks_[pad];
    (axis == QmPadStickX ? stick.x : stick.y) = value;
    const bool horizontal = std::abs(stick.x) >= std::abs(stick.y);
    const int along = horizontal ? stick.x : stick.y;
    if (stick.holding) {
        const bool sameAxis = stick.direction == Action::Left || stick.direction == Action::Right;
        const int held = sameAxis ? stick.x : stick.y;
        const bool sameWay =
            (stick.direction == Action::Left || stick.direction == Action::Up) ? held < 0 : held > 0;
        if (sameWay && std::abs(held) >= StickRelease) return;
        stick.holding = false;
        Release(pad, StickSource);
    }
    if (std::abs(along) < StickPress) return;
    stick.holding = true;
    stick.direction =
        horizontal ? (along < 0 ? Action::Left : Action::Right) : (along < 0 ? Action::Up : Action::Down);
    Press(pad, StickSource, stick.direction);
}

void GamePad::Press(int pad, int source, Action action)
{
    held_[{pad, source}] = Held{action, Repeats(action) ? clock_.elapsed() + RepeatDelay : Never};
    Act(action);
}

// An action is handed on from the event loop, never from inside a poll: what
// it does may open a modal box, whose own loop polls again.
void GamePad::Act(Action action)
{
    QMetaObject::invokeMethod(
        this, [this, action] { emit Acted(action); }, Qt::QueuedConnection);
}

void GamePad::Release(int pad, int source) { held_.erase({pad, source}); }

void GamePad::Repeat()
{
    const qint64 now = clock_.elapsed();
    for (auto& [key, held] : held_) {
        if (held.due == Never || now < held.due) continue;
        held.due = now + RepeatInterval();
        Act(held.action);
    }
}
