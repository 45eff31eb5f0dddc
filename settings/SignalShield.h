#pragma once

#include <array>
#include <csignal>

// Holds back, while an object lives, the signals that would end or stop the
// program, for the whole process: the program has several threads and the
// kernel may deliver a signal to any of them, so a mask in one thread is not
// enough. Instead a handler that only notes the signal is installed; when the
// object ends, the previous handling is put back exactly and every signal
// that arrived is raised again, so it then does what it would have done, only
// later: a signal that ends the program ends it, one that stops it (Ctrl-Z)
// stops it, one the program handles or ignores is handled or ignored.
//
// SIGCONT is watched too, as the kernel does it: a SIGCONT that comes after
// a held stop signal cancels it (Ctrl-Z then `fg` leaves the program
// running), and a stop signal cancels a SIGCONT before it. A SIGCONT that
// arrived is raised again too, for the program's own handling.
//
// Meant for moments that must not be cut short, such as a file being
// rewritten in place or a temporary copy that must not be left behind.
// SIGKILL, SIGSTOP and a power loss cannot be held back. SIGXFSZ is not
// held: the program ignores it for its whole run. One shield at a time: the
// program saves from one thread, under the folder's lock.
class SignalShield
{
public:
    SignalShield();
    ~SignalShield();
    SignalShield(const SignalShield&) = delete;
    SignalShield& operator=(const SignalShield&) = delete;

    // The signals held back: those that end the program from outside it
    // (kill, Ctrl-C, Ctrl-\, a logout, timers, a CPU-time limit, a broken
    // pipe, the two user signals) and those that stop it (Ctrl-Z, a
    // program in the background using its terminal).
    static constexpr std::array<int, 14> Signals = {SIGTERM, SIGINT,  SIGHUP,  SIGQUIT, SIGALRM,
                                                    SIGUSR1, SIGUSR2, SIGPIPE, SIGXCPU, SIGVTALRM,
                                                    SIGPROF, SIGTSTP, SIGTTIN, SIGTTOU};

    // Signals and SIGCONT.
    static constexpr std::size_t Watched = Signals.size() + 1;

private:
    std::array<struct sigaction, Watched> previous_{};
    std::array<bool, Watched> installed_{};
};
