// Signals that ask the program to end wait while a SignalShield lives: they
// are noted, the previous handling is put back exactly when it ends, and
// each noted signal is raised again then.

#include "SignalShield.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <cstring>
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

// A signal sent to the process (so any thread may get it) while the shield
// lives reaches the program's own handler only after the shield ends, once;
// an ignored signal stays ignored; and the handling is what it was before.
TEST(SignalShield, HoldsBackSignalsAndPutsTheirHandlingBack)
{
    for (const int signal : SignalShield::Signals) {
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

// With the default handling, the signal ends the process, but only once the
// shield is gone.
TEST(SignalShield, ASignalThatEndsTheProcessEndsItAfterTheShield)
{
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(strsignal(signal));
        int pipeFds[2];
        ASSERT_EQ(::pipe(pipeFds), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::signal(signal, SIG_DFL);
            {
                const SignalShield shield;
                ::kill(::getpid(), signal);
                (void)!::write(pipeFds[1], "w", 1); // still alive inside the shield
            }
            ::_exit(0); // not reached: the signal ends the process
        }
        ::close(pipeFds[1]);
        char got = 0;
        const bool wroteInside = ::read(pipeFds[0], &got, 1) == 1;
        ::close(pipeFds[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        EXPECT_TRUE(wroteInside);
        EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << "status " << status;
    }
}

} // namespace
