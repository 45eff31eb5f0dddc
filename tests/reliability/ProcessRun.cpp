/*
 * Runs a program in a forked child and collects its standard output and error through one shared
 * pipe. The parent drains the pipe before it waits, because a child blocked on a full pipe would
 * never exit. The alarm survives exec, so a program that overruns dies by SIGALRM and keeps the
 * exit code -1.
 */
#include "ProcessRun.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

ProcessResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         int workingDir, int seconds)
{
    ProcessResult result;
    int output[2];
    if (::pipe(output) != 0) return result;
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(output[1], STDOUT_FILENO);
        ::dup2(output[1], STDERR_FILENO);
        ::close(output[0]);
        ::close(output[1]);
        // Done before execv, so a relative argv[0] resolves in the new folder.
        if (workingDir >= 0 && ::fchdir(workingDir) != 0) ::_exit(127);
        for (const std::string& variable : environment) ::putenv(const_cast<char*>(variable.c_str()));
        std::vector<char*> args;
        for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::alarm(static_cast<unsigned>(seconds)); // a hang ends the program with SIGALRM
        ::execv(args[0], args.data());
        ::_exit(127);
    }
    ::close(output[1]);
    if (child < 0) {
        ::close(output[0]);
        return result;
    }
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(output[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // End of file comes only when every copy of the write end is closed, including those held
        // by the program's own children.
        if (got <= 0) break;
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    ::close(output[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {}
    if (WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}
