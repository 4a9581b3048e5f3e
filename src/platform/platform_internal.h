// src/platform/platform_internal.h — what the sources of the platform layer share among
// themselves: the XM reader, the mixer, the capture sinks, the live window and audio
// clock. Nothing outside src/platform/ includes it; the show sees only platform.h.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/platform.h"

namespace machine {

// ---------------------------------------------------------------------------------------
// Sound timing: 44.1 kHz stereo, 16-bit; one refresh is 630 sample frames.

inline constexpr int sampleRate = 44100;
inline constexpr int channelsOut = 2;
inline constexpr int framesPerRefresh = sampleRate / refreshesPerSecond;   // 630

// ---------------------------------------------------------------------------------------
// XM reader (xm_scan.cpp)

struct SyncCommand {
    uint8_t pattern = 0;
    uint8_t row = 0;
    uint8_t channel = 0;
    uint8_t value = 0;
};

struct XmLayout {
    int channels = 0;
    int patterns = 0;
};

// Checks the structure of the XM file in `bytes` (every header, pattern and sample
// inside the file, the counts sane), then notes each sync command (effect type 32) in
// pattern, row, channel order and zeroes its effect type and parameter in `bytes`.
// Returns an empty string when the file is sound, else the problem, e.g. "pattern 3
// runs past the end of the file"; `bytes` is untouched then.
std::string stripXmSyncs(std::vector<uint8_t>& bytes, XmLayout& layout,
                         std::vector<SyncCommand>& syncs);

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

// Offline: renders the next 630 frames of the playing tune (silence when none) into
// `samples` (interleaved stereo); then fireOfflineSyncs calls the sync callback for every
// row that started within them, in order.
void renderOfflineAudio(int16_t* samples);
void fireOfflineSyncs();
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
void waitLiveRefreshAfter(uint32_t count);
// Hands a row start from the mixer to the clock.
void queueRowStart(const RowStart& row);
// The generation of the playback now heard; row starts of older ones are dropped.
void setLiveGeneration(uint32_t generation);

// ---------------------------------------------------------------------------------------
// Live window (video.cpp)

// Opens the hidden window; false when there is no display (`why` says what failed).
bool openWindow(std::string& why);
void closeWindow();
// Shows or hides the window as the mode asks, and presents the screen when shown.
void presentWindow(bool graphics, const uint8_t* screen, const uint8_t* colourTable);
// Reads window and keyboard events; key presses go to deliverKey.
void pumpWindowEvents();

// ---------------------------------------------------------------------------------------
// The window's picture on the CPU (window_scale.cpp)

// One output pixel as a linear sample between two source pixels of a row or a column:
// `weight` 256ths of `second`, the rest of `first` (0: all of `first`).
struct WindowTap {
    uint16_t first = 0;
    uint16_t second = 0;
    uint16_t weight = 0;
};

// The screen scaled as the window shows it, into an area of width x height: nearest to
// the largest whole multiple that fits, then linear to the area. The taps are worked out
// when the size changes; the two lines are source rows already widened.
struct WindowScaler {
    int width = 0;
    int height = 0;
    int wholeMultiple = 1;
    std::vector<WindowTap> columns;
    std::vector<WindowTap> rows;
    std::vector<uint32_t> lines[2];
};

void resizeWindowScaler(WindowScaler& scaler, int width, int height);
// `colours`: 0x00RRGGBB per index; `out`: the scaler's height rows of `pitch` pixels.
void drawScaledScreen(WindowScaler& scaler, const uint8_t* screen, const uint32_t* colours, uint32_t* out,
                      int pitch);
// The colour table as 0x00RRGGBB per index, each 6-bit level widened to 8 bits.
void windowColours(const uint8_t* colourTable, uint32_t* colours);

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

void deliverKey(uint8_t scanCode);
bool inGraphicsMode();
// The status platformExit is ending the process with (0 until it is called): the sinks
// complete their files only when the run ends well.
int exitStatus();

// ---------------------------------------------------------------------------------------
// Capture sinks (capture.cpp, frames.cpp, encoder.cpp, digest.cpp, progress.cpp)

// 8-bit indexed PNG with the colour table as its palette (6-bit levels widened).
bool writeIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* colourTable);

// PNG frames encoded on worker threads, one per core the process may use (the calling
// thread alone on one core); each file's bytes are those writeIndexedPng writes. The
// screen and colour table are copied at once. False when a file could not be written;
// `failedPath` then names the first.
void startPngFrames();
bool queuePngFrame(const std::string& path, const uint8_t* screen, const uint8_t* colourTable,
                   std::string& failedPath);
// Waits for every queued file.
bool finishPngFrames(std::string& failedPath);

bool openWav(const std::string& path);
void appendWav(const int16_t* samples, int frames);
void closeWav();   // writes the final sizes into the header

// The video sink: the ffmpeg program, fed raw RGB frames on one pipe and the very samples
// of the WAV sink on another (written from a thread of their own, so neither pipe can
// stall the other). The file is written under a temporary name and takes its own only
// when the encoder has finished well. Each call returns false with the reason in `why`
// (ffmpeg missing, ffmpeg stopped, its exit status and last message).
bool openVideo(const std::string& path, int framesPerSecond, std::string& why);
bool appendVideoFrame(const uint8_t* screen, const uint8_t* colourTable, std::string& why);
bool appendVideoSamples(const int16_t* samples, int frames, std::string& why);
// No sink open: true. Otherwise waits for the encoder and renames the file.
bool closeVideo(std::string& why);
// Stops the encoder and removes what it wrote.
void abandonVideo();

// The digest of every refresh the viewer sees, folded per song position (digest.cpp).
// `print`: the digests go to standard output at the end; `refreshesPath` not empty: the
// refresh list is written there. False when the list cannot be written.
bool startDigest(bool print, const std::string& refreshesPath);
void digestRefresh(int32_t tick, uint32_t position, const uint8_t* screen, const uint8_t* colourTable);
// Prints the per-position digests to standard output and completes the refresh list.
void finishDigest();

// The progress line on standard error (progress.cpp), drawn only when that is a terminal:
// the place heard, the percentage of the way to `end`, refreshes a second and the time
// left, redrawn a few times a second once the run has lasted a second. The machine
// clears it before the show writes to the console (the switch to text mode, a fatal
// exit), before a capture's own messages and when the sinks close.
void startProgress(SongPlace end);
void updateProgress(int32_t tick, SongPlace place);
void clearProgressLine();

inline uint8_t widenLevel(uint8_t level) {
    return uint8_t((level << 2) | (level >> 4));
}

// ---------------------------------------------------------------------------------------
// Console (console.cpp)

void restoreConsole();

}  // namespace machine
