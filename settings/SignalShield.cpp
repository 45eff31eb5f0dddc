#include "SignalShield.h"

#include <atomic>
#include <cerrno>

namespace {

// SignalShield::Signals, then SIGCONT.
constexpr std::array<int, SignalShield::Watched> WatchedSignals = [] {
    std::array<int, SignalShield::Watched> all{};
    for (std::size_t i = 0; i < SignalShield::Signals.size(); ++i) all[i] = SignalShield::Signals[i];
    all.back() = SIGCONT;
    return all;
}();

constexpr unsigned Bit(int signal)
{
    for (std::size_t i = 0; i < WatchedSignals.size(); ++i) {
        if (WatchedSignals[i] == signal) return 1u << i;
    }
    return 0;
}

constexpr unsigned StopBits = Bit(SIGTSTP) | Bit(SIGTTIN) | Bit(SIGTTOU);
constexpr unsigned ContinueBit = Bit(SIGCONT);
static_assert(WatchedSignals.size() <= 32 && StopBits != 0 && ContinueBit != 0);

// One bit per watched signal that arrived while held back. A lock-free
// atomic is safe to touch from a signal handler.
std::atomic<unsigned> arrived{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

void Note(int signal)
{
    const unsigned bit = Bit(signal);
    // As the kernel does with pending signals: a SIGCONT discards the stop
    // signals before it, a stop signal the SIGCONT before it.
    if ((bit & ContinueBit) != 0) arrived.fetch_and(~StopBits, std::memory_order_relaxed);
    if ((bit & StopBits) != 0) arrived.fetch_and(~ContinueBit, std::memory_order_relaxed);
    arrived.fetch_or(bit, std::memory_order_relaxed);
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
    for (std::size_t i = 0; i < Watched; ++i)
        installed_[i] = ::sigaction(WatchedSignals[i], &noting, &previous_[i]) == 0;
}

SignalShield::~SignalShield()
{
    const int savedErrno = errno;
    for (std::size_t i = 0; i < Watched; ++i) {
        if (installed_[i]) ::sigaction(WatchedSignals[i], &previous_[i], nullptr);
    }
    // Only after every handling is back, so that a signal that ends the
    // program cannot leave another one's handler in place.
    const unsigned pending = arrived.exchange(0, std::memory_order_relaxed);
    for (std::size_t i = 0; i < Watched; ++i) {
        if (installed_[i] && (pending & (1u << i)) != 0) ::raise(WatchedSignals[i]);
    }
    errno = savedErrno;
}
