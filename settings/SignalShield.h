#pragma once

#include <array>
#include <csignal>

// Holds back the signals that ask the program to end (SIGTERM, SIGINT,
// SIGHUP, SIGQUIT) while an object lives, for the whole process: the program
// has several threads and the kernel may deliver a signal to any of them, so
// a mask in one thread is not enough. Instead a handler that only notes the
// signal is installed; when the object ends, the previous handling is put
// back exactly and every signal that arrived is raised again, so it then
// does what it would have done, only later.
//
// Meant for moments that must not be cut short, such as a file being
// rewritten in place. SIGKILL and a power loss cannot be held back. One
// shield at a time: the program saves from one thread, under the folder's
// lock.
class SignalShield
{
public:
    SignalShield();
    ~SignalShield();
    SignalShield(const SignalShield&) = delete;
    SignalShield& operator=(const SignalShield&) = delete;

    static constexpr std::array<int, 4> Signals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT};

private:
    std::array<struct sigaction, Signals.size()> previous_{};
    std::array<bool, Signals.size()> installed_{};
};
