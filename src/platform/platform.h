// src/platform/platform.h — the machine the show runs on: a 64,000-byte screen with a
// 256-entry colour table, a 70 Hz refresh, a keyboard that only knows Esc, a console, a
// data folder, a sound system that plays XM tunes and calls back per refresh and per sync
// command, and one way out. The only folder below capture/ that knows SDL2, libxmp,
// threads and files; everything above it sees these free functions and nothing else.
//
// Three backends stand behind the same functions:
//   live     (mode13)                 an SDL2 window, the audio device, the wall clock;
//   offline  (mode13-tool, the tests) virtual time: each waitRetrace ends one refresh and
//                                     hands it to the capture sinks given to it;
//   web      (the web page's build)   the page's canvas, keys and audio clock.
// The live backend is the default natively (the web one on the page); platformUseOffline
// picks the offline one before the show starts.
#pragma once
#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// ---------------------------------------------------------------------------------------
// Screen, colour table and refresh

inline constexpr int screenWidth = 320;
inline constexpr int screenHeight = 200;
inline constexpr int screenBytes = screenWidth * screenHeight;
inline constexpr int colourTableEntries = 256;
inline constexpr int colourTableBytes = colourTableEntries * 3;   // red, green, blue
inline constexpr int refreshesPerSecond = 70;
// The refresh in 1/1000 Hz, as soundSetTimerCallbacks and soundMeasureRefreshRate count it.
inline constexpr int nominalRefreshRate = refreshesPerSecond * 1000;

// A 6-bit level of the colour table as 8 bits: the top bits repeated below, so that 0 is
// 0 and 63 is 255.
constexpr uint8_t widenLevel(uint8_t level) { return uint8_t((level << 2) | (level >> 4)); }

// What is written here is seen at the next refresh. Row-major, screenWidth bytes per row.
extern uint8_t displayMemory[screenBytes];

inline constexpr int graphicsMode = 0x13;   // 320x200, 256 colours
inline constexpr int textMode = 3;          // 80x25 text: the window is hidden

// Live: the window is shown while the mode is graphicsMode and hidden in text mode; a
// switch takes effect at the next waitRetrace, so a quick graphics-text-graphics flip
// during start-up never flashes a window. The first switch to graphics opens the display;
// when there is none, prints one line naming `mode13-tool capture` and exits with 255.
void setVideoMode(int mode);

// Live: the window's CRT look (scanLineLevels over the picture) on or off. Called before
// the window opens, it wins over MODE13_CRT (1/0, true/false, yes/no, on/off; off when
// unset), which is read when the window opens; a bad value there is one line on stderr
// naming it and status 2.
void setWindowCrt(bool on);

// One entry of the colour table. Only the low 8 bits of each value are taken and the
// low 6 kept, as the hardware does; a level v shows as widenLevel(v).
void setDacEntry(int index, int red, int green, int blue);

// The colour table as it stands: 256 entries of red, green, blue, each 0..63.
const uint8_t* platformColourTable();

// Returns at the start of the next refresh, never inside the one that is running.
// Live: 70 Hz on the clock of the audio the device has played; shows the newest frame in
// the window and reads the keyboard. Offline: this is where time passes; it ends the
// running refresh (hands the screen and colour table to the capture sinks, renders that
// refresh's samplesPerRefresh frames of sound, fires its syncs, calls the timer callback),
// then starts the next one.
void waitRetrace();

// Reads pending input without waiting (Esc reaches the keyboard handler from here and
// from waitRetrace). The sound layer calls it from soundGetPlayStatus too, so that a loop
// that only polls the tune still sees Esc.
void platformPollInput();

// ---------------------------------------------------------------------------------------
// Keyboard

inline constexpr uint8_t escScanCode = 1;

// Called with the scan code of every key press while installed (closing the window
// counts as Esc). The host's own keys never reach it: Alt+Enter and F11 toggle the
// window's fullscreen, P and Pause pause, F12 and Print Screen write a screenshot.
using KeyboardHandler = void (*)(uint8_t scanCode);

// Installs a handler and returns the one it replaces (nullptr: the system's own, under
// which keys do nothing to the show).
KeyboardHandler platformSetKeyboardHandler(KeyboardHandler handler);

// ---------------------------------------------------------------------------------------
// Console

// Writes text (UTF-8) to standard output and flushes it at once. The first write that
// fails is remembered (consoleWriteError); offline, it ends the run.
void consoleWrite(const char* text);
void consoleWrite(const std::string& text);
// Ends the console's line when the last text written left it open (the show's start-up
// dots, its report after Esc), so that what follows starts on a line of its own.
void consoleStartLine();
// The system's reason the first failed write to standard output failed, or empty.
std::string consoleWriteError();

// Waits for one key on the terminal, unbuffered and unechoed; Esc is 27. Returns 27 at
// end of input (no terminal, as under CI), so that a prompt never hangs.
int consoleReadKey();

// ---------------------------------------------------------------------------------------
// Files

// The folder data files are read from: the host's data folder when given, else
// MODE13_DATA when set, else the current directory.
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

// Output files, whole or none: written under "PATH.partial" in the same folder (beside
// the file a link names, when PATH is a link to a regular file) and renamed onto PATH only
// when every byte was written and the file closed without error. A PATH that exists and
// is not a regular file (a device, a FIFO, a folder, a link to one) is refused and never
// written through. A failure gives `why` as "PATH: the system's reason" (or what is in the
// way), for the line "mode13: cannot write WHY". (Native builds only.)
struct OutputFile {
    std::string path;            // as given, for messages
    std::string target;          // the file that is replaced
    std::string temporaryPath;
    int descriptor = -1;
    int slot = -1;               // its place in the table of temporary names
    std::vector<uint8_t> pending;
};
// Why `path` may not be replaced by an output file, or empty when it may.
std::string outputTargetProblem(const std::string& path);
bool openOutputFile(OutputFile& file, const std::string& path, std::string& why);
bool writeOutputFile(OutputFile& file, const void* bytes, size_t count, std::string& why);
// Writes `bytes` again at the start of the file (a header whose sizes are known at the end).
bool rewriteOutputFileStart(OutputFile& file, const void* bytes, size_t count, std::string& why);
// The last bytes written, the file closed and renamed onto its target; on failure nothing
// is left of it.
bool completeOutputFile(OutputFile& file, std::string& why);
// Closes and removes the temporary file; nothing is renamed. Harmless on a closed file.
void abandonOutputFile(OutputFile& file);
bool writeWholeFile(const std::string& path, const void* bytes, size_t count, std::string& why);

// ---------------------------------------------------------------------------------------
// Sound: 44.1 kHz, stereo, signed 16-bit; one refresh is 630 sample frames.

inline constexpr int sampleRate = 44100;
inline constexpr int soundChannels = 2;
inline constexpr int samplesPerRefresh = sampleRate / refreshesPerSecond;
static_assert(samplesPerRefresh * refreshesPerSecond == sampleRate, "a refresh is a whole number of samples");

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
// The XM reader the sound layer checks every tune with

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
std::string stripXmSyncs(std::vector<uint8_t>& bytes, XmLayout& layout, std::vector<SyncCommand>& syncs);

// ---------------------------------------------------------------------------------------
// The live window's picture on the CPU, where GL is a software rasteriser

// One output pixel as a linear sample between two source pixels of a row or a column:
// `weight` 256ths of `second`, the rest of `first` (0: all of `first`).
struct WindowTap {
    uint16_t first = 0;
    uint16_t second = 0;
    uint16_t weight = 0;
};

// The screen scaled as the window shows it, into an area of width x height: nearest to
// the largest whole multiple that fits, then linear to the area. The taps are worked out
// when the size changes; the two lines are source rows already widened. With scan lines,
// `levels` holds each output row's brightness (scanLineLevels); empty without.
struct WindowScaler {
    int width = 0;
    int height = 0;
    int wholeMultiple = 1;
    std::vector<WindowTap> columns;
    std::vector<WindowTap> rows;
    std::vector<uint32_t> lines[2];
    std::vector<uint16_t> levels;
    // The columns again, as widening a row reads them: each one's first source pixel, and
    // listed apart, in order, those that blend it with a second one (first: the output
    // column; second and weight as in its tap).
    std::vector<uint16_t> columnSources;
    std::vector<WindowTap> blendedColumns;
};

// The CRT look over a picture `height` rows tall: 400 scan lines (each screen row twice),
// the lower third of each a faint dark gap. Each output row's brightness in 256ths (256:
// untouched): from 800 rows up the lines start on whole rows and each gap is the same
// whole rows; below, a row is dimmed by the share of it that gaps cover.
std::vector<uint16_t> scanLineLevels(int height);

void resizeWindowScaler(WindowScaler& scaler, int width, int height, bool withScanLines = false);
// `colours`: 0x00RRGGBB per index; `out`: the scaler's height rows of `pitch` pixels,
// each times its level when the scaler has scan lines.
void drawScaledScreen(WindowScaler& scaler, const uint8_t* screen, const uint32_t* colours, uint32_t* out,
                      int pitch);
// The colour table as 0x00RRGGBB per index, each level widened; or with red, green and
// blue at the other byte positions (shifts 0, 8, 16) a window's pixels may have. The
// scaler mixes each byte alike, so its picture comes out in the same byte order.
void windowColours(const uint8_t* colourTable, uint32_t* colours, int redShift = 16, int greenShift = 8,
                   int blueShift = 0);

// ---------------------------------------------------------------------------------------
// Frames as files and digests

// The screen as an 8-bit indexed PNG with the colour table, widened, as its palette; no
// time stamp, so the same frame is always the same bytes. Written whole or not at all (an
// output file); false when it cannot be, with `why` as an output file gives it. (Native
// builds only: the web page writes no files.)
bool writeIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* colourTable, std::string& why);
bool writeIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* colourTable);

// A picture of 8-bit samples for encodePng: indexed (one byte a pixel through `palette`,
// 256 entries of 8-bit red, green, blue) or RGB (three bytes a pixel), rows back to back,
// with one optional compressed text entry.
struct PngPicture {
    int width = 0;
    int height = 0;
    const uint8_t* pixels = nullptr;
    const uint8_t* palette = nullptr;   // null: RGB
    int compressionLevel = -1;          // zlib's level; -1 its default
    const char* textKey = nullptr;      // null: no text entry
    const std::string* text = nullptr;
};
// The picture as PNG file bytes, appended to `bytes`; false only when libpng fails.
bool encodePng(const PngPicture& picture, std::vector<uint8_t>& bytes);

// FNV-1a 64 over little-endian 64-bit words, the standard offset basis.
inline constexpr uint64_t digestBasis = 0xcbf29ce484222325ull;
inline constexpr uint64_t digestPrime = 0x100000001b3ull;
constexpr uint64_t foldDigest(uint64_t hash, uint64_t word) { return (hash ^ word) * digestPrime; }

// The digest of one frame as the viewer sees it: its screenBytes shown bytes, then its
// colourTableBytes of colour table, folded as words from the basis.
// The same frame gives the same digest on every machine, compiler and backend.
uint64_t frameDigest(const uint8_t* screen, const uint8_t* colourTable);

// ---------------------------------------------------------------------------------------
// Offline backend and its capture sinks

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
    const uint8_t* screen = nullptr;        // the screenBytes shown during it
    const uint8_t* colourTable = nullptr;   // and the colour table (6-bit levels)
};

// Something the offline run is written to. Every part may be left empty. A part that
// returns false gives its reason in `why` (the file, and what went wrong with it); the run
// then ends with "mode13: cannot write WHY" and status 1.
struct CaptureSink {
    // Once, when the backend takes the sink, before the show starts.
    std::function<bool(std::string& why)> open;
    // Each refresh of the stretch, as it ends.
    std::function<bool(const ShownRefresh& shown, std::string& why)> refresh;
    // The refresh's sound, just after `refresh`: samplesPerRefresh interleaved stereo frames.
    std::function<bool(const int16_t* samples, std::string& why)> samples;
    // After a run that went well, before `finish`: why the sink wrote nothing of it (a PNG
    // sink whose frames none came), or empty. The run then fails with "mode13: the capture
    // wrote nothing: WHY" (as it does when no refresh was heard in the stretch at all).
    std::function<std::string()> nothingWritten;
    // Once, however the run ends; `ranWell` is false when it failed (a fatal error, a sink
    // that failed before, a tune that ended too soon, a signal, nothing written), and a
    // sink then keeps nothing that would look complete. When a signal ended the run
    // (platformEndingSignal), it keeps only files already whole.
    std::function<bool(bool ranWell, std::string& why)> finish;
    // The console is about to be written to (a switch to text mode, a fatal error, the
    // run's own messages): whatever the sink drew on the terminal goes.
    std::function<void()> beforeConsole;
    // Sees the refreshes before the stretch too (their sound it does not).
    bool wholeRun = false;
};

// The machine's virtual time, whatever is written of it.
struct OfflineSettings {
    int32_t escAt = -1;             // press Esc when the refresh count reaches this
    // The stretch the sinks are handed: from the first refresh heard at or after `from`;
    // Esc is pressed after the last refresh heard before `to`. The show always runs from
    // its start, so a stretch holds the very frames of a whole run.
    SongPlace from{};
    SongPlace to = placeBeyondEveryTune;
    // A tune that ends and starts over before the show's end (named in the line when
    // known) stops the run with a line and status 1, where it would otherwise run (and
    // write) for ever.
    bool stopWhenTuneEnds = false;
    SongPlace showEnd = placeBeyondEveryTune;
};

// Switches to the offline backend; call before anything else of this header. The sinks
// are opened in order and finished in order (a sink that may fail goes after those that
// cannot, a sink that renames its file when whole goes last). Called again, it finishes
// the sinks it holds and takes the new ones (tests render several captures in one
// process).
void platformUseOffline(const OfflineSettings& settings, std::vector<CaptureSink> sinks = {});

// ---------------------------------------------------------------------------------------
// The host: what mode13's own options ask of the machine

struct HostSettings {
    std::string dataFolder;         // empty: MODE13_DATA, else the current folder
    std::string screenshotFolder;   // empty: the current folder
    bool fullscreen = false;
    int scale = 0;                  // the window in whole screens; 0: three, or less to fit
    bool squareAspect = false;      // square pixels instead of the 4:3 screen
    bool crt = false;               // the CRT look: see setWindowCrt
};

// Taken before the show starts; the window reads them when it opens, the data files are
// read from their folder.
void platformUseHostSettings(const HostSettings& settings);
const HostSettings& platformHostSettings();

// The program's version: the project's, and the commit it was built from when known.
std::string programVersion();

// An on/off setting: 1/0, true/false, yes/no, on/off, in any case; false for anything else.
bool parseSwitch(const std::string& text, bool& on);

// Whether `path` names a folder (or a link to one).
bool isFolder(const std::string& path);

// Live: the show runs on virtual time (no window, no sound, as fast as it can) from its
// start until the place heard reaches `place`, then goes live from that very refresh:
// the window (on the web page, the canvas) shows it, the tune is heard on from where it
// is, the clock counts on from the refreshes already played. Call before the show starts.
void platformGoLiveAt(SongPlace place);

// ---------------------------------------------------------------------------------------
// The one way out: closes the window, the audio device and every capture sink, restores
// the console, then ends the process with `status`. A run that was ending well but could
// not write its standard output says so in one line and ends with 1.
[[noreturn]] void platformExit(int status);
// The same test of standard output for a program that prints and returns (help, version,
// a tool's verb): flushes it and gives 1, with that one line, where a well-ending run
// could not write it; else `status`.
int platformOutputStatus(int status);

// SIGINT, SIGTERM and SIGHUP. Live (the window, the set-up menu): the terminal is restored
// and the keys typed on it dropped, as on Esc, and the process ends at once with 128 plus
// the signal. Offline: the first only asks the run to end (it does at the next refresh or
// wait, through platformExit, its sinks told the run failed); a second ends the process
// at once, its temporary files removed and the helper process group it named ended.
// The signal that asked the run to end, 0 while none has.
int platformEndingSignal();
// The process group of a helper program (the video encoder) to end if the process must
// leave at once; 0 when there is none.
void platformWatchHelperGroup(int processGroup);
// "SIGINT", "SIGTERM", "SIGHUP", or "signal N".
std::string signalName(int signal);

// The show's fatal exit: `message` on the console, then platformExit(255).
[[noreturn]] void fatalExit(const std::string& message);
