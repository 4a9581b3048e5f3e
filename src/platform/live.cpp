// The live backend: the window opens at the first switch to graphics mode, and each
// refresh presents the screen and waits for the next 1/70 s on the clock of the audio the
// device has played (a steady clock while there is none), reading the keyboard. While
// paused, the show thread waits in its input poll and the clock holds.
//
// Going live part way (platformGoLiveAt), a lead-in backend plays the show first on
// virtual time, with no window and no device: each refresh mixes its samples unheard,
// fires its syncs and calls the timer callback, as offline. At the refresh that begins at
// the place asked for, the live backend takes over with the very tune, player and tick
// count the lead-in left, so every later frame is that of a whole run.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/platform_internal.h"

namespace {

constexpr int exitNoDisplay = 255;

// While paused the keys are read every 10 ms, and the refresh on screen is drawn again
// when the window lost it (resized or uncovered).
constexpr auto pausedPoll = std::chrono::milliseconds(10);

bool displayOpened = false;
bool paused = false;
// The clock's count when the show began the frame it is drawing: the frame is that
// refresh's, even if its drawing runs into the next.
uint32_t drawnFrom = 0;

// Before the audio clock runs (or after it is closed): refreshes on the steady clock.
std::chrono::steady_clock::time_point nextSteadyRefresh{};

void steadyRefresh() {
    using namespace std::chrono;
    constexpr auto period = duration_cast<steady_clock::duration>(duration<double>(1.0 / refreshesPerSecond));
    const auto now = steady_clock::now();
    if (nextSteadyRefresh <= now) nextSteadyRefresh = now + period;
    std::this_thread::sleep_until(nextSteadyRefresh);
    nextSteadyRefresh += period;
}

void refresh() {
    // Read the count before presenting: a present that blocks on the host's vsync past a
    // refresh start must not make this call wait for yet another one.
    const bool clocked = machine::liveClockRunning();
    const uint32_t count = clocked ? machine::liveRefreshCount() : 0;
    machine::presentWindow(machine::inGraphicsMode(), displayMemory, platformColourTable(),
                           machine::liveTickAt(clocked ? drawnFrom : count));
    if (clocked) machine::waitLiveRefreshAfter(count);
    else steadyRefresh();
    platformPollInput();
    drawnFrom = machine::liveClockRunning() ? machine::liveRefreshCount() : 0;
}

void enterGraphicsMode() {
    if (displayOpened) return;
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

void nothing() {}

// Wherever the pause key is read, the show thread stays until it is pressed again (or Esc
// resumes it to be seen), showing the refresh it paused on.
void pollInput() {
    machine::pumpWindowEvents();
    while (paused) {
        std::this_thread::sleep_for(pausedPoll);
        machine::pumpWindowEvents();
        machine::presentShownAgain();
    }
}

// ---------------------------------------------------------------------------------------
// The lead-in on virtual time

SongPlace leadInEnd;
int32_t leadInTicks = 0;      // refreshes since the timer callback was installed
std::string askedDevice;      // what the sound start-up asked of the device, for later
bool askedSilent = false;
bool audioAsked = false;

void askForAudio(const std::string& device, bool silent) {
    askedDevice = device;
    askedSilent = silent;
    audioAsked = true;
}

// The window first, shown with the refresh that just ended, then the clock: opening and
// mapping the window take no time from the show's first live refreshes.
void goLive() {
    machine::useBackend(machine::liveBackend);
    if (machine::inGraphicsMode()) {
        enterGraphicsMode();
        machine::presentWindow(true, displayMemory, platformColourTable(), leadInTicks - 1);
    }
    if (audioAsked) {
        machine::setLiveTicksBefore(leadInTicks);
        machine::startLiveAudio(askedDevice, askedSilent);
    }
}

void leadInRefresh() {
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
    .asksForSetup = true,
};

}  // namespace

namespace machine {

const Backend liveBackend = {
    .refresh = refresh,
    .pollInput = pollInput,
    .enterGraphicsMode = enterGraphicsMode,
    .startAudio = startLiveAudio,
    .stopAudio = stopLiveAudio,
    .close = closeWindow,
    .beforeConsole = nothing,
    .asksForSetup = true,
};

void toggleLivePause() {
    paused = !paused;
    holdLiveClock(paused);
}

bool livePaused() { return paused; }

void goLiveAt(SongPlace place) {
    leadInEnd = place;
    leadInTicks = 0;
    useBackend(leadInBackend);
    // The lead-in's samples go nowhere: the tune plays at volume 0 there, every row, sync
    // and voice as before, for less work; going live turns it up again (useBackend).
    setTuneHeard(false);
}

}  // namespace machine
