// The console and the data files: text out at once, one raw key in, whole files read
// from the data folder.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/platform_internal.h"

namespace {

constexpr int escKey = 27;

// Whether the last text written left the console inside a line (after progress dots).
bool consoleInsideLine = false;

void noteConsoleText(const char* text, size_t length) {
    if (length > 0) consoleInsideLine = text[length - 1] != '\n';
}

// The first failed write to standard output: its errno, 0 while none has failed.
int consoleError = 0;

// A failed write leaves the line as it stood: nothing of it is on the console.
void noteConsoleWrite(bool written, const char* text, size_t length) {
    if (written) noteConsoleText(text, length);
    else if (consoleError == 0) consoleError = errno != 0 ? errno : EIO;
}

// The terminal's settings while a key is being read raw; restored on every way out, a
// signal's included (so the flag is one a handler may read).
termios savedTerminal{};
volatile sig_atomic_t terminalChanged = 0;

bool makeTerminalRaw() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
    machine::catchEndingSignals();
    termios raw = savedTerminal;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));   // Ctrl+C still interrupts
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    terminalChanged = 1;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) {
        terminalChanged = 0;
        return false;
    }
    return true;
}

void restoreTerminal() {
    if (!terminalChanged) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    terminalChanged = 0;
}

// Keys typed on the terminal while the show ran were never the shell's: what is pending
// is dropped. Only a foreground process may flush (a background one would be stopped).
// Async-signal-safe.
void dropTypedKeys() {
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp()) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace

namespace machine {

void restoreConsole() {
    std::fflush(stdout);
    restoreTerminal();
    dropTypedKeys();
}

void restoreConsoleNow() {
    restoreTerminal();
    dropTypedKeys();
}

bool consoleLineOpen() { return consoleInsideLine; }

}  // namespace machine

void consoleWrite(const char* text) {
    const size_t length = std::strlen(text);
    const bool written = std::fwrite(text, 1, length, stdout) == length;
    noteConsoleWrite(std::fflush(stdout) == 0 && written, text, length);
}

void consoleWrite(const std::string& text) {
    const bool written = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    noteConsoleWrite(std::fflush(stdout) == 0 && written, text.data(), text.size());
}

void consoleStartLine() {
    if (consoleInsideLine) consoleWrite("\n");
}

std::string consoleWriteError() { return consoleError != 0 ? std::strerror(consoleError) : std::string(); }

// On a terminal, one key unbuffered and unechoed; from a pipe or file, its next byte, so
// a prompt can be answered by a script. End of input, or none at all, reads as Esc.
int consoleReadKey() {
    std::fflush(stdout);
    makeTerminalRaw();
    unsigned char key = 0;
    ssize_t got = 0;
    do {
        got = read(STDIN_FILENO, &key, 1);
    } while (got < 0 && errno == EINTR);
    std::fflush(stdout);
    restoreTerminal();
    return got == 1 ? int(key) : escKey;
}

namespace {

constexpr const char* dataFolderVariable = "MODE13_DATA";

std::string dataFilePath(const std::string& name) { return dataFolder() + "/" + name; }

bool isRegularFile(const struct stat& status) { return S_ISREG(status.st_mode); }

// A regular file is opened; anything else is refused unopened, since opening a FIFO
// blocks until a writer comes and a device may never end. O_NONBLOCK and the second look
// at the opened file close the gap in which the name could change to a FIFO.
int openRegularFile(const std::string& path, off_t& size) {
    struct stat named {};
    if (stat(path.c_str(), &named) != 0 || !isRegularFile(named)) return -1;
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat opened {};
    if (fstat(fd, &opened) != 0 || !isRegularFile(opened)) {
        close(fd);
        return -1;
    }
    size = opened.st_size;
    return fd;
}

// Reads to the end, but stops one chunk past the limit at most: a file that grows while
// it is read is still refused, not read without end.
DataFileRead readOpenedFile(int fd, std::vector<uint8_t>& bytes) {
    uint8_t chunk[65536];
    for (;;) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return DataFileRead::missing;
        if (got == 0) return DataFileRead::ok;
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (bytes.size() > dataFileByteLimit) return DataFileRead::tooLarge;
    }
}

#ifndef __EMSCRIPTEN__
// Where the show looked, for the line after a missing file's message.
std::string lookedInLine(const std::string& name) {
    const char* variable = std::getenv(dataFolderVariable);
    const bool given = !platformHostSettings().dataFolder.empty();
    const bool fromVariable = !given && variable && *variable;
    std::error_code error;
    std::filesystem::path folder = std::filesystem::absolute(dataFolder(), error).lexically_normal();
    std::string shown = folder.string();
    if (shown.size() > 1 && shown.back() == '/') shown.pop_back();
    std::string line = "mode13: looked in " + shown + (given ? " (--data)" : fromVariable ? " (MODE13_DATA)" : " (the current folder)");
    struct stat status {};
    if (stat(dataFilePath(name).c_str(), &status) == 0 || errno != ENOENT)
        line += ", where " + name + " is not a file it can read";
    return line + "; give the data folder with --data DIR or MODE13_DATA=DIR "
                  "(the build writes a stand-in set to build/data)\n";
}
#endif

}  // namespace

std::string dataFolder() {
    if (!platformHostSettings().dataFolder.empty()) return platformHostSettings().dataFolder;
    const char* folder = std::getenv(dataFolderVariable);
    return folder && *folder ? std::string(folder) : std::string(".");
}

DataFileRead readDataFile(const std::string& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    off_t size = 0;
    const int fd = openRegularFile(dataFilePath(name), size);
    if (fd < 0) return DataFileRead::missing;
    DataFileRead result = DataFileRead::tooLarge;
    if (uintmax_t(size) <= dataFileByteLimit) {
        bytes.reserve(size_t(size));
        result = readOpenedFile(fd, bytes);
    }
    close(fd);
    if (result != DataFileRead::ok) bytes.clear();
    return result;
}

std::vector<uint8_t> readDataFileOrExit(const std::string& name, const std::string& missingMessage,
                                        const std::string& damagedMessage) {
    std::vector<uint8_t> bytes;
    switch (readDataFile(name, bytes)) {
    case DataFileRead::ok: return bytes;
    case DataFileRead::missing: fatalMissingDataFile(name, missingMessage);
    case DataFileRead::tooLarge: fatalExit(damagedMessage);
    }
    fatalExit(damagedMessage);
}

void fatalMissingDataFile(const std::string& name, const std::string& message) {
    const bool needsBreak = consoleInsideLine && (message.empty() || message.front() != '\n');
    std::string text = (needsBreak ? "\n" : "") + message;
#ifndef __EMSCRIPTEN__
    text += lookedInLine(name);
#else
    (void)name;   // the page has no folder to name and no command line to give one
#endif
    fatalExit(text);
}
