#pragma once

#include <array>
#include <csignal>

// Holds back, while an object lives, every signal that would end or stop the
// program, for the whole process: the program has several threads and the
// kernel may deliver a signal to any of them, so a mask in one thread is not
// enough. The set is the system's: every signal from 1 to SIGRTMAX that is
// left to its default action when the shield begins gets a handler that only
// notes it. When the shield ends, the previous handling is put back exactly
// and the noted signals are raised again, in the order they last arrived, so
// each then does what it would have done, only later: one that ends the
// program ends it, one that stops it (Ctrl-Z) stops it, one whose default is
// to be ignored is ignored. A SIGCONT cancels a stop signal before it and a
// stop signal a SIGCONT before it, as the kernel does with pending signals
// (Ctrl-Z then `fg` leaves the program running).
//
// Signals the program handles or ignores are its own business and are not
// touched. Beyond any program's reach: SIGKILL, SIGSTOP, the two signals the
// C library keeps for itself (they end the program as they would), and a
// power loss. A real-time signal sent several times is raised again once.
//
// A fault of the program's own (a SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGTRAP or
// SIGSYS the kernel raises) is never held: it ends the program at once, as
// without a shield. The same signals sent by another program are held.
//
// Meant for moments that must not be cut short, such as a file being
// rewritten in place or a temporary copy that must not be left behind. One
// shield at a time: the program saves from one thread, under the folder's
// lock.
class SignalShield
{
public:
    SignalShield();
    ~SignalShield();
    SignalShield(const SignalShield&) = delete;
    SignalShield& operator=(const SignalShield&) = delete;

private:
    sigset_t held_;
    std::array<struct sigaction, NSIG> previous_{};
};
