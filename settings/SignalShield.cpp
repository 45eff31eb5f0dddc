#include "SignalShield.h"

#include <atomic>
#include <cerrno>

namespace {

// One bit per signal in SignalShield::Signals that arrived while held back.
// A lock-free atomic is safe to touch from a signal handler.
std::atomic<unsigned> arrived{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void Note(int signal)
{
    for (std::size_t i = 0; i < SignalShield::Signals.size(); ++i) {
        if (SignalShield::Signals[i] == signal) arrived.fetch_or(1u << i, std::memory_order_relaxed);
    }
}

} // namespace

SignalShield::SignalShield()
{
    arrived.store(0, std::memory_order_relaxed);
    struct sigaction noting = {};
    noting.sa_handler = Note;
    sigemptyset(&noting.sa_mask);
    // Other threads' system calls go on as if nothing had happened.
    noting.sa_flags = SA_RESTART;
    for (std::size_t i = 0; i < Signals.size(); ++i)
        installed_[i] = ::sigaction(Signals[i], &noting, &previous_[i]) == 0;
}

SignalShield::~SignalShield()
{
    const int savedErrno = errno;
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        if (installed_[i]) ::sigaction(Signals[i], &previous_[i], nullptr);
    }
    // Only after every handling is back, so that a signal that ends the
    // program cannot leave another one's handler in place.
    const unsigned pending = arrived.exchange(0, std::memory_order_relaxed);
    for (std::size_t i = 0; i < Signals.size(); ++i) {
        if (installed_[i] && (pending & (1u << i)) != 0) ::raise(Signals[i]);
    }
    errno = savedErrno;
}
