// The offline backend: virtual time. Each refresh ends when the show waits for the next
// one: the screen and colour table shown during it go to the capture sinks, its samples
// of sound are rendered (and go to the sinks too), its syncs fire and the timer callback
// is called. No window, no device, no keyboard but a scripted Esc.
//
// The sinks are handed only the stretch asked for; the show itself always runs from its
// start, so every frame of a stretch is the frame a whole run shows at that refresh. The
// backend knows no sink by name: what a sink writes, and where, is its own.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform_internal.h"

namespace {

constexpr int exitCaptureFailed = 1;

OfflineSettings settings;
std::vector<CaptureSink> sinks;
int32_t offlineTick = 0;        // refreshes since the timer callbacks were installed
bool escPressed = false;
bool inStretch = false;         // the first refresh at or after `from` has come
bool closing = false;           // the sinks are being finished

void clearTerminal() {
    for (const CaptureSink& sink : sinks)
        if (sink.beforeConsole) sink.beforeConsole();
}

// Whether the show's console text ends inside a line: it does while the show runs (the
// sound start-up's last words have no line break) and after Esc (nor has the abort line);
// only the report of a show that ran to its end closes its line. A capture's own message
// then starts on a line of its own.
const char* freshLine() {
    const bool open = machine::refreshesCounted() && (escPressed || !closing);
    return open ? "\n" : "";
}

// `problem`: the file, and what went wrong with it when there is more to say. The sinks
// are then finished as for a failed run: none keeps a file that looks complete.
[[noreturn]] void captureFailed(const std::string& problem) {
    clearTerminal();
    std::fprintf(stderr, "%smode13: cannot write %s\n", freshLine(), problem.c_str());
    platformExit(exitCaptureFailed);
}

[[noreturn]] void tuneEnded(uint32_t position) {
    clearTerminal();
    std::string where;
    if (settings.showEnd != placeBeyondEveryTune)
        where = " at position " + std::to_string(settings.showEnd.position) + ", row " +
                std::to_string(settings.showEnd.row);
    std::fprintf(stderr, "%smode13: the tune ended at position %u before the show's end%s; the capture stops here\n",
                 freshLine(), unsigned(position), where.c_str());
    platformExit(exitCaptureFailed);
}

void handToSinks(const ShownRefresh& shown) {
    std::string why;
    for (const CaptureSink& sink : sinks)
        if (sink.refresh && (inStretch || sink.wholeRun) && !sink.refresh(shown, why)) captureFailed(why);
}

void handSamplesToSinks(const int16_t* samples) {
    std::string why;
    for (const CaptureSink& sink : sinks)
        if (sink.samples && !sink.samples(samples, why)) captureFailed(why);
}

void pressEsc() {
    escPressed = true;
    machine::deliverKey(escScanCode);
}

void refresh() {
    // Nothing is timed before the timer callbacks are installed: no refresh to end.
    if (!machine::refreshesCounted()) return;
    const ShownRefresh shown{offlineTick, machine::heardSongPlace(), displayMemory, platformColourTable()};
    inStretch = inStretch || shown.place >= settings.from;
    handToSinks(shown);
    int16_t samples[samplesPerRefresh * soundChannels];
    machine::renderOfflineAudio(samples);
    if (inStretch) handSamplesToSinks(samples);
    machine::fireOfflineSyncs();
    if (const TimerCallback callback = machine::timerCallback()) callback();
    ++offlineTick;

    const SongPlace next = machine::heardSongPlace();   // where the next refresh begins
    if (settings.stopWhenTuneEnds && machine::heardLoopCount() > 0) tuneEnded(shown.place.position);
    if (escPressed) return;
    if (next >= settings.to || (settings.escAt >= 0 && offlineTick >= settings.escAt)) pressEsc();
}

// Each sink once, in order, however the run ends. After a failure the later sinks are
// told the run failed, so that a sink that may fail goes before one that keeps its file
// only when everything went well. Only the first failure of a run that was going well is
// reported: a run that failed already has said why (and keeps its status). The list is
// emptied first: a failure ends the process through platformExit, which comes back here.
void finishSinks() {
    closing = true;
    const std::vector<CaptureSink> finishing = std::move(sinks);
    sinks.clear();
    for (const CaptureSink& sink : finishing)
        if (sink.beforeConsole) sink.beforeConsole();
    bool ranWell = machine::exitStatus() == 0;
    std::string failure;
    for (const CaptureSink& sink : finishing) {
        std::string why;
        if (!sink.finish || sink.finish(ranWell, why)) continue;
        if (ranWell) failure = why;
        ranWell = false;
    }
    if (!failure.empty()) captureFailed(failure);
}

void noAudio(const std::string&, bool) {}

}  // namespace

namespace machine {

const Backend offlineBackend = {
    .refresh = refresh,
    .pollInput = [] {},
    .enterGraphicsMode = [] {},
    .startAudio = noAudio,
    .stopAudio = [] {},
    .close = finishSinks,
    .beforeConsole = clearTerminal,
    .asksForSetup = false,
};

}  // namespace machine

void platformUseOffline(const OfflineSettings& offline, std::vector<CaptureSink> taken) {
    machine::useBackend(machine::offlineBackend);
    finishSinks();
    closing = false;
    settings = offline;
    escPressed = false;
    inStretch = false;
    sinks = std::move(taken);
    std::string why;
    for (const CaptureSink& sink : sinks)
        if (sink.open && !sink.open(why)) captureFailed(why);
}
