// The sound start-up at the end of loading and the start of playback: every call in its
// order, with its console text and its failure rule.
#include "gfx/gfx.h"
#include "show/show.h"

namespace {

// Leaving the configuration dialog or the refresh warning is the user's own choice, as
// the Esc abort of the show is, and ends the program with the same status.
constexpr int userExitStatus = 0;
constexpr int escKey = 27;
constexpr int fallbackRefreshRate = nominalRefreshRate;
constexpr const char* tuneFile = "zig.xm";

constexpr const char* refreshWarning =
    "Warning! Unable to synchronize to display refresh!\n"
    "This can lead to problems in music output and flickering.\n"
    "This usually happens only when running under Windows 95 - please consider\n"
    "running DOS programs in DOS instead.\n"
    "Press Esc to quit or any other key to continue\n";

void configureOrQuit() {
    if (soundConfig()) return;
    if (soundLastError() != 0) fatalSoundError();
    consoleWrite("User exit!\n");
    platformExit(userExitStatus);
}

// The refresh rate is measured in the graphics mode the show will run in.
void measureRefreshRate() {
    setVideoMode(graphicsMode);
    refreshRate = soundMeasureRefreshRate();
    setVideoMode(textMode);
    if (refreshRate != 0) return;
    consoleWrite(refreshWarning);
    if (consoleReadKey() == escKey) platformExit(userExitStatus);
    refreshRate = fallbackRefreshRate;
}

}  // namespace

void requireTune() {
    if (soundCheckModule(tuneFile)) return;
    if (soundLastError() == soundErrorFileNotFound) fatalMissingDataFile(tuneFile, soundErrorLine());
    fatalSoundError();
}

void startSound() {
    soundStartup();   // its result tells nothing the next calls would not
    configureOrQuit();
    measureRefreshRate();
    consoleWrite("Initializing MIDAS Digital Audio System\n");
    if (!soundInit()) fatalSoundError();
    consoleWrite("MIDAS 1.1.2 sound system module loading...");
    tune = soundLoadModule(tuneFile);
    if (!tune) fatalSoundError();
    setVideoMode(graphicsMode);
    if (!soundSetTimerCallbacks(refreshRate, true, nullptr, onDisplayRefresh, nullptr))
        fatalSoundError();
}

void startPlayback() {
    playHandle = soundPlayModule(tune, true);
    if (playHandle == 0) fatalSoundError();
    if (!soundSetMusicSyncCallback(playHandle, onMusicSync)) fatalSoundError();
}
