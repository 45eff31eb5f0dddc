#pragma once

#include "GamePad.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <map>
#include <memory>
#include <set>
#include <string>

class FocusMark;
class QKeyEvent;
class TForm;

// Game controllers driving a form as PadNavigation.h says. The pad acts only
// while the form or its message box is the active window, and not while the
// program waits for another one (TApplication::Waiting). Once it acts, a
// FocusMark shows the focus, until the next key or mouse press from the
// window system. One press never acts twice where something else turns the
// pad into keys as well (Steam's desktop layout does): a key is dropped
// while the pad holds its action, or did it a moment before, and the pad's
// action likewise while its key is held or came a moment before.
class PadDriver : public QObject
{
    Q_OBJECT

public:
    // Loads the pad module at `module` and drives `form` from now on;
    // nothing (no pad, nothing printed) when the module or SDL cannot start.
    static std::unique_ptr<PadDriver> Start(TForm& form, const std::string& module);
    ~PadDriver() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PadDriver(TForm& form, std::unique_ptr<GamePad> pad);
    void Act(GamePad::Action action);
    bool EchoesPad(const QKeyEvent& key);

    TForm& form_;
    std::unique_ptr<GamePad> pad_;
    QPointer<FocusMark> mark_;
    QElapsedTimer clock_;
    std::map<GamePad::Action, qint64> padActed_; // when the pad last did each action (ms on clock_)
    std::map<GamePad::Action, qint64> keyActed_; // and when its key last came
    std::set<GamePad::Action> keysHeld_;
    std::set<int> echoKeys_; // keys dropped as the pad's echo, until released
};
