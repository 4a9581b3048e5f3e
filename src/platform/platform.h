// src/platform/platform.h — the machine the show runs on: a 64,000-byte screen with a
// 256-entry colour table, a 70 Hz refresh, a keyboard that only knows Esc, a console, a
// data folder, a sound system that plays XM tunes and calls back per refresh and per sync
// command, and one way out. The only folder that knows SDL2, libxmp, threads and files;
// everything above it sees these free functions and nothing else.
//
// Two backends stand behind the same functions:
//   live     (mode13)                 an SDL2 window, the audio device, the wall clock;
//   offline  (mode13-tool, the tests) virtual time: each waitRetrace ends one refresh.
// The live backend is the default; platformUseOffline picks the other before the show
// starts.
#pragma once
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Screen and colour table

inline constexpr int screenBytes = 320 * 200;
inline constexpr int refreshesPerSecond = 70;

// What is written here is seen at the next refresh. Row-major, 320 bytes per row.
extern uint8_t displayMemory[screenBytes];

inline constexpr int graphicsMode = 0x13;   // 320x200, 256 colours
inline constexpr int textMode = 3;          // 80x25 text: the window is hidden

// Live: the window is shown while the mode is graphicsMode and hidden in text mode; a
// switch takes effect at the next waitRetrace, so a quick graphics-text-graphics flip
// during start-up never flashes a window. The first switch to graphics opens the display;
// when there is none, prints one line naming `mode13-tool capture` and exits with 255.
void setVideoMode(int mode);

// One entry of the colour table. Only the low 8 bits of each value are taken and the
// low 6 kept, as the hardware does; a level v shows as (v << 2) | (v >> 4).
void setDacEntry(int index, int red, int green, int blue);

// The colour table as it stands: 256 entries of red, green, blue, each 0..63.
const uint8_t* platformColourTable();

// Returns at the start of the next refresh, never inside the one that is running.
// Live: 70 Hz on the clock of the audio the device has played; shows the newest frame in
// the window and reads the keyboard. Offline: this is where time passes; it ends the
// running refresh (hands the screen and colour table to the capture sinks, renders that
// refresh's 630 samples of sound, fires its syncs, calls the timer callback), then starts
// the next one.
void waitRetrace();

// Reads pending input without waiting (Esc reaches the keyboard handler from here and
// from waitRetrace). The sound layer calls it from soundGetPlayStatus too, so that a loop
// that only polls the tune still sees Esc.
void platformPollInput();

// ---------------------------------------------------------------------------------------
// Keyboard

// Called with the scan code of every key press while installed (Esc is 1; closing the
// window counts as Esc). Alt+Enter never reaches it: it toggles the window's fullscreen.
using KeyboardHandler = void (*)(uint8_t scanCode);

// Installs a handler and returns the one it replaces (nullptr: the system's own, under
// which keys do nothing to the show).
KeyboardHandler platformSetKeyboardHandler(KeyboardHandler handler);

// ---------------------------------------------------------------------------------------
// Console

// Writes text (UTF-8) to standard output and flushes it at once.
void consoleWrite(const char* text);
void consoleWrite(const std::string& text);

// Waits for one key on the terminal, unbuffered and unechoed; Esc is 27. Returns 27 at
// end of input (no terminal, as under CI), so that a prompt never hangs.
int consoleReadKey();

// ---------------------------------------------------------------------------------------
// Files

// The folder data files are read from: MODE13_DATA when set, else the current directory.
std::string dataFolder();

// Far above any file of the show: the packed data file, its largest fixed one, has
// 950,863 bytes, and a tracker tune of its kind a few megabytes at most. A bigger file is
// refused before it is read, so that a wrong one (a disc image, say) cannot take the
// machine's memory.
inline constexpr size_t dataFileByteLimit = size_t(16) << 20;

enum class DataFileRead {
    ok,
    missing,    // not there, not a regular file (FIFO, device, folder), or unreadable
    tooLarge,   // more than dataFileByteLimit bytes
};

// Reads the whole data file `name` (a plain file name, looked up in dataFolder()). Only a
// regular file (or a link to one) is opened: a FIFO or a device could block or never end.
DataFileRead readDataFile(const std::string& name, std::vector<uint8_t>& bytes);

// The file's bytes, or the show's fatal exit: `missingMessage` (the reader's own) when
// it cannot be read, through fatalMissingDataFile; `damagedMessage` when it is too large.
std::vector<uint8_t> readDataFileOrExit(const std::string& name, const std::string& missingMessage,
                                        const std::string& damagedMessage);

// The show's fatal exit for a data file it cannot read: `message` on a line of its own,
// then one line saying where the show looked and how to give it another folder; 255.
[[noreturn]] void fatalMissingDataFile(const std::string& name, const std::string& message);

// ---------------------------------------------------------------------------------------
// Sound system: the calls the show makes, in the order it makes them. Every call that
// can fail returns false (or a null handle) and leaves a code for soundLastError.
// MODE13_FAIL=NAME makes one of them fail on purpose, NAME being one of
//   startup config init loadModule setTimer play setSync playStatus stop freeModule
//   removeTimer close
// so that each fatal path can be tested.

struct SoundModule;                       // a loaded tune
using PlayHandle = uint32_t;              // 0: playing failed

// Five 32-bit values: position (order-list index), pattern, row, the last sync value,
// how often the song has looped. Position and row are those being heard.
struct PlayStatus {
    uint32_t position = 0;
    uint32_t pattern = 0;
    uint32_t row = 0;
    uint32_t syncInfo = 0;
    uint32_t songLoopCount = 0;
};

using TimerCallback = void (*)();
using MusicSyncCallback = void (*)(uint32_t value, uint32_t position, uint32_t row);

bool soundStartup();
// The configuration dialog. Picks the default device without asking; MODE13_SETUP=1
// shows a small terminal menu of the devices and "no sound". Fails with code 0 when the
// user leaves it with Esc.
bool soundConfig();
// The display refresh in 1/1000 Hz; 0 when it cannot be measured.
int soundMeasureRefreshRate();
bool soundInit();
// Loads `fileName` from the data folder. Reads its sync commands (XM effect W, type 32)
// itself and hands libxmp a copy without them. Null when missing or damaged; the error
// message then names the problem, and a missing file gives soundErrorFileNotFound.
SoundModule* soundLoadModule(const char* fileName);
// Whether soundLoadModule would load `fileName`: the same reading and checks, keeping
// nothing, and on failure the same error. Needs no other call first, so that the
// start-up can refuse a bad tune before the sound start-up changes the display.
bool soundCheckModule(const char* fileName);
inline constexpr int soundErrorFileNotFound = 3;
// `onRefresh` is called once per refresh at `rate` (1/1000 Hz); the other two slots of
// the original interface are always empty here and must be null.
bool soundSetTimerCallbacks(int rate, bool displaySync, TimerCallback preRetrace,
                            TimerCallback onRefresh, TimerCallback inRetrace);
PlayHandle soundPlayModule(SoundModule* module, bool loop);
// Null removes the callback. The callback is called, for each sync command of a row, at
// the first player tick of that row, in channel order: live when the row is heard,
// offline inside waitRetrace.
bool soundSetMusicSyncCallback(PlayHandle handle, MusicSyncCallback callback);
bool soundGetPlayStatus(PlayHandle handle, PlayStatus* status);
bool soundStopModule(PlayHandle handle);
bool soundFreeModule(SoundModule* module);
bool soundRemoveTimerCallbacks();
bool soundClose();
int soundLastError();
const char* soundErrorMessage(int code);

// ---------------------------------------------------------------------------------------
// Offline backend and capture

// A place in the tune: a song position and a row of its pattern, in the order they play.
struct SongPlace {
    uint32_t position = 0;
    uint32_t row = 0;
    friend auto operator<=>(const SongPlace&, const SongPlace&) = default;
};
// Beyond every place a tune can reach: no limit.
inline constexpr SongPlace placeBeyondEveryTune{UINT32_MAX, UINT32_MAX};

// One refresh as a capture sink sees it.
struct ShownRefresh {
    int32_t tick = 0;                       // refreshes since the timer callbacks were installed
    SongPlace place;                        // the place heard as the refresh began
    const uint8_t* screen = nullptr;        // the 64,000 bytes shown during it
    const uint8_t* colourTable = nullptr;   // and the colour table (6-bit levels)
};

// The video a file's name asks for: ".mkv" lossless (FFV1 and FLAC, 320x200 shown 4:3),
// ".mp4" for sharing (H.264 and AAC, each pixel 5x6: 1600x1200); anything else none.
enum class VideoFormat { none, lossless, sharing };
VideoFormat videoFormatOf(const std::string& path);

struct CaptureSettings {
    std::string pngFolder;          // empty: no PNG frames
    std::string wavPath;            // empty: no WAV
    std::string videoPath;          // empty: no video; else a name videoFormatOf knows
    int videoRate = refreshesPerSecond;   // video frames a second, 1..70: below 70 each frame
                                          // is the refresh on screen at its instant
    int every = 1;                  // keep every Nth refresh (by tick number) as PNG
    std::vector<int32_t> ticks;     // when not empty: only these ticks as PNG
    int32_t escAt = -1;             // press Esc when the refresh count reaches this
    bool digest = false;            // print the per-position digests at the end
    std::string refreshDigestPath;  // not empty: every refresh's digest, one line each
    // The stretch every sink writes: from the first refresh heard at or after `from`; Esc
    // is pressed after the last refresh heard before `to`. The show always runs from its
    // start, so a stretch holds the very frames of a whole run.
    SongPlace from{};
    SongPlace to = placeBeyondEveryTune;
    // Where the show ends in the tune: the whole of the progress line's percentage.
    SongPlace showEnd = placeBeyondEveryTune;
    // A tune that ends and starts over before the show's end stops the run with a line
    // and status 1, where it would otherwise run (and write) for ever.
    bool stopWhenTuneEnds = false;
    // One updating line on standard error while the run lasts (shown only on a terminal).
    bool progress = false;
    // A sink of the caller's own: each refresh of the stretch, then `finish` once at the
    // end; `finish` returning false (with a reason) ends the run with status 1.
    std::function<void(const ShownRefresh&)> onRefresh;
    std::function<bool(std::string& why)> finish;
};

// The digest of a run: each refresh's 64,000 shown bytes and 768-byte colour table hashed
// (FNV-1a over little-endian 64-bit words), and those hashes folded the same way into one
// digest per song position, the position being the one heard as the refresh began. The
// same show gives the same digests on every machine, compiler and backend. Printed at the
// end, after everything the show printed:
//   digest frames N                              the refreshes counted
//   digest position P first T refreshes R HASH   one line per position, in order of T
// The refresh list has a line "T P HASH" per refresh.
uint64_t refreshDigest(const uint8_t* screen, const uint8_t* colourTable);

// Switches to the offline backend; call before anything else of this header. Called
// again, it takes the new settings and completes the sinks of the previous ones (tests
// render several captures in one process). A PNG folder is created when missing; a sink
// that cannot be written (a video without the ffmpeg program, say) ends the process with
// one line naming it and status 1, and a video that is not whole never keeps its name.
void platformUseOffline(const CaptureSettings& settings);
bool platformIsOffline();

// Called at the end of every refresh with the tick (refreshes since the timer callbacks
// were installed), the screen and the colour table shown during it. For tests.
using RefreshObserver = void (*)(int32_t tick, const uint8_t* screen, const uint8_t* colourTable);
void platformSetRefreshObserver(RefreshObserver observer);

// ---------------------------------------------------------------------------------------
// The one way out: closes the window, the audio device and every capture sink, restores
// the console, then ends the process with `status`.
[[noreturn]] void platformExit(int status);

// The show's fatal exit: `message` on the console, then platformExit(255).
[[noreturn]] void fatalExit(const std::string& message);
