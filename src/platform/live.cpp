// The live backend: the window opens at the first switch to graphics mode, and each
// refresh presents the screen and waits for the next 1/70 s on the clock of the audio the
// device has played (a steady clock while there is none), reading the keyboard.
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "platform/platform_internal.h"

namespace {

constexpr int exitNoDisplay = 255;

bool displayOpened = false;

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
    machine::presentWindow(machine::inGraphicsMode(), displayMemory, platformColourTable());
    if (clocked) machine::waitLiveRefreshAfter(count);
    else steadyRefresh();
    platformPollInput();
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

}  // namespace

namespace machine {

const Backend liveBackend = {
    .refresh = refresh,
    .pollInput = pumpWindowEvents,
    .enterGraphicsMode = enterGraphicsMode,
    .startAudio = startLiveAudio,
    .stopAudio = stopLiveAudio,
    .close = closeWindow,
    .beforeConsole = nothing,
    .asksForSetup = true,
};

}  // namespace machine
