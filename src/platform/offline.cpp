// The offline backend: virtual time. Each refresh ends when the show waits for the next
// one: the screen and colour table shown during it go to the capture sinks, its 630
// samples of sound are rendered, its syncs fire and the timer callback is called. No
// window, no device, no keyboard but a scripted Esc.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/platform_internal.h"

namespace {

constexpr uint8_t escScanCode = 1;
constexpr int exitCaptureFailed = 1;

CaptureSettings capture;
RefreshObserver observer = nullptr;
int32_t offlineTick = 0;        // refreshes since the timer callbacks were installed
bool escPressed = false;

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

void refresh() {
    // Nothing is timed before the timer callbacks are installed: no refresh to end.
    if (!machine::refreshesCounted()) return;
    const uint8_t* colourTable = platformColourTable();
    if (observer) observer(offlineTick, displayMemory, colourTable);
    machine::digestRefresh(offlineTick, machine::heardPosition(), displayMemory, colourTable);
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

void closeSinks() {
    machine::closeWav();
    machine::finishDigest();
}

void nothing() {}
void noAudio(const std::string&, bool) {}

}  // namespace

namespace machine {

const Backend offlineBackend = {
    .refresh = refresh,
    .pollInput = nothing,
    .enterGraphicsMode = nothing,
    .startAudio = noAudio,
    .stopAudio = nothing,
    .close = closeSinks,
    .asksForSetup = false,
};

}  // namespace machine

// May be called again to change the settings: the previous WAV is then completed.
void platformUseOffline(const CaptureSettings& settings) {
    machine::useBackend(machine::offlineBackend);
    closeSinks();
    capture = settings;
    if ((capture.digest || !capture.refreshDigestPath.empty()) &&
        !machine::startDigest(capture.digest, capture.refreshDigestPath))
        captureFailed(capture.refreshDigestPath);
    escPressed = false;
    if (!capture.wavPath.empty() && !machine::openWav(capture.wavPath)) captureFailed(capture.wavPath);
    if (!capture.pngFolder.empty()) mkdir(capture.pngFolder.c_str(), 0777);   // may exist
}

void platformSetRefreshObserver(RefreshObserver refreshObserver) { observer = refreshObserver; }
