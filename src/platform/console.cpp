// The console and the data files: text out at once, one raw key in, whole files read
// from the data folder.
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/platform_internal.h"

namespace {

constexpr int escKey = 27;

// The terminal's settings while a key is being read raw; restored on every way out.
termios savedTerminal{};
bool terminalChanged = false;

bool makeTerminalRaw() {
    if (!isatty(STDIN_FILENO) || tcgetattr(STDIN_FILENO, &savedTerminal) != 0) return false;
    termios raw = savedTerminal;
    raw.c_lflag &= tcflag_t(~(ICANON | ECHO));   // Ctrl+C still interrupts
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    if (tcsetattr(STDIN_FILENO, TCSAFLUSH, &raw) != 0) return false;
    terminalChanged = true;
    return true;
}

void restoreTerminal() {
    if (!terminalChanged) return;
    tcsetattr(STDIN_FILENO, TCSAFLUSH, &savedTerminal);
    terminalChanged = false;
}

}  // namespace

namespace machine {

// Keys typed on the terminal while the show ran were never the shell's: what is pending
// is dropped. Only a foreground process may flush (a background one would be stopped).
void restoreConsole() {
    std::fflush(stdout);
    restoreTerminal();
    if (isatty(STDIN_FILENO) && tcgetpgrp(STDIN_FILENO) == getpgrp()) tcflush(STDIN_FILENO, TCIFLUSH);
}

}  // namespace machine

void consoleWrite(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void consoleWrite(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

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

std::string dataFolder() {
    const char* folder = std::getenv("MODE13_DATA");
    return folder && *folder ? std::string(folder) : std::string(".");
}

bool dataFileReadable(const std::string& name) {
    std::FILE* file = std::fopen((dataFolder() + "/" + name).c_str(), "rb");
    if (!file) return false;
    uint8_t probe = 0;
    const bool readable = std::fread(&probe, 1, 1, file) == 1 || !std::ferror(file);
    std::fclose(file);
    return readable;
}

bool readDataFile(const std::string& name, std::vector<uint8_t>& bytes) {
    bytes.clear();
    const std::string path = dataFolder() + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    bool ok = true;
    uint8_t chunk[65536];
    for (;;) {
        const size_t got = std::fread(chunk, 1, sizeof chunk, file);
        bytes.insert(bytes.end(), chunk, chunk + got);
        if (got < sizeof chunk) {
            ok = !std::ferror(file);   // a folder opens but cannot be read
            break;
        }
    }
    std::fclose(file);
    if (!ok) bytes.clear();
    return ok;
}
