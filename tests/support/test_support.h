// tests/support/test_support.h — small helpers shared by the suites: temporary folders,
// running a program and reading what it printed, reading and writing whole files.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct RunResult {
    int status = -1;          // exit status, or -1 when the program did not exit normally
    std::string output;       // standard output and standard error, in order
};

// A fresh empty folder under the system's temporary folder, removed with everything in
// it when the tests of the process that made it are over.
std::string makeTempDir(const std::string& tag);

// In a child just forked: standard input from /dev/null, the folder dir (when not empty),
// the extra environment settings, then argv[0] in its place (127 when it cannot start).
[[noreturn]] void execInChild(const std::vector<std::string>& argv, const std::string& dir,
                              const std::vector<std::string>& env);

// Runs argv[0] with the given arguments in the folder dir, with extra environment
// settings ("NAME=value"), standard input closed; waits for it.
RunResult runProgram(const std::vector<std::string>& argv, const std::string& dir,
                     const std::vector<std::string>& env = {});

std::vector<uint8_t> readFileBytes(const std::string& path);
void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes);
