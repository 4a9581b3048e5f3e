// The web page backend: the show on the page's canvas, its keys from the page, its time
// from the audio the page plays. The show's blocking frame loop stays as it is: built
// with Asyncify, waitRetrace yields to the browser until the next refresh is due.
//
// The clock is the live one's, on one thread: the tune is mixed a little ahead of what is
// heard and handed to the page, which schedules it back to back on its AudioContext; the
// frames heard are read from that context's clock, refreshes (630 frames each) are
// counted on them, and each row's syncs fire when the row is heard. Without sound (the
// browser refused it, or "no sound" was asked for) the tune is mixed silently on the
// steady clock, so the show still keeps time.
//
// The page's side of every call here is in web/index.html (Module.page).
#include <emscripten.h>

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <deque>
#include <string>
#include <vector>

#include "platform/platform_internal.h"
#include "platform/web.h"

namespace {

using machine::RowStart;

// ---------------------------------------------------------------------------------------
// The page

// `tick`: the refresh being shown, counted as the offline backend counts it.
EM_JS(void, pagePresentBytes, (const uint8_t* screen, const uint8_t* colourTable, int graphics, int tick,
                               int screenSize, int tableSize), {
    Module.page.present(HEAPU8.subarray(screen, screen + screenSize),
                        HEAPU8.subarray(colourTable, colourTable + tableSize), graphics, tick);
});
void pagePresent(const uint8_t* screen, const uint8_t* colourTable, int graphics, int tick) {
    pagePresentBytes(screen, colourTable, graphics, tick, screenBytes, colourTableBytes);
}
// The page's steady clock in ms: it holds while the page is paused.
EM_JS(double, pageNow, (), { return Module.page.now(); });
// Resumes the show after `ms` milliseconds (0: as soon as the page has had its turn).
EM_JS(void, pageWait, (double ms), {
    Asyncify.handleSleep(function(wakeUp) { Module.page.wakeAfter(ms, wakeUp); });
});
EM_JS(int, pageStartAudio, (), { return Module.page.startAudio() ? 1 : 0; });
EM_JS(void, pageStopAudio, (), { Module.page.stopAudio(); });
EM_JS(double, pageHeardFrames, (), { return Module.page.heardFrames(); });
EM_JS(void, pageQueueSamples, (const int16_t* samples, int frames), {
    Module.page.queueSamples(HEAP16.subarray(samples >> 1, (samples >> 1) + 2 * frames));
});
EM_JS(int, pageNextKey, (), { return Module.page.nextKey(); });
EM_JS(int, pageRequestedTick, (), { return Module.page.requestedTick(); });
EM_JS(void, pageProgress, (int tick, int target), { Module.page.progress(tick, target); });
EM_JS(int, pageWantsEveryRefresh, (), { return Module.page.everyRefresh() ? 1 : 0; });
// `all`: the digest of every refresh up to `tick`, or "" when not asked for.
EM_JS(void, pageShowFrameDigest, (int tick, const char* digest, const char* all), {
    Module.page.frameDigest(tick, UTF8ToString(digest), UTF8ToString(all));
});
EM_JS(void, pageLeadIn, (int position, int target), { Module.page.leadIn(position, target); });
EM_JS(void, pageLeadInEnded, (), { Module.page.leadInEnded(); });

constexpr double longestRunMs = 10;        // a show busy without waiting lets the page run
constexpr double progressEveryMs = 100;    // virtual time: the page is updated this often
// Virtual time runs thousands of refreshes a second: the page's clock, a call out to the
// page, is read once every this many of them.
constexpr int refreshesPerClockRead = 16;
constexpr int mixChunkFrames = 2048;
constexpr int64_t leadFrames = sampleRate / 5;   // mixed ahead of what is heard: 0.2 s
constexpr double msPerFrame = 1000.0 / sampleRate;
constexpr double refreshMs = 1000.0 / refreshesPerSecond;

double lastYield = 0;

void yieldFor(double ms) {
    pageWait(std::max(0.0, ms));
    lastYield = pageNow();
}

// On virtual time, refresh `count`: whether the page is due its turn.
bool pageTurnDue(int count) { return count % refreshesPerClockRead == 0 && pageNow() - lastYield > progressEveryMs; }

// ---------------------------------------------------------------------------------------
// The clock

struct Clock {
    bool running = false;
    bool withAudio = false;
    bool servicing = false;       // inside service(): a callback polling the tune
    double steadyOrigin = 0;      // ms, the steady clock's frame 0
    int64_t played = 0;           // frames heard
    int64_t mixed = 0;            // frames mixed, counted as the page plays them
    int64_t nextBoundary = samplesPerRefresh;
    uint32_t refreshes = 0;
    int32_t timerTicks = 0;       // timer callbacks made: the refresh number of what is shown
    std::deque<RowStart> rows;    // mixed but not yet heard
};

Clock audioClock;
uint32_t generationHeard = 0;     // rows of older playbacks are dropped
std::vector<int16_t> mixBuffer(size_t(mixChunkFrames) * soundChannels);

// Every refresh heard to its end, in order: the rows that start in it, then its timer
// callback, as native; a row is heard when its refresh ends, so a pass reads the tune as
// it stood at the refresh that woke it.
void fireDue() {
    for (;;) {
        if (!audioClock.rows.empty()) {
            const RowStart row = audioClock.rows.front();
            const bool stale = row.generation != generationHeard;
            if (stale || (row.frame < audioClock.nextBoundary && audioClock.nextBoundary <= audioClock.played)) {
                audioClock.rows.pop_front();
                if (!stale) machine::rowHeard(row);
                continue;
            }
        }
        if (audioClock.nextBoundary > audioClock.played) return;
        if (const TimerCallback callback = machine::timerCallback()) {
            callback();
            ++audioClock.timerTicks;
        }
        audioClock.nextBoundary += samplesPerRefresh;
        ++audioClock.refreshes;
    }
}

void mixChunk(int frames) {
    machine::mixLive(mixBuffer.data(), frames, audioClock.mixed);
    if (audioClock.withAudio) pageQueueSamples(mixBuffer.data(), frames);
    audioClock.mixed += frames;
}

void service() {
    if (!audioClock.running || audioClock.servicing) return;
    audioClock.servicing = true;
    int64_t heard = 0;
    if (audioClock.withAudio) {
        heard = std::min(int64_t(pageHeardFrames()), audioClock.mixed);
        while (audioClock.mixed < heard + leadFrames) mixChunk(mixChunkFrames);
    } else {
        heard = int64_t((pageNow() - audioClock.steadyOrigin) / msPerFrame);
        while (audioClock.mixed < heard) mixChunk(int(std::min<int64_t>(mixChunkFrames, heard - audioClock.mixed)));
    }
    audioClock.played = std::max(audioClock.played, heard);
    fireDue();
    audioClock.servicing = false;
}

void startAudio(const std::string&, bool silent) {
    if (audioClock.running) return;
    audioClock = Clock{};
    audioClock.withAudio = !silent && pageStartAudio();
    if (!silent && !audioClock.withAudio)
        std::fprintf(stderr, "mode13: no audio device (the browser did not start the page's sound); playing silently\n");
    audioClock.steadyOrigin = pageNow();
    audioClock.running = true;
}

void stopAudio() {
    if (!audioClock.running) return;
    audioClock.running = false;
    audioClock.rows.clear();
    if (audioClock.withAudio) pageStopAudio();
}

// ---------------------------------------------------------------------------------------
// The backend

// Before the clock runs (or after it is stopped): refreshes on the steady audioClock.
double nextSteadyRefresh = 0;

void steadyRefresh() {
    const double now = pageNow();
    if (nextSteadyRefresh <= now) nextSteadyRefresh = now + refreshMs;
    yieldFor(nextSteadyRefresh - now);
    nextSteadyRefresh += refreshMs;
}

void pollInput() {
    for (int key = pageNextKey(); key != 0; key = pageNextKey()) machine::deliverKey(uint8_t(key));
    if (audioClock.servicing) return;
    service();
    if (pageNow() - lastYield > longestRunMs) yieldFor(0);
}

// The page shows the frame when the show yields: it always does, at least once a refresh.
void refresh() {
    const bool clocked = audioClock.running;
    const uint32_t count = audioClock.refreshes;
    pagePresent(displayMemory, platformColourTable(), machine::inGraphicsMode(), audioClock.timerTicks);
    if (!clocked) {
        steadyRefresh();
    } else {
        do {
            yieldFor(double(audioClock.nextBoundary - audioClock.played) * msPerFrame);
            service();
        } while (audioClock.running && audioClock.refreshes == count);
    }
    pollInput();
}

void nothing() {}

// ---------------------------------------------------------------------------------------
// Starting part way: the lead-in on virtual time
//
// The show plays first without picture or sound, each refresh as offline but with no
// sinks; every progressEveryMs the page has its turn, shows how far it is and hands
// over its keys (Esc ends the show here too). At the refresh that begins at the place
// asked for, the page's backend takes over with the very tune, player and tick count
// the lead-in left: the sound is heard on from there, the clock counts on.

SongPlace leadInEnd;
int32_t leadInTicks = 0;      // refreshes since the timer callback was installed
bool audioAsked = false;
bool askedSilent = false;

void askForAudio(const std::string&, bool silent) {
    audioAsked = true;
    askedSilent = silent;
}

void leadInTurn() {
    if (!pageTurnDue(leadInTicks)) return;
    for (int key = pageNextKey(); key != 0; key = pageNextKey()) machine::deliverKey(uint8_t(key));
    pageLeadIn(int(machine::heardSongPlace().position), int(leadInEnd.position));
    yieldFor(0);
}

// The refresh that just ended is shown at once, then the clock starts.
void goLive() {
    machine::useBackend(machine::webBackend);
    pageLeadInEnded();
    pagePresent(displayMemory, platformColourTable(), machine::inGraphicsMode(), leadInTicks - 1);
    if (!audioAsked) return;
    startAudio({}, askedSilent);
    audioClock.timerTicks = leadInTicks;
}

void leadInRefresh() {
    leadInTurn();
    if (machine::playLeadInRefresh(leadInEnd, leadInTicks)) goLive();
}

const machine::Backend leadInBackend = {
    .refresh = leadInRefresh,
    .pollInput = nothing,
    .enterGraphicsMode = nothing,
    .startAudio = askForAudio,
    .stopAudio = nothing,
    .close = nothing,
    .beforeConsole = nothing,
    .asksForSetup = false,
};

}  // namespace

namespace machine {

const Backend webBackend = {
    .refresh = refresh,
    .pollInput = pollInput,
    .enterGraphicsMode = nothing,
    .startAudio = startAudio,
    .stopAudio = stopAudio,
    .close = nothing,
    .beforeConsole = nothing,
    .asksForSetup = false,
};

std::vector<std::string> listAudioDevices() { return {}; }

void queueRowStart(const RowStart& row) { audioClock.rows.push_back(row); }

// The page's tune starts where its mixing stands when it is asked for.
int64_t liveRefreshStartFrame() { return -1; }

void setLiveGeneration(uint32_t generation) { generationHeard = generation; }

EM_JS(void, pageShowEnded, (int status), { Module.page.ended(status); });

void webShowEnded(int status) { pageShowEnded(status); }

void goLiveAt(SongPlace place) {
    leadInEnd = place;
    leadInTicks = 0;
    useBackend(leadInBackend);
    // No one hears the lead-in: the tune plays on unheard, its rows, syncs and voices as
    // before, without the cost of mixing; going live makes it heard again (useBackend).
    setTuneHeard(false);
    pageLeadIn(0, int(place.position));
}

}  // namespace machine

// The page has a CRT box of its own, whose setting is the user's across shows.
void setWindowCrt(bool) {}

void platformUseWebPage() {
    const int32_t tick = pageRequestedTick();
    if (tick < 0) return;   // the live page: the default backend
    OfflineSettings settings;
    settings.escAt = tick + 1;
    // With every refresh asked for, each refresh's frame digest up to the tick is folded in
    // turn into one more, which the native refresh list gives too.
    const bool everyRefresh = pageWantsEveryRefresh() != 0;
    CaptureSink page;
    page.refresh = [tick, everyRefresh, all = digestBasis](const ShownRefresh& shown, std::string&) mutable {
        if (everyRefresh && shown.tick <= tick) all = foldDigest(all, frameDigest(shown.screen, shown.colourTable));
        if (shown.tick == tick) {
            pagePresent(shown.screen, shown.colourTable, 1, shown.tick);
            char digest[17], allDigest[17] = "";
            std::snprintf(digest, sizeof digest, "%016" PRIx64, frameDigest(shown.screen, shown.colourTable));
            if (everyRefresh) std::snprintf(allDigest, sizeof allDigest, "%016" PRIx64, all);
            pageShowFrameDigest(tick, digest, allDigest);
        } else if (pageTurnDue(shown.tick)) {
            pageProgress(shown.tick, tick);
            yieldFor(0);
        }
        return true;
    };
    platformUseOffline(settings, {page});
}
