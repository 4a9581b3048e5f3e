// src/platform/platform_internal.h — what the sources of the platform layer share among
// themselves: the mixer, the live window and audio clock, the backends. Nothing outside
// src/platform/ includes it; everything else sees only platform.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace machine {

// ---------------------------------------------------------------------------------------
// Where the tune is: one row start as the player reached it.

inline constexpr int maxSyncsPerRow = 32;

struct RowStart {
    int64_t frame = 0;            // sample frame at which the row's first tick starts
    uint32_t where = 0;           // packPlace(position, pattern, row)
    uint32_t loopCount = 0;
    uint32_t generation = 0;      // which playback it belongs to (live)
    uint8_t syncCount = 0;
    uint8_t syncValues[maxSyncsPerRow] = {};
};

inline uint32_t packPlace(uint32_t position, uint32_t pattern, uint32_t row) {
    return (position & 0xFF) | (pattern & 0xFF) << 8 | (row & 0xFF) << 16;
}
inline uint32_t placePosition(uint32_t place) { return place & 0xFF; }
inline uint32_t placePattern(uint32_t place) { return (place >> 8) & 0xFF; }
inline uint32_t placeRow(uint32_t place) { return (place >> 16) & 0xFF; }

// ---------------------------------------------------------------------------------------
// Sound layer (sound.cpp), as the machine drives it

// True once timer callbacks have been installed: from then on refreshes are counted.
bool refreshesCounted();
// The installed per-refresh callback, or null.
TimerCallback timerCallback();

// Offline: renders the next samplesPerRefresh frames of the playing tune (silence when none) into
// `samples` (interleaved stereo); then fireOfflineSyncs calls the sync callback for every
// row that started within them, in order.
void renderOfflineAudio(int16_t* samples);
void fireOfflineSyncs();
// Offline: whether anything takes those samples. Unheard, the tune plays on exactly as
// before, rows and syncs included, but its samples are silence and cost next to nothing.
void setTuneHeard(bool heard);
// The place being heard ({0, 0} before playback), and how often the tune has ended and
// started over since playback began.
SongPlace heardSongPlace();
uint32_t heardLoopCount();

// Live: fills `frames` frames from the playing tune, the device's frame counter being
// `deviceFrame` at the first of them; row starts are handed to the clock. Called from the
// audio callback, or from the clock thread when there is no device.
void mixLive(int16_t* samples, int frames, int64_t deviceFrame);
// Live: the clock has reached a row start; fires its syncs and updates the play status.
void rowHeard(const RowStart& row);
// Stops the tune and the audio device (platformExit, soundClose).
void closeSound();

// ---------------------------------------------------------------------------------------
// Live audio clock (live_audio.cpp)

// Names of the output devices SDL lists (initialises SDL audio when needed).
std::vector<std::string> listAudioDevices();
// Opens the device (empty name: the default; `silent`: no device at all, the steady
// clock) and starts the clock thread. Never fails: without a device, time runs on the
// steady clock.
void startLiveAudio(const std::string& device, bool silent);
void stopLiveAudio();
bool liveClockRunning();
// Refreshes the clock has counted since it started; waiters are woken at each one.
uint32_t liveRefreshCount();
// The device frame the refresh now playing began at, where a tune asked for now starts;
// -1 where no live clock runs (or, on the page, where the tune starts as it is mixed).
int64_t liveRefreshStartFrame();
void waitLiveRefreshAfter(uint32_t count);
// The show's tick (refreshes since its timer callback was installed) of the refresh the
// clock had counted `count` of; 0 before the first callback.
int32_t liveTickAt(uint32_t count);
// Going live part way: the refreshes already played on virtual time, counted on by the
// clock that starts next.
void setLiveTicksBefore(int32_t ticks);
// Holds the clock (and the device) or lets it run on from where it held.
void holdLiveClock(bool hold);
// Hands a row start from the mixer to the clock.
void queueRowStart(const RowStart& row);
// The generation of the playback now heard; row starts of older ones are dropped.
void setLiveGeneration(uint32_t generation);

// ---------------------------------------------------------------------------------------
// Live window (window.cpp)

// Opens the hidden window; false when there is no display (`why` says what failed).
bool openWindow(std::string& why);
void closeWindow();
// Shows or hides the window as the mode asks, and presents the screen when shown (unless
// the window shows that very frame and colour table already); the frame is kept, with
// its tick, as the refresh on screen.
void presentWindow(bool graphics, const uint8_t* screen, const uint8_t* colourTable, int32_t tick);
// Presents the kept frame again if the window lost its picture (while paused: after a
// resize, say).
void presentShownAgain();
// Reads window and keyboard events; the show's key presses go to deliverKey, the host's
// own keys are handled here.
void pumpWindowEvents();

// ---------------------------------------------------------------------------------------
// Live backend (live.cpp)

// Pauses or resumes the show: the clock and the sound hold, and the show thread waits in
// its next input poll (still reading the window) until resumed.
void toggleLivePause();
bool livePaused();
// Runs on virtual time until `place` is heard, then on the live backend (platformGoLiveAt);
// on the web page, web.cpp's own, then on the page's backend.
void goLiveAt(SongPlace place);

// ---------------------------------------------------------------------------------------
// Machine (machine.cpp) and its backends (live.cpp, offline.cpp; web.cpp on the web page)

// What differs between the backends, chosen once before the show starts.
struct Backend {
    void (*refresh)();              // waitRetrace: ends the running refresh, starts the next
    void (*pollInput)();
    void (*enterGraphicsMode)();    // live: opens the window the first time
    void (*startAudio)(const std::string& device, bool silent);
    void (*stopAudio)();
    void (*close)();                // the window, or the capture sinks
    void (*beforeConsole)();        // the show is about to write to the console
    bool asksForSetup;              // whether MODE13_SETUP may show the device menu
};
extern const Backend liveBackend;
extern const Backend offlineBackend;
#ifdef __EMSCRIPTEN__
extern const Backend webBackend;   // the web page: its canvas, keyboard and audio clock
// Tells the page how the show ended, whichever backend ran it (platformExit).
void webShowEnded(int status);
#endif

void useBackend(const Backend& backend);
const Backend& currentBackend();

// One refresh of a lead-in on virtual time (going live part way), unseen and unheard:
// its samples mixed and dropped, its syncs fired, the timer callback called and counted
// in `ticks`. Nothing passes before the timer callbacks are installed. True when the
// next refresh begins at or past `end`.
bool playLeadInRefresh(SongPlace end, int32_t& ticks);

void deliverKey(uint8_t scanCode);
bool inGraphicsMode();
// The status platformExit is ending the process with (0 until it is called): the sinks
// complete their files only when the run ends well.
int exitStatus();

// ---------------------------------------------------------------------------------------
// Console (console.cpp)

void restoreConsole();
// The terminal's settings and the typed keys only: what a signal handler may do.
void restoreConsoleNow();
// Whether the last text written to standard output left its line open.
bool consoleLineOpen();

// ---------------------------------------------------------------------------------------
// Ending signals (machine.cpp) and the temporary files they remove (output_file.cpp)

// Installs the handlers of SIGINT, SIGTERM and SIGHUP (once): live they end the process
// at once; after deferEndingSignals the first only asks the run to end.
void catchEndingSignals();
void deferEndingSignals();
// The run has said which signal ended it: a second signal says nothing more.
void noteEndingReported();
// Removes every output file's temporary name; async-signal-safe.
void removeTemporaryFilesNow();

}  // namespace machine
