#include "SignalShield.h"

#include <atomic>
#include <cerrno>
#include <pthread.h>

namespace {

// When each signal last arrived while held: a number from one clock, 0 for
// never. Lock-free atomics are safe to touch from a signal handler.
std::array<std::atomic<unsigned>, NSIG> arrivedAt{};
std::atomic<unsigned> tick{0};
static_assert(std::atomic<unsigned>::is_always_lock_free);

// The signals the kernel raises for a fault of the thread that runs (its
// synchronous signals): returning from a handler would run into the same
// fault again, or past a trap that was meant to end the program.
bool IsFault(int signal)
{
    switch (signal) {
    case SIGSEGV:
    case SIGBUS:
    case SIGILL:
    case SIGFPE:
    case SIGTRAP:
    case SIGSYS: return true;
    default: return false;
    }
}

void Note(int signal, siginfo_t* info, void*)
{
    // Sent by a program (kill, tgkill, sigqueue), a signal's code is 0 or
    // negative; raised by the kernel itself, positive.
    if (IsFault(signal) && info->si_code > 0) {
        // The default action, now: the signal raised again waits only until
        // this handler returns.
        struct sigaction byDefault = {};
        byDefault.sa_handler = SIG_DFL;
        ::sigaction(signal, &byDefault, nullptr);
        ::raise(signal);
        return;
    }
    arrivedAt[static_cast<std::size_t>(signal)].store(tick.fetch_add(1) + 1);
}

bool LeftToDefault(const struct sigaction& action)
{
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == SIG_DFL;
}

} // namespace

SignalShield::SignalShield()
{
    sigemptyset(&held_);
    for (auto& at : arrivedAt) at.store(0);
    struct sigaction noting = {};
    noting.sa_sigaction = Note;
    sigemptyset(&noting.sa_mask);
    // Other threads' system calls go on as if nothing had happened.
    noting.sa_flags = SA_SIGINFO | SA_RESTART;
    for (int signal = 1; signal <= SIGRTMAX && signal < NSIG; ++signal) {
        struct sigaction now = {};
        // The C library refuses its own signals; SIGKILL and SIGSTOP refuse
        // a handler.
        if (::sigaction(signal, nullptr, &now) != 0 || !LeftToDefault(now)) continue;
        if (::sigaction(signal, &noting, &previous_[static_cast<std::size_t>(signal)]) == 0)
            sigaddset(&held_, signal);
    }
}

SignalShield::~SignalShield()
{
    const int savedErrno = errno;
    // The noted signals are raised again into this thread while it blocks
    // them, so that they come out as the kernel's own pending signals would:
    // each SIGCONT or stop signal, as it is raised, cancels those it cancels.
    sigset_t before;
    ::pthread_sigmask(SIG_BLOCK, &held_, &before);
    for (int signal = 1; signal < NSIG; ++signal) {
        if (sigismember(&held_, signal) == 1)
            ::sigaction(signal, &previous_[static_cast<std::size_t>(signal)], nullptr);
    }
    for (unsigned after = 0;;) {
        int next = 0;
        unsigned nextAt = 0;
        for (int signal = 1; signal < NSIG; ++signal) {
            const unsigned at = arrivedAt[static_cast<std::size_t>(signal)].load();
            if (at > after && (next == 0 || at < nextAt)) {
                next = signal;
                nextAt = at;
            }
        }
        if (next == 0) break;
        ::raise(next);
        after = nextAt;
    }
    // Only after every handling is back: a signal that ends the program
    // cannot leave another one's handler in place.
    ::pthread_sigmask(SIG_SETMASK, &before, nullptr);
    errno = savedErrno;
}
