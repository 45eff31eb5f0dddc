// Signals that end or stop the program wait while a SignalShield lives: they
// are noted, the previous handling is put back exactly when it ends, and
// each noted signal is raised again then. SIGCONT cancels a held stop.

#include "SignalShield.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <initializer_list>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

std::atomic<int> handled{0};
void Count(int) { handled.fetch_add(1); }

struct sigaction Current(int signal)
{
    struct sigaction now = {};
    EXPECT_EQ(::sigaction(signal, nullptr, &now), 0);
    return now;
}

// Every signal the shield holds back, and what it does by default once the
// shield is gone. SIGKILL and SIGSTOP cannot be held back; SIGXFSZ is
// ignored for the program's whole run.
enum class Default { Ends, Stops };
const struct HeldSignal
{
    int signal;
    Default action;
} Held[] = {
    {SIGTERM, Default::Ends},   {SIGINT, Default::Ends},   {SIGHUP, Default::Ends},
    {SIGQUIT, Default::Ends},   {SIGALRM, Default::Ends},  {SIGUSR1, Default::Ends},
    {SIGUSR2, Default::Ends},   {SIGPIPE, Default::Ends},  {SIGXCPU, Default::Ends},
    {SIGVTALRM, Default::Ends}, {SIGPROF, Default::Ends},  {SIGTSTP, Default::Stops},
    {SIGTTIN, Default::Stops},  {SIGTTOU, Default::Stops},
};

// A signal sent to the process (so any thread may get it) while the shield
// lives reaches the program's own handler only after the shield ends, once;
// an ignored signal stays ignored; and the handling is what it was before.
TEST(SignalShield, HoldsBackSignalsAndPutsTheirHandlingBack)
{
    for (const HeldSignal& held : Held) {
        const int signal = held.signal;
        SCOPED_TRACE(strsignal(signal));
        for (const bool ignored : {false, true}) {
            struct sigaction own = {};
            own.sa_handler = ignored ? SIG_IGN : Count;
            sigemptyset(&own.sa_mask);
            sigaddset(&own.sa_mask, SIGUSR1);
            own.sa_flags = SA_RESTART | SA_NODEFER;
            struct sigaction before = {};
            ASSERT_EQ(::sigaction(signal, &own, &before), 0);
            handled = 0;
            {
                const SignalShield shield;
                // Another thread sends it, as a terminal or `kill` would.
                std::thread([signal] { ::kill(::getpid(), signal); }).join();
                EXPECT_EQ(handled.load(), 0) << "the handler ran while held back";
            }
            EXPECT_EQ(handled.load(), ignored ? 0 : 1);
            const struct sigaction after = Current(signal);
            EXPECT_EQ(after.sa_handler, own.sa_handler);
            EXPECT_EQ(after.sa_flags & (SA_RESTART | SA_NODEFER | SA_SIGINFO), own.sa_flags);
            EXPECT_EQ(sigismember(&after.sa_mask, SIGUSR1), 1);
            ASSERT_EQ(::sigaction(signal, &before, nullptr), 0);
        }
    }
}

// In a child of its own process group (one whose parent is in another group
// of the session, so that the stop signals are not discarded): the signals
// `sent` are sent while the shield lives, all handled by default. The child
// writes "w" while it is still alive inside the shield and exits with 0
// after it. `status` gets what waitpid() reports first, stopped included; a
// stopped child is then continued and must exit with 0.
struct ShieldedRun
{
    bool wroteInside = false;
    int status = 0;
    int statusAfterContinue = 0;
};

ShieldedRun RunShielded(std::initializer_list<int> sent)
{
    ShieldedRun run;
    int pipeFds[2];
    EXPECT_EQ(::pipe(pipeFds), 0);
    const pid_t child = ::fork();
    EXPECT_GE(child, 0);
    if (child == 0) {
        ::setpgid(0, 0);
        const struct rlimit noCore = {0, 0};
        ::setrlimit(RLIMIT_CORE, &noCore);
        for (const int signal : sent) ::signal(signal, SIG_DFL);
        {
            const SignalShield shield;
            for (const int signal : sent) ::kill(::getpid(), signal);
            (void)!::write(pipeFds[1], "w", 1);
        }
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    char got = 0;
    run.wroteInside = ::read(pipeFds[0], &got, 1) == 1;
    ::close(pipeFds[0]);
    EXPECT_EQ(::waitpid(child, &run.status, WUNTRACED), child);
    if (WIFSTOPPED(run.status)) {
        ::kill(child, SIGCONT);
        EXPECT_EQ(::waitpid(child, &run.statusAfterContinue, 0), child);
    }
    return run;
}

// With the default handling, a signal that ends the process ends it, and one
// that stops it stops it, but only once the shield is gone.
TEST(SignalShield, EachSignalDoesWhatItWouldHaveDoneAfterTheShield)
{
    for (const HeldSignal& held : Held) {
        SCOPED_TRACE(strsignal(held.signal));
        const ShieldedRun run = RunShielded({held.signal});
        EXPECT_TRUE(run.wroteInside);
        if (held.action == Default::Ends) {
            EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == held.signal)
                << "status " << run.status;
        } else {
            ASSERT_TRUE(WIFSTOPPED(run.status) && WSTOPSIG(run.status) == held.signal)
                << "status " << run.status;
            EXPECT_TRUE(WIFEXITED(run.statusAfterContinue) && WEXITSTATUS(run.statusAfterContinue) == 0)
                << "status after SIGCONT " << run.statusAfterContinue;
        }
    }
}

// Ctrl-Z and then `fg` while the shield lives: the SIGCONT cancels the held
// stop, as it would a pending one, and the program runs on. A stop after the
// SIGCONT still stops it.
TEST(SignalShield, AContinueCancelsAStopBeforeIt)
{
    const struct
    {
        const char* name;
        std::initializer_list<int> sent;
        bool stops;
    } cases[] = {
        {"TSTP, then CONT", {SIGTSTP, SIGCONT}, false},
        {"TTOU, TTIN, then CONT", {SIGTTOU, SIGTTIN, SIGCONT}, false},
        {"CONT, then TSTP", {SIGCONT, SIGTSTP}, true},
        {"TSTP, CONT, then TTIN", {SIGTSTP, SIGCONT, SIGTTIN}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const ShieldedRun run = RunShielded(c.sent);
        EXPECT_TRUE(run.wroteInside);
        EXPECT_EQ(WIFSTOPPED(run.status), c.stops) << "status " << run.status;
        const int end = c.stops ? run.statusAfterContinue : run.status;
        EXPECT_TRUE(WIFEXITED(end) && WEXITSTATUS(end) == 0) << "status " << end;
    }
}

} // namespace
