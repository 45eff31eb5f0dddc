#pragma once

#include <string>
#include <vector>

// A program run to its end, its output captured.
struct ProcessResult
{
    int exitCode = -1; // -1: ended by a signal or not started
    std::string output;
};

// Runs `argv[0]` (a path, relative to `workingDir` when that is a valid
// descriptor) with `environment` added to this process's own, in `workingDir`
// when it is one (-1: here). Killed after `seconds`.
ProcessResult RunProgram(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                         int workingDir = -1, int seconds = 30);
