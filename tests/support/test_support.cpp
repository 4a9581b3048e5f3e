/*
 * Gives the suites temporary folders, child processes with captured output, and whole-file reading
 * and writing. makeTempDir records each folder in one shared list, which gtest's environment
 * teardown empties after the tests. runProgram forks, lets execInChild replace the child, and
 * collects what it prints through a pipe before taking its exit status.
 */
#include "support/test_support.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace {

// The folders this process made, removed when its tests are over (a child process that
// a test starts, or a death test's fork, leaves them to the process that made them).
struct TempFolders : testing::Environment {
    // A forked child inherits a copy of the list, so the maker's process id decides who may delete
    // the folder.
    struct Folder {
        std::string path;
        pid_t owner;
    };
    std::vector<Folder> folders;
    void TearDown() override {
        for (const Folder& folder : folders) {
            // With an error code passed in, a failed removal is not thrown out of the teardown.
            std::error_code ignored;
            if (folder.owner == getpid()) std::filesystem::remove_all(folder.path, ignored);
        }
        folders.clear();
    }
};

TempFolders& tempFolders() {
    // Built and registered once, on the first call; a plain pointer is kept because gtest deletes
    // the object itself.
    static TempFolders* folders = [] {
        auto* created = new TempFolders;
        testing::AddGlobalTestEnvironment(created);   // gtest owns it from here
        return created;
    }();
    return *folders;
}

}  // namespace

std::string makeTempDir(const std::string& tag) {
    std::string pattern = (std::filesystem::temp_directory_path() / ("mode13-" + tag + "-XXXXXX")).string();
    // mkdtemp writes the final name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data())) throw std::runtime_error("mkdtemp failed");
    tempFolders().folders.push_back({buffer.data(), getpid()});
    return buffer.data();
}

void execInChild(const std::vector<std::string>& argv, const std::string& dir, const std::vector<std::string>& env) {
    std::FILE* nul = std::fopen("/dev/null", "r");
    if (nul) dup2(fileno(nul), 0);
    if (!dir.empty() && chdir(dir.c_str()) != 0) _exit(127);
    // putenv keeps the pointer instead of copying, so the strings in env must live until execv.
    for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execv(args[0], args.data());
    // _exit skips the exit handlers and stdio buffers copied from the parent.
    _exit(127);
}

RunResult runProgram(const std::vector<std::string>& argv, const std::string& dir,
                     const std::vector<std::string>& env) {
    int pipeFds[2];
    if (pipe(pipeFds) != 0) throw std::runtime_error("pipe failed");
    pid_t pid = fork();
    if (pid == 0) {
        dup2(pipeFds[1], 1);
        dup2(pipeFds[1], 2);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execInChild(argv, dir, env);
    }
    // While the parent holds a write end, the read loop below would never see end of file.
    close(pipeFds[1]);
    RunResult result;
    char chunk[4096];
    ssize_t n = 0;
    while ((n = read(pipeFds[0], chunk, sizeof chunk)) > 0) result.output.append(chunk, size_t(n));
    close(pipeFds[0]);
    int status = 0;
    // Waiting comes after draining, since a child blocked on a full pipe would never exit.
    waitpid(pid, &status, 0);
    // Only the low eight bits survive, so a program that exits with -1 shows 255; one killed by a
    // signal gives -1.
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

std::vector<uint8_t> readFileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    // Stream buffer iterators skip no whitespace, so each byte is kept.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void writeFileBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + path);
}
