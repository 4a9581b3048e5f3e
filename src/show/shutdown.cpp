// The three ways the show ends: the report after the last sequence, the Esc abort from
// the keyboard handler, and the fatal exit of a failing sound call.
#include <cstdio>

#include "gfx/gfx.h"
#include "show/show.h"

namespace {

constexpr int ticksPerSecond = 70;   // the report's divisor, whatever the measured rate
constexpr int abortStatus = 0;

uint8_t lastScanCode = 0;
KeyboardHandler previousKeyboardHandler = nullptr;
bool keyboardHandlerInstalled = false;

void restoreKeyboardHandler() {
    if (!keyboardHandlerInstalled) return;
    platformSetKeyboardHandler(previousKeyboardHandler);
    keyboardHandlerInstalled = false;
}

void printReport(const ShowReport& report) {
    char text[160] = {};
    std::snprintf(text, sizeof text,
                  "vrenko party 28.8k 98.8v 56k.sd\nframes: %d, secs: %d, mins: %f\n",
                  int(report.frames), int(report.secs), double(report.mins));
    consoleWrite(text);
}

}  // namespace

void keyboardHandler(uint8_t scanCode) {
    lastScanCode = scanCode;
    if (lastScanCode != escScanCode) return;   // every other key, releases included, is swallowed
    setVideoMode(textMode);
    endShow();
    consoleWrite("vrenko party 98.8");
    platformExit(abortStatus);
}

void installKeyboardHandler() {
    previousKeyboardHandler = platformSetKeyboardHandler(keyboardHandler);
    keyboardHandlerInstalled = true;
}

void endShow() {
    setVideoMode(textMode);
    restoreKeyboardHandler();
    if (!soundSetMusicSyncCallback(playHandle, nullptr)) fatalSoundError();
    if (!soundStopModule(playHandle)) fatalSoundError();
    if (!soundFreeModule(tune)) fatalSoundError();
    showEndTicks = frameTicks.load(std::memory_order_relaxed);
    if (!soundRemoveTimerCallbacks()) fatalSoundError();
    if (!soundClose()) fatalSoundError();
    // The subtraction wraps like the 32-bit registers it was made for.
    printReport(reportFor(wrapSub(showEndTicks, showStartTicks)));
}

void fatalSoundError() {
    setVideoMode(textMode);
    // The console keyboard must work after the program: the show's handler goes too.
    restoreKeyboardHandler();
    const std::string text = soundErrorLine();
    soundClose();   // already failing: its result changes nothing
    fatalExit(text);
}

std::string soundErrorLine() {
    const char* message = soundErrorMessage(soundLastError());
    return "MIDAS error: " + std::string(message ? message : "") + "\n";
}

ShowReport reportFor(int32_t frames) {
    ShowReport report{};
    report.frames = frames;
    report.secs = frames / ticksPerSecond;
    report.mins = report.secs / 60;
    return report;
}
