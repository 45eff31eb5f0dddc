#pragma once

#include <chrono>

// How the settings code waits for another program (another save holding the
// folder's lock): between tries it hands the time to a handler, which the
// program's user interface sets so that its windows go on painting, show
// that the program is busy and take no input meanwhile. Without a handler it
// only sleeps. Everything runs on the one thread that saves.
namespace waiting {

class Handler
{
public:
    virtual ~Handler() = default;
    virtual void Begin() = 0;
    // Lets about `time` pass; events may be handled meanwhile.
    virtual void Pause(std::chrono::milliseconds time) = 0;
    virtual void End() = 0;
};

// The handler of every wait from now on; nullptr for none.
void SetHandler(Handler* handler);

// One wait: the handler hears of its beginning at the first pause, and of its
// end when this ends.
class Wait
{
public:
    Wait() = default;
    ~Wait();
    Wait(const Wait&) = delete;
    Wait& operator=(const Wait&) = delete;

    void Pause(std::chrono::milliseconds time);

private:
    Handler* begun_ = nullptr;
};

} // namespace waiting
