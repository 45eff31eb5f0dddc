/*
 * Runs a piece of work in a forked child, so that a crash or a hang there becomes a result instead
 * of ending or blocking the caller. The child sends its report through a pipe and exits with 0 or
 * 1; the parent polls for its end, kills it at the deadline, and only then reads the pipe.
 * Describe turns the collected fields into one line of text.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

std::string ChildOutcome::Describe() const
{
    if (timedOut) return "did not finish in time (killed)";
    if (signal != 0) return std::string("ended by signal ") + ::strsignal(signal);
    // A report takes precedence over the exit code 1 that goes with it; a bare code appears for
    // work that ended the process itself, say with exit(3).
    if (exitCode != 0 && message.empty()) return "exited with code " + std::to_string(exitCode);
    return message.empty() ? "passed" : message;
}

ChildOutcome RunInChild(const std::function<std::string()>& work, std::chrono::seconds limit)
{
    int channel[2];
    if (::pipe(channel) != 0) throw std::runtime_error("pipe failed");
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        ::close(channel[0]);
        std::string message;
        try {
            message = work();
        } catch (const std::exception& error) {
            message = std::string("unexpected exception: ") + error.what();
        } catch (...) {
            message = "unexpected exception";
        }
        message = message.substr(0, 16000); // fits the pipe: the write never blocks
        if (!message.empty()) (void)!::write(channel[1], message.data(), message.size());
        ::_exit(message.empty() ? 0 : 1);
    }
    ::close(channel[1]);

    ChildOutcome outcome;
    const auto deadline = std::chrono::steady_clock::now() + limit;
    int status = 0;
    for (;;) {
        const pid_t done = ::waitpid(child, &status, WNOHANG);
        if (done == child) break;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() >= deadline) {
            outcome.timedOut = true;
            ::kill(child, SIGKILL);
            while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // After a timeout the status tells of the SIGKILL sent here, so it is left out: signal stays 0
    // and exitCode -1.
    if (!outcome.timedOut) {
        if (WIFEXITED(status)) outcome.exitCode = WEXITSTATUS(status);
        if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    }
    char buffer[4096];
    // Ends at end of file, which the parent would not reach while its own write end was open.
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        outcome.message.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    return outcome;
}
