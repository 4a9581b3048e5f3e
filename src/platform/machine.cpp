// The machine itself: the screen and the colour table, the keyboard handler, the refresh
// (live: the window and the audio clock; offline: virtual time, one refresh per call),
// and the one way out.
#include <sys/stat.h>

#include <SDL.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "platform/platform_internal.h"

uint8_t displayMemory[screenBytes] = {};

namespace {

constexpr int colourTableBytes = 256 * 3;
constexpr uint8_t escScanCode = 1;
constexpr int exitCaptureFailed = 1;
constexpr int exitNoDisplay = 255;

uint8_t colourTable[colourTableBytes] = {};
KeyboardHandler keyboardHandler = nullptr;
int videoMode = textMode;
bool displayOpened = false;

bool offline = false;
CaptureSettings capture;
RefreshObserver observer = nullptr;
int32_t offlineTick = 0;        // refreshes since the timer callbacks were installed
bool escPressed = false;

// Live, before the audio clock runs (or after it is closed): refreshes on the steady clock.
std::chrono::steady_clock::time_point nextSteadyRefresh{};

[[noreturn]] void captureFailed(const std::string& what) {
    std::fprintf(stderr, "mode13: cannot write %s\n", what.c_str());
    platformExit(exitCaptureFailed);
}

bool keepsFrame(int32_t tick) {
    if (capture.every > 1 && tick % capture.every != 0) return false;
    return capture.ticks.empty() ||
           std::find(capture.ticks.begin(), capture.ticks.end(), tick) != capture.ticks.end();
}

std::string frameFileName(int32_t tick) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06d.png", int(tick));
    return capture.pngFolder + "/" + name;
}

void offlineRefresh() {
    // Nothing is timed before the timer callbacks are installed: no refresh to end.
    if (!machine::refreshesCounted()) return;
    if (observer) observer(offlineTick, displayMemory, colourTable);
    if (!capture.pngFolder.empty() && keepsFrame(offlineTick)) {
        const std::string path = frameFileName(offlineTick);
        if (!machine::writeIndexedPng(path, displayMemory, colourTable)) captureFailed(path);
    }
    int16_t samples[machine::framesPerRefresh * machine::channelsOut];
    machine::renderOfflineAudio(samples);
    machine::appendWav(samples, machine::framesPerRefresh);
    machine::fireOfflineSyncs();
    if (const TimerCallback callback = machine::timerCallback()) callback();
    ++offlineTick;
    if (capture.escAt >= 0 && !escPressed && offlineTick >= capture.escAt) {
        escPressed = true;
        machine::deliverKey(escScanCode);
    }
}

void steadyRefresh() {
    using namespace std::chrono;
    constexpr auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / refreshesPerSecond));
    const auto now = steady_clock::now();
    if (nextSteadyRefresh <= now) nextSteadyRefresh = now + period;
    std::this_thread::sleep_until(nextSteadyRefresh);
    nextSteadyRefresh += period;
}

void liveRefresh() {
    // Read the count before presenting: a present that blocks on the host's vsync past a
    // refresh start must not make this call wait for yet another one.
    const bool clocked = machine::liveClockRunning();
    const uint32_t count = clocked ? machine::liveRefreshCount() : 0;
    machine::presentWindow(videoMode == graphicsMode, displayMemory, colourTable);
    if (clocked) machine::waitLiveRefreshAfter(count);
    else steadyRefresh();
    platformPollInput();
}

}  // namespace

namespace machine {

void deliverKey(uint8_t scanCode) {
    if (keyboardHandler) keyboardHandler(scanCode);
}

}  // namespace machine

void setVideoMode(int mode) {
    videoMode = mode == graphicsMode ? graphicsMode : textMode;
    if (offline || videoMode != graphicsMode || displayOpened) return;
    std::string why;
    if (!machine::openWindow(why)) {
        std::fprintf(stderr,
                     "mode13: no display to open a window on (%s); "
                     "`mode13-tool capture` renders the show without one\n",
                     why.c_str());
        platformExit(exitNoDisplay);
    }
    displayOpened = true;
}

void setDacEntry(int index, int red, int green, int blue) {
    uint8_t* entry = colourTable + 3 * (index & 0xFF);
    entry[0] = uint8_t(red & 0x3F);
    entry[1] = uint8_t(green & 0x3F);
    entry[2] = uint8_t(blue & 0x3F);
}

const uint8_t* platformColourTable() { return colourTable; }

void waitRetrace() {
    if (offline) offlineRefresh();
    else liveRefresh();
}

void platformPollInput() {
    if (!offline) machine::pumpWindowEvents();
}

KeyboardHandler platformSetKeyboardHandler(KeyboardHandler handler) {
    const KeyboardHandler previous = keyboardHandler;
    keyboardHandler = handler;
    return previous;
}

// May be called again to change the settings: the previous WAV is then completed.
void platformUseOffline(const CaptureSettings& settings) {
    offline = true;
    machine::closeWav();
    capture = settings;
    escPressed = false;
    if (!capture.wavPath.empty() && !machine::openWav(capture.wavPath)) captureFailed(capture.wavPath);
    if (!capture.pngFolder.empty()) mkdir(capture.pngFolder.c_str(), 0777);   // may exist
}

bool platformIsOffline() { return offline; }

void platformSetRefreshObserver(RefreshObserver refreshObserver) { observer = refreshObserver; }

void platformExit(int status) {
    static bool exiting = false;
    if (!exiting) {
        exiting = true;
        machine::closeSound();
        machine::closeWindow();
        machine::closeWav();
        SDL_Quit();
        machine::restoreConsole();
    }
    std::exit(status);
}
