#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <map>
#include <memory>
#include <string>
#include <utility>

struct QmPadEvent;

// Game controllers, as the actions a console menu knows: read from the pad
// module (pad/PadInterface.h), which reads them through SDL, polled from the
// user-interface thread on a timer: slowly while no pad is connected, at a
// frame's pace while one is. Any connected pad counts. A direction (the
// D-pad, or the left stick beyond its dead zone) and a shoulder button act
// when pressed and then repeat while held, as a held key does; A, B and
// Start act once a press. A pad removed mid-press stops repeating.
class GamePad : public QObject
{
    Q_OBJECT

public:
    enum class Action {
        Up,
        Down,
        Left,
        Right,
        Press,    // A
        Back,     // B
        Start,    // Start
        StepDown, // the left shoulder
        StepUp,   // the right shoulder
    };
    Q_ENUM(Action)

    GamePad();
    ~GamePad() override;
    GamePad(const GamePad&) = delete;
    GamePad& operator=(const GamePad&) = delete;

    // Loads the module from `path` and starts it. False, with nothing
    // printed and no pad read, when the file is missing, is not a module of
    // this program's version, or SDL cannot start.
    bool Start(const std::string& path);

    // Whether a pad holds the button or direction of `action` down.
    bool Holds(Action action) const;

signals:
    // Emitted from the event loop.
    void Acted(GamePad::Action action);

private:
    struct Module;
    // One button or direction held down, and when it next repeats.
    struct Held
    {
        Action action;
        qint64 due; // ms on clock_; never, for an action that does not repeat
    };
    // A pad's stick, and the direction it holds (nothing inside the dead zone).
    struct Stick
    {
        int x = 0;
        int y = 0;
        bool holding = false;
        Action direction = Action::Up;
    };
    enum Source { StickSource = -1 }; // the key of a stick's direction among a pad's held buttons

    void Poll();
    void Handle(const QmPadEvent& event);
    void MoveStick(int pad, int axis, int value);
    void Press(int pad, int source, Action action);
    void Release(int pad, int source);
    void Repeat();
    void Act(Action action);

    std::unique_ptr<Module> module_;
    QTimer poll_;
    QElapsedTimer clock_;
    std::map<std::pair<int, int>, Held> held_; // (pad, button or StickSource)
    std::map<int, Stick> sticks_;
};
