#pragma once

#include <chrono>
#include <functional>
#include <string>

// What became of work run in a child process.
struct ChildOutcome
{
    bool timedOut = false; // still running at the deadline, then killed
    int exitCode = -1;     // when it exited
    int signal = 0;        // when a signal ended it
    std::string message;   // what the work reported (empty: all was well)

    bool Passed() const { return !timedOut && signal == 0 && exitCode == 0 && message.empty(); }
    std::string Describe() const;
};

// Runs `work` in a forked child and waits for it at most `limit`; a child
// still running then is killed, so a hang fails instead of blocking. The work
// returns an empty string when all is well, otherwise what went wrong.
ChildOutcome RunInChild(const std::function<std::string()>& work, std::chrono::seconds limit);
