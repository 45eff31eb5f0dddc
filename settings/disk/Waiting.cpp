/*
 * Passes the pauses of a wait on to the current handler, or sleeps without one.
 */
#include "Waiting.h"

#include <thread>

namespace waiting {
namespace {

Handler* Current = nullptr;

} // namespace

void SetHandler(Handler* handler) { Current = handler; }

Wait::~Wait()
{
    if (begun_ != nullptr) begun_->End();
}

void Wait::Pause(std::chrono::milliseconds time)
{
    // Chosen once per wait, so Begin, Pause and End reach the same handler even if SetHandler is
    // called in between.
    if (begun_ == nullptr && Current != nullptr) {
        begun_ = Current;
        begun_->Begin();
    }
    if (begun_ != nullptr)
        begun_->Pause(time);
    else
        std::this_thread::sleep_for(time);
}

} // namespace waiting
