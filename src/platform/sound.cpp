// The sound system: the calls the show makes, their failure rules and error messages, the
// loaded tunes, and the player that mixes a tune with libxmp and reports each row start,
// for the offline backend (inside waitRetrace) and for the live one (audio thread).
//
// The mixer settings are fixed (44.1 kHz, stereo, 16-bit, linear interpolation, no
// effects), so a tune renders to the same samples on every machine.
#include <xmp.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "platform/platform_internal.h"

using namespace machine;

// A loaded tune: its own player context, and its sync commands by pattern and row, in
// channel order.
struct SoundModule {
    std::string name;
    xmp_context context = nullptr;
    std::vector<uint32_t> firstSync;   // index into syncValues, per pattern * 256 + row, + end
    std::vector<uint8_t> syncValues;
};

namespace {

// ---------------------------------------------------------------------------------------
// Errors

enum SoundErrorCode : int {
    errUserExit = 0,          // reserved: the user left the configuration dialog
    errNone = 1,
    errNotInitialised,
    errFileNotFound = soundErrorFileNotFound,
    errBadModule,
    errPlayer,
    errInvalidHandle,
    errInvalidArgument,
    errForced,
    errorCodeCount
};
static_assert(errFileNotFound == errNotInitialised + 1, "the error texts are indexed by code");

constexpr const char* errorTexts[errorCodeCount] = {
    "Configuration dialog left by the user",
    "No error",
    "Sound system not initialised",
    "Module file not found",
    "Damaged or unsupported module file",
    "Module player failure",
    "Invalid play handle",
    "Invalid argument",
    "Failure forced by MODE13_FAIL",
};

int lastErrorCode = errNone;
std::string lastErrorText;

bool fail(int code, std::string text) {
    lastErrorCode = code;
    lastErrorText = std::move(text);
    return false;
}

// MODE13_FAIL=NAME makes the call of that name fail, so that every fatal path can be
// exercised; read at each call, so a test may set it at any moment.
bool forcedToFail(const char* call) {
    const char* name = std::getenv("MODE13_FAIL");
    if (!name || std::strcmp(name, call) != 0) return false;
    return !fail(errForced, std::string(call) + " failed (MODE13_FAIL=" + call + ")");
}

// ---------------------------------------------------------------------------------------
// Sound system state (show thread)

constexpr int patternSlots = 256 * 256;
constexpr int escKey = 27;
constexpr int mixerVolume = 100;
constexpr int stereoSeparation = 100;

bool initialised = false;
bool configuredSilent = false;
// False while nothing takes the tune's samples (an offline run with no audio sink). The
// player then runs at volume 0: its rows, ticks and syncs do not depend on any voice's
// volume, and libxmp skips the mixing of a silent voice (it still moves it along its
// sample), so the show sees the very same tune and only the sound is left out.
bool tuneHeard = true;
std::string configuredDevice;   // empty: the default device
bool countingRefreshes = false;
std::atomic<TimerCallback> onRefresh{nullptr};
std::atomic<MusicSyncCallback> onSync{nullptr};

// What is being heard: written by whoever fires the rows (show thread offline, clock
// thread live), read by soundGetPlayStatus. Each is one whole word.
std::atomic<uint32_t> heardPlace{0};
std::atomic<uint32_t> heardSync{0};
std::atomic<uint32_t> heardLoops{0};

// ---------------------------------------------------------------------------------------
// The player

struct Playback {
    SoundModule* module = nullptr;
    PlayHandle handle = 0;
    uint32_t generation = 0;
    bool loop = true;
    bool ended = false;
    std::vector<int16_t> tick;    // the samples of the last player tick ...
    size_t tickRead = 0;          // ... of which this many are handed out
    int64_t producedFrames = 0;   // frames of all ticks played so far
    int64_t deviceStart = -1;     // live: device frame of the tune's first frame
    int64_t askedAt = -1;         // live: device frame where the refresh it was asked in began
};

Playback* playing = nullptr;
PlayHandle lastHandle = 0;
uint32_t lastGeneration = 0;

// The live mixer takes the playback from here; the show thread hands it over and takes
// it back without a lock: it clears the pointer, then waits until no mix is running.
std::atomic<Playback*> livePlayback{nullptr};
std::atomic<int> mixerBusy{0};

void fillRowStart(const Playback& playback, const xmp_frame_info& info, RowStart& row) {
    row.frame = playback.producedFrames;
    row.where = packPlace(uint32_t(info.pos), uint32_t(info.pattern), uint32_t(info.row));
    row.loopCount = uint32_t(info.loop_count);
    row.generation = playback.generation;
    row.syncCount = 0;
    const SoundModule& module = *playback.module;
    const size_t slot = size_t(info.pattern & 0xFF) * 256 + size_t(info.row & 0xFF);
    for (uint32_t i = module.firstSync[slot]; i < module.firstSync[slot + 1]; ++i)
        if (row.syncCount < maxSyncsPerRow) row.syncValues[row.syncCount++] = module.syncValues[i];
}

// Plays one player tick; a row's first tick (frame 0) is a row start, reported before
// its samples. Past the end of a tune that does not loop, only silence follows.
template <class OnRow>
void playTick(Playback& playback, OnRow&& onRow) {
    xmp_context context = playback.module->context;
    if (xmp_play_frame(context) != 0) {
        playback.ended = true;
        return;
    }
    xmp_frame_info info{};
    xmp_get_frame_info(context, &info);
    if (!playback.loop && info.loop_count > 0) {
        playback.ended = true;
        return;
    }
    if (info.frame == 0) {
        RowStart row;
        fillRowStart(playback, info, row);
        onRow(row);
    }
    const int16_t* samples = static_cast<const int16_t*>(info.buffer);
    const size_t count = size_t(std::max(info.buffer_size, 0)) / sizeof(int16_t);
    playback.tick.assign(samples, samples + count);
    playback.tickRead = 0;
    playback.producedFrames += int64_t(count / soundChannels);
}

template <class OnRow>
void mixTune(Playback& playback, int16_t* out, int frames, OnRow&& onRow) {
    size_t wanted = size_t(frames) * soundChannels;
    while (wanted > 0) {
        if (playback.tickRead == playback.tick.size()) {
            if (!playback.ended) playTick(playback, onRow);
            if (playback.ended) {
                std::fill(out, out + wanted, int16_t(0));
                return;
            }
            continue;
        }
        const size_t n = std::min(wanted, playback.tick.size() - playback.tickRead);
        std::copy_n(playback.tick.data() + playback.tickRead, n, out);
        playback.tickRead += n;
        out += n;
        wanted -= n;
    }
}

// The frames of the tune mixed so far: every tick played, less what is left of the last.
int64_t handedFrames(const Playback& playback) {
    return playback.producedFrames - int64_t(playback.tick.size() - playback.tickRead) / soundChannels;
}

void stopPlayback() {
    if (!playing) return;
    livePlayback.store(nullptr, std::memory_order_seq_cst);
    while (mixerBusy.load(std::memory_order_seq_cst) != 0) std::this_thread::yield();
    setLiveGeneration(++lastGeneration);   // rows still queued are never heard
    onSync.store(nullptr);
    xmp_end_player(playing->module->context);
    delete playing;
    playing = nullptr;
}

bool validHandle(PlayHandle handle) {
    if (playing && handle != 0 && playing->handle == handle) return true;
    return fail(errInvalidHandle, errorTexts[errInvalidHandle]);
}

void buildSyncTable(SoundModule& module, const std::vector<SyncCommand>& syncs) {
    std::vector<uint32_t> counts(patternSlots, 0);
    for (const SyncCommand& s : syncs) ++counts[size_t(s.pattern) * 256 + s.row];
    module.firstSync.assign(patternSlots + 1, 0);
    for (int slot = 0; slot < patternSlots; ++slot)
        module.firstSync[size_t(slot) + 1] = module.firstSync[size_t(slot)] + counts[size_t(slot)];
    module.syncValues.assign(syncs.size(), 0);
    std::vector<uint32_t> next(module.firstSync.begin(), module.firstSync.end() - 1);
    for (const SyncCommand& s : syncs)   // already in channel order within a row
        module.syncValues[next[size_t(s.pattern) * 256 + s.row]++] = s.value;
}

// Offline: the rows that started within the refresh just rendered, fired after it.
std::vector<RowStart> offlineRows;

}  // namespace

// ---------------------------------------------------------------------------------------
// The machine's side

namespace machine {

bool refreshesCounted() { return countingRefreshes; }
TimerCallback timerCallback() { return onRefresh.load(std::memory_order_acquire); }

void rowHeard(const RowStart& row) {
    heardPlace.store(row.where, std::memory_order_relaxed);
    heardLoops.store(row.loopCount, std::memory_order_relaxed);
    const MusicSyncCallback callback = onSync.load(std::memory_order_acquire);
    for (int i = 0; i < row.syncCount; ++i) {
        heardSync.store(row.syncValues[i], std::memory_order_relaxed);
        if (callback) callback(row.syncValues[i], placePosition(row.where), placeRow(row.where));
    }
}

void setTuneHeard(bool heard) {
    tuneHeard = heard;
    if (playing) xmp_set_player(playing->module->context, XMP_PLAYER_VOLUME, heard ? mixerVolume : 0);
}

void renderOfflineAudio(int16_t* samples) {
    offlineRows.clear();
    if (!playing) {
        std::fill(samples, samples + samplesPerRefresh * soundChannels, int16_t(0));
        return;
    }
    mixTune(*playing, samples, samplesPerRefresh, [](const RowStart& row) { offlineRows.push_back(row); });
}

SongPlace heardSongPlace() {
    const uint32_t place = heardPlace.load(std::memory_order_relaxed);
    return SongPlace{placePosition(place), placeRow(place)};
}

uint32_t heardLoopCount() { return heardLoops.load(std::memory_order_relaxed); }

void fireOfflineSyncs() {
    // A sync callback may stop the tune or end the process; work on a copy.
    const std::vector<RowStart> rows = offlineRows;
    offlineRows.clear();
    for (const RowStart& row : rows) rowHeard(row);
}

namespace {

constexpr int unheardChunkFrames = 1024;

// The tune's row starts, reported at its own frames, queued at the device's.
auto queuedFrom(int64_t deviceStart) {
    return [deviceStart](RowStart row) {
        row.frame += deviceStart;
        queueRowStart(row);
    };
}

// Where on the device the tune's first frame lies. A tune asked for in this run starts
// with the refresh it was asked in, as offline, though the device has played or queued
// some of that refresh already: that part of the tune is mixed unheard, its rows still
// heard with the refresh. A tune that played before on virtual time (going live part way)
// goes on from here: what it has handed out lies before this frame.
void startOnDevice(Playback& playback, int64_t deviceFrame) {
    const int64_t handed = handedFrames(playback);
    if (handed > 0 || playback.askedAt < 0 || playback.askedAt >= deviceFrame) {
        playback.deviceStart = deviceFrame - handed;
        return;
    }
    playback.deviceStart = playback.askedAt;
    int16_t unheard[unheardChunkFrames * soundChannels];
    for (int64_t left = deviceFrame - playback.deviceStart; left > 0;) {
        const int frames = int(std::min<int64_t>(left, unheardChunkFrames));
        mixTune(playback, unheard, frames, queuedFrom(playback.deviceStart));
        left -= frames;
    }
}

}  // namespace

void mixLive(int16_t* samples, int frames, int64_t deviceFrame) {
    mixerBusy.store(1, std::memory_order_seq_cst);
    Playback* playback = livePlayback.load(std::memory_order_seq_cst);
    if (!playback) {
        std::fill(samples, samples + size_t(frames) * soundChannels, int16_t(0));
    } else {
        if (playback->deviceStart < 0) startOnDevice(*playback, deviceFrame);
        mixTune(*playback, samples, frames, queuedFrom(playback->deviceStart));
    }
    mixerBusy.store(0, std::memory_order_seq_cst);
}

void closeSound() {
    stopPlayback();
    currentBackend().stopAudio();
    initialised = false;
}

}  // namespace machine

// ---------------------------------------------------------------------------------------
// The calls of the show

bool soundStartup() {
    if (forcedToFail("startup")) return false;
    return true;
}

bool soundConfig() {
    if (forcedToFail("config")) return false;
    configuredSilent = false;
    configuredDevice.clear();
    const char* setup = std::getenv("MODE13_SETUP");
    if (!currentBackend().asksForSetup || !setup || std::strcmp(setup, "1") != 0) return true;

    // The menu: the default device, those SDL lists (as many as single keys can pick),
    // and no sound at all.
    constexpr size_t maxListed = 7;
    std::vector<std::string> devices = listAudioDevices();
    if (devices.size() > maxListed) devices.resize(maxListed);
    std::string menu = "Sound setup\n  1  default output\n";
    for (size_t i = 0; i < devices.size(); ++i)
        menu += "  " + std::to_string(i + 2) + "  " + devices[i] + "\n";
    const int silentChoice = int(devices.size()) + 2;
    menu += "  " + std::to_string(silentChoice) + "  no sound\n  Esc  quit\nChoice: ";
    consoleWrite(menu);
    for (;;) {
        const int key = consoleReadKey();
        if (key == escKey) {
            consoleWrite("\n");
            return fail(errUserExit, errorTexts[errUserExit]);
        }
        const int choice = key - '0';
        if (choice < 1 || choice > silentChoice) continue;
        consoleWrite(std::to_string(choice) + "\n");
        if (choice == silentChoice) configuredSilent = true;
        else if (choice > 1) configuredDevice = devices[size_t(choice - 2)];
        return true;
    }
}

// The refresh of the machine's own display: always 70 Hz.
int soundMeasureRefreshRate() { return nominalRefreshRate; }

bool soundInit() {
    if (forcedToFail("init")) return false;
    if (initialised) return true;
    currentBackend().startAudio(configuredDevice, configuredSilent);
    initialised = true;
    return true;
}

namespace {

SoundModule* readModule(const char* fileName) {
    if (!fileName) {
        fail(errInvalidArgument, errorTexts[errInvalidArgument]);
        return nullptr;
    }
    const std::string name = fileName;
    std::vector<uint8_t> bytes;
    switch (readDataFile(name, bytes)) {
    case DataFileRead::ok: break;
    case DataFileRead::missing: fail(errFileNotFound, name + ": not found"); return nullptr;
    case DataFileRead::tooLarge: fail(errBadModule, name + ": larger than any tune"); return nullptr;
    }
    XmLayout layout;
    std::vector<SyncCommand> syncs;
    const std::string problem = stripXmSyncs(bytes, layout, syncs);
    if (!problem.empty()) {
        fail(errBadModule, name + ": " + problem);
        return nullptr;
    }
    auto* module = new SoundModule;
    module->name = name;
    module->context = xmp_create_context();
    if (!module->context ||
        xmp_load_module_from_memory(module->context, bytes.data(), long(bytes.size())) != 0) {
        if (module->context) xmp_free_context(module->context);
        delete module;
        fail(errBadModule, name + ": the player cannot read it");
        return nullptr;
    }
    buildSyncTable(*module, syncs);
    return module;
}

void releaseModule(SoundModule* module) {
    xmp_release_module(module->context);
    xmp_free_context(module->context);
    delete module;
}

}  // namespace

SoundModule* soundLoadModule(const char* fileName) {
    if (forcedToFail("loadModule")) return nullptr;
    return readModule(fileName);
}

bool soundCheckModule(const char* fileName) {
    SoundModule* module = readModule(fileName);
    if (!module) return false;
    releaseModule(module);
    return true;
}

bool soundSetTimerCallbacks(int rate, bool displaySync, TimerCallback preRetrace,
                            TimerCallback refresh, TimerCallback inRetrace) {
    (void)displaySync;   // the machine's refresh is the clock itself
    if (forcedToFail("setTimer")) return false;
    if (!initialised) return fail(errNotInitialised, errorTexts[errNotInitialised]);
    if (rate <= 0 || preRetrace || inRetrace)
        return fail(errInvalidArgument, "only the once-per-refresh timer is supported");
    onRefresh.store(refresh, std::memory_order_release);
    countingRefreshes = true;
    return true;
}

PlayHandle soundPlayModule(SoundModule* module, bool loop) {
    if (forcedToFail("play")) return 0;
    if (!initialised) {
        fail(errNotInitialised, errorTexts[errNotInitialised]);
        return 0;
    }
    if (!module) {
        fail(errInvalidArgument, errorTexts[errInvalidArgument]);
        return 0;
    }
    stopPlayback();
    if (xmp_start_player(module->context, sampleRate, 0) != 0) {
        fail(errPlayer, module->name + ": the player cannot start it");
        return 0;
    }
    xmp_set_player(module->context, XMP_PLAYER_INTERP, XMP_INTERP_LINEAR);
    xmp_set_player(module->context, XMP_PLAYER_DSP, 0);
    xmp_set_player(module->context, XMP_PLAYER_MIX, stereoSeparation);
    xmp_set_player(module->context, XMP_PLAYER_VOLUME, tuneHeard ? mixerVolume : 0);

    auto* playback = new Playback;
    playback->module = module;
    if (++lastHandle == 0) ++lastHandle;   // 0 means failure
    playback->handle = lastHandle;
    playback->generation = ++lastGeneration;
    playback->loop = loop;
    playback->askedAt = liveRefreshStartFrame();
    heardPlace.store(0);
    heardSync.store(0);
    heardLoops.store(0);
    playing = playback;
    // Offline nothing mixes from here: the handover is simply never taken.
    setLiveGeneration(playback->generation);
    livePlayback.store(playback, std::memory_order_seq_cst);
    return playback->handle;
}

bool soundSetMusicSyncCallback(PlayHandle handle, MusicSyncCallback callback) {
    if (forcedToFail("setSync")) return false;
    if (!validHandle(handle)) return false;
    onSync.store(callback, std::memory_order_release);
    return true;
}

bool soundGetPlayStatus(PlayHandle handle, PlayStatus* status) {
    platformPollInput();
    if (forcedToFail("playStatus")) return false;
    if (!validHandle(handle)) return false;
    if (!status) return fail(errInvalidArgument, errorTexts[errInvalidArgument]);
    const uint32_t place = heardPlace.load(std::memory_order_relaxed);
    status->position = placePosition(place);
    status->pattern = placePattern(place);
    status->row = placeRow(place);
    status->syncInfo = heardSync.load(std::memory_order_relaxed);
    status->songLoopCount = heardLoops.load(std::memory_order_relaxed);
    return true;
}

bool soundStopModule(PlayHandle handle) {
    if (forcedToFail("stop")) return false;
    if (!validHandle(handle)) return false;
    stopPlayback();
    return true;
}

bool soundFreeModule(SoundModule* module) {
    if (forcedToFail("freeModule")) return false;
    if (!module) return fail(errInvalidArgument, errorTexts[errInvalidArgument]);
    if (playing && playing->module == module) stopPlayback();
    releaseModule(module);
    return true;
}

bool soundRemoveTimerCallbacks() {
    if (forcedToFail("removeTimer")) return false;
    onRefresh.store(nullptr, std::memory_order_release);
    return true;
}

bool soundClose() {
    if (forcedToFail("close")) return false;
    closeSound();
    return true;
}

int soundLastError() { return lastErrorCode; }

const char* soundErrorMessage(int code) {
    if (code == lastErrorCode && !lastErrorText.empty()) return lastErrorText.c_str();
    if (code >= 0 && code < errorCodeCount) return errorTexts[code];
    return "Unknown error";
}
