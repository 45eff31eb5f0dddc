#include "PadDriver.h"

#include "FocusMark.h"
#include "PadNavigation.h"
#include "TApplication.h"
#include "TForm.h"

#include <QApplication>
#include <QKeyEvent>

#include <vector>

namespace {

using Action = GamePad::Action;

// How long a press from the keyboard and one from the pad count as one:
// the time within which what turns the pad into keys delivers the key.
constexpr qint64 EchoTime = 150; // ms

// The pad's actions a key stands for.
std::vector<Action> PadActionsOf(int key)
{
    switch (key) {
    case Qt::Key_Up: return {Action::Up};
    case Qt::Key_Down: return {Action::Down};
    case Qt::Key_Left: return {Action::Left};
    case Qt::Key_Right: return {Action::Right};
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space: return {Action::Press, Action::Start};
    case Qt::Key_Escape: return {Action::Back};
    case Qt::Key_PageDown: return {Action::StepDown};
    case Qt::Key_PageUp: return {Action::StepUp};
    default: return {};
    }
}

// A key or button the user pressed, which ends the focus mark.
bool IsPress(const QEvent& event)
{
    switch (event.type()) {
    case QEvent::KeyPress:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::Wheel:
    case QEvent::TouchBegin: return true;
    default: return false;
    }
}

bool Recent(const std::map<Action, qint64>& times, Action action, qint64 now)
{
    const auto found = times.find(action);
    return found != times.end() && now - found->second < EchoTime;
}

} // namespace

std::unique_ptr<PadDriver> PadDriver::Start(TForm& form, const std::string& module)
{
    auto pad = std::make_unique<GamePad>();
    if (!pad->Start(module)) return nullptr;
    return std::unique_ptr<PadDriver>(new PadDriver(form, std::move(pad)));
}

PadDriver::PadDriver(TForm& form, std::unique_ptr<GamePad> pad) : form_(form), pad_(std::move(pad))
{
    clock_.start();
    connect(pad_.get(), &GamePad::Acted, this, &PadDriver::Act);
    qApp->installEventFilter(this);
}

PadDriver::~PadDriver() { delete mark_; }

void PadDriver::Act(Action action)
{
    QWidget* window = QApplication::activeWindow();
    if (window == nullptr || (window != &form_ && window->parentWidget() != &form_)) return;
    if (Application != nullptr && Application->Waiting()) return;
    const qint64 now = clock_.elapsed();
    if (keysHeld_.count(action) != 0 || Recent(keyActed_, action, now)) return;
    padActed_[action] = now;
    if (mark_ == nullptr || mark_->parentWidget() != window) {
        delete mark_;
        mark_ = new FocusMark(*window);
    }
    pad_navigation::Act(*window, form_, action);
}

// Keys and presses from the window system, not the pad's own.
bool PadDriver::eventFilter(QObject* watched, QEvent* event)
{
    if (event->spontaneous()) {
        const bool key = event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease;
        if (key && EchoesPad(*static_cast<QKeyEvent*>(event))) return true;
        if (IsPress(*event)) delete mark_;
    }
    return QObject::eventFilter(watched, event);
}

// Whether a key is the echo of what the pad does or just did; one that is
// not is noted, for the pad's part.
bool PadDriver::EchoesPad(const QKeyEvent& key)
{
    const std::vector<Action> actions = PadActionsOf(key.key());
    if (key.type() == QEvent::KeyRelease) {
        if (key.isAutoRepeat()) return echoKeys_.count(key.key()) != 0;
        for (const Action action : actions) keysHeld_.erase(action);
        return echoKeys_.erase(key.key()) != 0;
    }
    if (echoKeys_.count(key.key()) != 0) return true;
    const qint64 now = clock_.elapsed();
    for (const Action action : actions) {
        if (pad_->Holds(action) || Recent(padActed_, action, now)) {
            echoKeys_.insert(key.key());
            return true;
        }
    }
    for (const Action action : actions) {
        keyActed_[action] = now;
        keysHeld_.insert(action);
    }
    return false;
}
