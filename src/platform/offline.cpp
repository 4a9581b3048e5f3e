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
constexpr int signalStatusBase = 128;

OfflineSettings settings;
std::vector<CaptureSink> sinks;
int32_t offlineTick = 0;        // refreshes since the timer callbacks were installed
int32_t stretchRefreshes = 0;   // refreshes handed to the sinks of the stretch
bool escPressed = false;
bool inStretch = false;         // the first refresh at or after `from` has come
bool closing = false;           // the sinks are being finished

void clearTerminal() {
    for (const CaptureSink& sink : sinks)
        if (sink.beforeConsole) sink.beforeConsole();
}

// A capture's own message starts on a line of its own: the show's console text may end
// inside one (the sound start-up's last words, the report after Esc).
const char* freshLine() { return machine::consoleLineOpen() ? "\n" : ""; }

// The sinks are finished as for a failed run: none keeps a file that looks complete.
[[noreturn]] void endCapture(const std::string& line, int status) {
    clearTerminal();
    std::fprintf(stderr, "%smode13: %s\n", freshLine(), line.c_str());
    platformExit(status);
}

[[noreturn]] void interrupted(int signal) {
    machine::noteEndingReported();
    endCapture("interrupted by " + signalName(signal), signalStatusBase + signal);
}

// `problem`: the file, and what went wrong with it. A sink that gave up because a signal
// asked the run to end failed for the signal.
[[noreturn]] void captureFailed(const std::string& problem) {
    if (const int signal = platformEndingSignal()) interrupted(signal);
    endCapture("cannot write " + problem, exitCaptureFailed);
}

void endIfAsked() {
    if (closing) return;
    if (const int signal = platformEndingSignal()) interrupted(signal);
    if (const std::string error = consoleWriteError(); !error.empty()) captureFailed("standard output: " + error);
}

[[noreturn]] void tuneEnded(uint32_t position) {
    std::string where;
    if (settings.showEnd != placeBeyondEveryTune)
        where = " at position " + std::to_string(settings.showEnd.position) + ", row " +
                std::to_string(settings.showEnd.row);
    endCapture("the tune ended at position " + std::to_string(position) + " before the show's end" + where +
                   "; the capture stops here",
               exitCaptureFailed);
}

// "POS", or "POS:ROW" past a position's first row, as the command line takes them.
std::string placeText(SongPlace place) {
    char text[32];
    if (place.row == 0) std::snprintf(text, sizeof text, "%u", unsigned(place.position));
    else std::snprintf(text, sizeof text, "%u:%u", unsigned(place.position), unsigned(place.row));
    return text;
}

// Why a run that went well wrote nothing, or empty: no refresh was heard in the stretch,
// or a sink found none it keeps. Only a run that asked for something can write nothing.
std::string nothingWritten(const std::vector<CaptureSink>& finishing) {
    bool asked = false;
    for (const CaptureSink& sink : finishing) asked = asked || !sink.wholeRun;
    if (!asked) return {};
    if (stretchRefreshes == 0) {
        std::string stretch = settings.from == SongPlace{} ? "" : " from " + placeText(settings.from);
        if (settings.to != placeBeyondEveryTune) stretch += " up to " + placeText(settings.to);
        return "no refresh of the show was heard" + stretch + " (the run ended at refresh " +
               std::to_string(offlineTick) + ")";
    }
    for (const CaptureSink& sink : finishing)
        if (sink.nothingWritten)
            if (std::string why = sink.nothingWritten(); !why.empty()) return why;
    return {};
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
    endIfAsked();
    // Nothing is timed before the timer callbacks are installed: no refresh to end.
    if (!machine::refreshesCounted()) return;
    const ShownRefresh shown{offlineTick, machine::heardSongPlace(), displayMemory, platformColourTable()};
    inStretch = inStretch || shown.place >= settings.from;
    handToSinks(shown);
    if (inStretch) ++stretchRefreshes;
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
// reported: a run that failed already has said why (and keeps its status). A run that
// went well but wrote nothing fails too, its sinks told so. The list is emptied first: a
// failure ends the process through platformExit, which comes back here.
void finishSinks() {
    closing = true;
    const std::vector<CaptureSink> finishing = std::move(sinks);
    sinks.clear();
    for (const CaptureSink& sink : finishing)
        if (sink.beforeConsole) sink.beforeConsole();
    bool ranWell = machine::exitStatus() == 0 && platformEndingSignal() == 0;
    const std::string empty = ranWell ? nothingWritten(finishing) : std::string();
    if (!empty.empty()) ranWell = false;
    std::string failure;
    for (const CaptureSink& sink : finishing) {
        std::string why;
        if (!sink.finish || sink.finish(ranWell, why)) continue;
        if (ranWell) failure = why;
        ranWell = false;
    }
    // A signal that came while the sinks were finished ends the run as one before would.
    if (const int signal = platformEndingSignal(); signal != 0 && machine::exitStatus() == 0) interrupted(signal);
    if (!failure.empty()) captureFailed(failure);
    if (!empty.empty()) endCapture("the capture wrote nothing: " + empty, exitCaptureFailed);
}

void noAudio(const std::string&, bool) {}

}  // namespace

namespace machine {

const Backend offlineBackend = {
    .refresh = refresh,
    .pollInput = endIfAsked,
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
    machine::deferEndingSignals();
    finishSinks();
    closing = false;
    settings = offline;
    escPressed = false;
    inStretch = false;
    stretchRefreshes = 0;
    sinks = std::move(taken);
    bool heard = false;
    for (const CaptureSink& sink : sinks) heard = heard || sink.samples;
    machine::setTuneHeard(heard);
    std::string why;
    for (const CaptureSink& sink : sinks)
        if (sink.open && !sink.open(why)) captureFailed(why);
}
