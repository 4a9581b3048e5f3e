// The offline backend: virtual time. Each refresh ends when the show waits for the next
// one: the screen and colour table shown during it go to the capture sinks, its 630
// samples of sound are rendered, its syncs fire and the timer callback is called. No
// window, no device, no keyboard but a scripted Esc.
//
// The sinks write only the stretch asked for; the show itself always runs from its
// start, so every frame of a stretch is the frame a whole run shows at that refresh.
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
bool inStretch = false;         // the first refresh at or after `from` has come
bool closing = false;           // the sinks are being completed

// Whether the show's console text ends inside a line: it does while the show runs (the
// sound start-up's last words have no line break) and after Esc (nor has the abort line);
// only the report of a show that ran to its end closes its line. A capture's own message
// then starts on a line of its own.
const char* freshLine() {
    const bool open = machine::refreshesCounted() && (escPressed || !closing);
    return open ? "\n" : "";
}

// `problem`: the file, and what went wrong with it when there is more to say. A video
// that is not whole is removed first.
[[noreturn]] void captureFailed(const std::string& problem) {
    machine::clearProgressLine();
    machine::abandonVideo();
    std::fprintf(stderr, "%smode13: cannot write %s\n", freshLine(), problem.c_str());
    platformExit(exitCaptureFailed);
}

[[noreturn]] void tuneEnded(uint32_t position) {
    machine::clearProgressLine();
    std::string where;
    if (capture.showEnd != placeBeyondEveryTune)
        where = " at position " + std::to_string(capture.showEnd.position) + ", row " +
                std::to_string(capture.showEnd.row);
    std::fprintf(stderr, "%smode13: the tune ended at position %u before the show's end%s; the capture stops here\n",
                 freshLine(), unsigned(position), where.c_str());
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

void writeRefresh(const ShownRefresh& shown) {
    machine::digestRefresh(shown.tick, shown.place.position, shown.screen, shown.colourTable);
    std::string why;
    if (!capture.pngFolder.empty() && keepsFrame(shown.tick) &&
        !machine::queuePngFrame(frameFileName(shown.tick), shown.screen, shown.colourTable, why))
        captureFailed(why);
    if (!machine::appendVideoFrame(shown.screen, shown.colourTable, why)) captureFailed(capture.videoPath + ": " + why);
    if (capture.onRefresh) capture.onRefresh(shown);
}

void writeSamples(const int16_t* samples) {
    machine::appendWav(samples, machine::framesPerRefresh);
    std::string why;
    if (!machine::appendVideoSamples(samples, machine::framesPerRefresh, why))
        captureFailed(capture.videoPath + ": " + why);
}

void pressEsc() {
    escPressed = true;
    machine::deliverKey(escScanCode);
}

void refresh() {
    // Nothing is timed before the timer callbacks are installed: no refresh to end.
    if (!machine::refreshesCounted()) return;
    const ShownRefresh shown{offlineTick, machine::heardSongPlace(), displayMemory, platformColourTable()};
    if (observer) observer(shown.tick, shown.screen, shown.colourTable);
    inStretch = inStretch || shown.place >= capture.from;
    if (inStretch) writeRefresh(shown);
    int16_t samples[machine::framesPerRefresh * machine::channelsOut];
    machine::renderOfflineAudio(samples);
    if (inStretch) writeSamples(samples);
    machine::fireOfflineSyncs();
    if (const TimerCallback callback = machine::timerCallback()) callback();
    ++offlineTick;

    const SongPlace next = machine::heardSongPlace();   // where the next refresh begins
    machine::updateProgress(offlineTick, next);
    if (capture.stopWhenTuneEnds && machine::heardLoopCount() > 0) tuneEnded(shown.place.position);
    if (escPressed) return;
    if (next >= capture.to || (capture.escAt >= 0 && offlineTick >= capture.escAt)) pressEsc();
}

// Everything that cannot fail first, so that a failing sink leaves the others whole. A
// run that fails (a fatal error, a sink, a tune that ends too soon) leaves no video and
// no sheet: only a run that ended well completes them.
void closeSinks() {
    closing = true;
    machine::clearProgressLine();
    machine::closeWav();
    machine::finishDigest();
    std::string why;
    if (!machine::finishPngFrames(why)) captureFailed(why);
    const auto finish = std::move(capture.finish);   // once, however the run ends
    capture.finish = nullptr;
    if (machine::exitStatus() != 0) {
        machine::abandonVideo();
        return;
    }
    if (finish && !finish(why)) captureFailed(why);
    if (!machine::closeVideo(why)) captureFailed(capture.videoPath + ": " + why);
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

// May be called again to change the settings: the previous sinks are then completed.
void platformUseOffline(const CaptureSettings& settings) {
    machine::useBackend(machine::offlineBackend);
    closeSinks();
    closing = false;
    capture = settings;
    escPressed = false;
    inStretch = false;
    if ((capture.digest || !capture.refreshDigestPath.empty()) &&
        !machine::startDigest(capture.digest, capture.refreshDigestPath))
        captureFailed(capture.refreshDigestPath);
    if (!capture.wavPath.empty() && !machine::openWav(capture.wavPath)) captureFailed(capture.wavPath);
    if (!capture.pngFolder.empty()) {
        mkdir(capture.pngFolder.c_str(), 0777);   // may exist
        machine::startPngFrames();
    }
    std::string why;
    if (!capture.videoPath.empty() && !machine::openVideo(capture.videoPath, capture.videoRate, why))
        captureFailed(capture.videoPath + ": " + why);
    if (capture.progress) machine::startProgress(std::min(capture.to, capture.showEnd));
}

void platformSetRefreshObserver(RefreshObserver refreshObserver) { observer = refreshObserver; }
