// The machine itself: the screen and the colour table (and the digest of a frame), the
// keyboard handler, the video mode, and the one way out. How time passes (the refresh) and what a refresh does with
// the screen belong to the backend in force: live.cpp or offline.cpp.
#include <SDL.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/platform_internal.h"

uint8_t displayMemory[screenBytes] = {};

namespace {

uint8_t colourTable[colourTableBytes] = {};
KeyboardHandler keyboardHandler = nullptr;
int videoMode = textMode;
#ifdef __EMSCRIPTEN__
const machine::Backend* backend = &machine::webBackend;
#else
const machine::Backend* backend = &machine::liveBackend;
#endif
int exitingWith = 0;

constexpr int exitCannotWrite = 1;
constexpr int signalStatusBase = 128;   // a process ended by signal N exits with 128 + N

volatile sig_atomic_t endingSignal = 0;
volatile sig_atomic_t signalsDeferred = 0;
volatile sig_atomic_t helperGroup = 0;
bool signalsCaught = false;

volatile sig_atomic_t endingReported = 0;

// The signals that end a run, each with its name and the line a run gives when one ended
// it (a literal, so that the handler can write it).
struct EndingSignal {
    int number;
    const char* name;
    const char* line;
};
constexpr EndingSignal endingSignalNames[] = {
    {SIGINT, "SIGINT", "mode13: interrupted by SIGINT\n"},
    {SIGTERM, "SIGTERM", "mode13: interrupted by SIGTERM\n"},
    {SIGHUP, "SIGHUP", "mode13: interrupted by SIGHUP\n"},
};

const EndingSignal* endingSignalNamed(int signal) {
    for (const EndingSignal& known : endingSignalNames)
        if (known.number == signal) return &known;
    return nullptr;
}

const char* interruptionLine(int signal) {
    const EndingSignal* known = endingSignalNamed(signal);
    return known ? known->line : endingSignalNames[2].line;   // only these three are caught
}

// Only async-signal-safe calls. Offline, the first signal is noted for the run to see; any
// other ends the process here: the terminal as it was, typed keys dropped, temporary
// files removed, the helper's group ended, and the line naming the signal that ends the
// run (unless the run has said it already).
void onEndingSignal(int signal) {
    if (signalsDeferred && endingSignal == 0) {
        endingSignal = signal;
        return;
    }
    machine::restoreConsoleNow();
    machine::removeTemporaryFilesNow();
    if (helperGroup > 0) kill(-pid_t(helperGroup), SIGKILL);
    const int ending = signalsDeferred ? endingSignal : signal;
    if (!(signalsDeferred && endingReported)) {
        // The line of its own: after the console's text, which may have left one open.
        if (machine::consoleLineOpen() && write(STDOUT_FILENO, "\n", 1) < 0) _exit(signalStatusBase + ending);
        const char* line = interruptionLine(ending);
        size_t length = 0;
        while (line[length] != '\0') ++length;
        if (write(STDERR_FILENO, line, length) < 0) _exit(signalStatusBase + ending);
    }
    _exit(signalStatusBase + ending);
}

}  // namespace

// Standard output that could not be written turns a run that went well into a failure.
int platformOutputStatus(int status) {
    errno = 0;
    const bool flushed = std::fflush(stdout) == 0;
    std::string error = consoleWriteError();
    if (error.empty() && !flushed) error = std::strerror(errno != 0 ? errno : EIO);
    if (error.empty() || status != 0) return status;
    std::fprintf(stderr, "mode13: cannot write standard output: %s\n", error.c_str());
    return exitCannotWrite;
}

std::string signalName(int signal) {
    const EndingSignal* known = endingSignalNamed(signal);
    return known ? known->name : "signal " + std::to_string(signal);
}

int platformEndingSignal() { return endingSignal; }

void platformWatchHelperGroup(int processGroup) { helperGroup = processGroup; }

namespace machine {

void deliverKey(uint8_t scanCode) {
    if (keyboardHandler) keyboardHandler(scanCode);
}

bool inGraphicsMode() { return videoMode == graphicsMode; }

int exitStatus() { return exitingWith; }

void useBackend(const Backend& chosen) {
    backend = &chosen;
    setTuneHeard(true);   // the offline backend says otherwise when no sink takes the sound
}

void catchEndingSignals() {
    if (signalsCaught) return;
    signalsCaught = true;
    struct sigaction action {};
    action.sa_handler = onEndingSignal;
    sigemptyset(&action.sa_mask);
    for (const EndingSignal& signal : endingSignalNames) sigaddset(&action.sa_mask, signal.number);
    action.sa_flags = 0;   // no SA_RESTART: a blocking wait returns and looks at the flag
    for (const EndingSignal& signal : endingSignalNames) sigaction(signal.number, &action, nullptr);
}

void noteEndingReported() { endingReported = 1; }

void deferEndingSignals() {
    signalsDeferred = 1;
    catchEndingSignals();
}

const Backend& currentBackend() { return *backend; }

bool playLeadInRefresh(SongPlace end, int32_t& ticks) {
    if (!refreshesCounted()) return false;
    int16_t samples[samplesPerRefresh * soundChannels];
    renderOfflineAudio(samples);
    fireOfflineSyncs();
    if (const TimerCallback callback = timerCallback()) callback();
    ++ticks;
    return heardSongPlace() >= end;   // where the next refresh begins
}

}  // namespace machine

void setVideoMode(int mode) {
    machine::catchEndingSignals();   // from the show's first switch on, a signal restores the terminal
    videoMode = mode == graphicsMode ? graphicsMode : textMode;
    if (videoMode == graphicsMode) backend->enterGraphicsMode();
    else backend->beforeConsole();   // the console is the show's again
}

void setDacEntry(int index, int red, int green, int blue) {
    uint8_t* entry = colourTable + 3 * (index & 0xFF);
    entry[0] = uint8_t(red & 0x3F);
    entry[1] = uint8_t(green & 0x3F);
    entry[2] = uint8_t(blue & 0x3F);
}

const uint8_t* platformColourTable() { return colourTable; }

uint64_t frameDigest(const uint8_t* screen, const uint8_t* table) {
    uint64_t hash = digestBasis;
    auto fold = [&hash](const uint8_t* bytes, size_t count) {
        for (size_t at = 0; at < count; at += 8) {
            uint64_t word = 0;
            for (size_t i = 0; i < 8 && at + i < count; ++i) word |= uint64_t(bytes[at + i]) << (8 * i);
            hash = foldDigest(hash, word);
        }
    };
    fold(screen, screenBytes);
    fold(table, colourTableBytes);
    return hash;
}

void waitRetrace() { backend->refresh(); }

void platformGoLiveAt(SongPlace place) { machine::goLiveAt(place); }

void platformPollInput() { backend->pollInput(); }

KeyboardHandler platformSetKeyboardHandler(KeyboardHandler handler) {
    const KeyboardHandler previous = keyboardHandler;
    keyboardHandler = handler;
    return previous;
}

void platformExit(int status) {
    static bool exiting = false;
    if (!exiting) {
        exiting = true;
        exitingWith = status;
        machine::closeSound();
        backend->close();
#ifndef __EMSCRIPTEN__
        SDL_Quit();
#endif
        machine::restoreConsole();
        status = platformOutputStatus(status);
#ifdef __EMSCRIPTEN__
        machine::webShowEnded(status);
#endif
    }
    std::exit(status);
}

void fatalExit(const std::string& message) {
    backend->beforeConsole();
    consoleWrite(message);
    platformExit(255);
}
