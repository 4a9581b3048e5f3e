// The platform machine on its offline backend (virtual time: each waitRetrace is one
// refresh), its XM reader, and one smoke run of the live backend on SDL's dummy drivers.
//
// Most cases share one process and one offline machine, as the show does; those that end
// the process (Esc, platformExit, the live window) run this same binary again as a child
// (the PlatformChild.Run case, idle unless MODE13_PLATFORM_CHILD names a role).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <SDL.h>
#include <png.h>
#include <poll.h>
#include <pty.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include "capture/capture.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "writers/xm.h"

namespace {

constexpr int framesPerRefresh = samplesPerRefresh;
constexpr int ticksPerRow = 3;
constexpr int framesPerTick = 882;                       // 44100 Hz * 2.5 / 125 BPM
constexpr int framesPerRow = ticksPerRow * framesPerTick;
constexpr size_t wavHeaderBytes = 44;

// ---------------------------------------------------------------------------------------
// Fixtures: tiny tunes of two channels and one looped square-wave instrument.

XmInstrument squareInstrument() {
    XmSample sample;
    sample.name = "square";
    for (int i = 0; i < 256; ++i) sample.data.push_back(int16_t((i / 16) % 2 ? 8000 : -8000));
    sample.loopStart = 0;
    sample.loopLength = 256;
    XmInstrument instrument;
    instrument.name = "square";
    instrument.samples.push_back(sample);
    return instrument;
}

XmModule baseModule(int channels = 2) {
    XmModule module;
    module.name = "fixture";
    module.channels = channels;
    module.defaultSpeed = ticksPerRow;
    module.defaultBpm = 125;
    module.instruments.push_back(squareInstrument());
    return module;
}

XmCell& cell(XmModule& module, int pattern, int row, int channel) {
    return cellAt(module.patterns[size_t(pattern)], module.channels, row, channel);
}

void sync(XmModule& module, int pattern, int row, int channel, uint8_t value) {
    XmCell& c = cell(module, pattern, row, channel);
    c.effect = xmEffectSync;
    c.param = value;
}

void effect(XmModule& module, int pattern, int row, int channel, uint8_t type, uint8_t param) {
    XmCell& c = cell(module, pattern, row, channel);
    c.effect = type;
    c.param = param;
}

// Syncs on rows reached through a pattern break, a position jump and a pattern loop, and
// on rows that those skip:
//   position 0, pattern 0: row 0 syncs 1 (channel 0) and 3 (channel 1); row 2 breaks to
//                          row 4 of the next pattern and syncs 2; row 3 is skipped
//   position 1, pattern 1: rows 0..3 skipped (sync on row 1); row 4 syncs 4; row 5 jumps
//                          to position 3; row 6 skipped
//   position 2, pattern 2: never played (sync on row 0)
//   position 3, pattern 3: rows 1..2 looped three times, syncs 0x13 and 0x14; row 3 0x10
XmModule pathModule() {
    XmModule module = baseModule();
    module.orders = {0, 1, 2, 3};
    module.patterns = {emptyPattern(8, 2), emptyPattern(8, 2), emptyPattern(4, 2), emptyPattern(6, 2)};
    cell(module, 0, 0, 0).note = 49;
    cell(module, 0, 0, 0).instrument = 1;
    sync(module, 0, 0, 1, 0x03);
    sync(module, 0, 0, 0, 0x01);
    effect(module, 0, 2, 0, xmEffectPatternBreak, 0x04);
    sync(module, 0, 2, 1, 0x02);
    sync(module, 0, 3, 0, 0x21);
    sync(module, 1, 1, 0, 0x22);
    sync(module, 1, 4, 0, 0x04);
    effect(module, 1, 5, 0, xmEffectPositionJump, 3);
    sync(module, 1, 6, 0, 0x23);
    sync(module, 2, 0, 0, 0x24);
    effect(module, 3, 1, 0, xmEffectExtended, 0x60);
    sync(module, 3, 1, 1, 0x13);
    effect(module, 3, 2, 0, xmEffectExtended, 0x62);
    sync(module, 3, 2, 1, 0x14);
    sync(module, 3, 3, 1, 0x10);
    return module;
}

// Notes that sound on the very cells that carry syncs, in both cell forms the writer
// uses: packed (note, instrument, effect, parameter) and unpacked (all five fields).
XmModule notesModule(bool withSyncs) {
    XmModule module = baseModule();
    module.orders = {0, 0};
    module.patterns = {emptyPattern(8, 2)};
    for (int row = 0; row < 8; row += 2) {
        for (int channel = 0; channel < 2; ++channel) {
            XmCell& c = cell(module, 0, row, channel);
            c.note = uint8_t(40 + row + 7 * channel);
            c.instrument = 1;
            if (channel == 1) c.volume = 0x40;    // all five fields: the unpacked form
            if (withSyncs) {
                c.effect = xmEffectSync;
                c.param = uint8_t(0x37 + row);     // as an arpeggio it would be heard
            }
        }
    }
    return module;
}

std::string dataDir() {
    static const std::string dir = makeTempDir("platform");
    return dir;
}

void writeTune(const std::string& name, const std::vector<uint8_t>& bytes) {
    writeFileBytes(dataDir() + "/" + name, bytes);
}

// ---------------------------------------------------------------------------------------
// One offline machine for the in-process cases.

std::atomic<int32_t> timerCount{0};
void countRefresh() { timerCount.fetch_add(1); }

struct SyncSeen {
    uint32_t value, position, row;
    int32_t refresh;   // timer callbacks since playback started
    bool operator==(const SyncSeen&) const = default;
};
void PrintTo(const SyncSeen& s, std::ostream* os) {
    *os << "sync 0x" << std::hex << s.value << std::dec << " at " << s.position << ":" << s.row
        << " in refresh " << s.refresh;
}
std::vector<SyncSeen> syncsSeen;
int32_t playStartCount = 0;
void recordSync(uint32_t value, uint32_t position, uint32_t row) {
    syncsSeen.push_back({value, position, row, timerCount.load() - playStartCount});
}

class OfflineMachine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        setenv("MODE13_DATA", dataDir().c_str(), 1);
        platformUseOffline(OfflineSettings{});
        ASSERT_TRUE(soundInit());
        ASSERT_TRUE(soundSetTimerCallbacks(nominalRefreshRate, true, nullptr, countRefresh, nullptr));
    }
};

// Plays `name` from the start for `refreshes` refreshes, recording its syncs.
void playFor(const std::string& name, int refreshes) {
    SoundModule* module = soundLoadModule(name.c_str());
    ASSERT_NE(module, nullptr) << soundErrorMessage(soundLastError());
    const PlayHandle handle = soundPlayModule(module, true);
    ASSERT_NE(handle, 0u);
    ASSERT_TRUE(soundSetMusicSyncCallback(handle, recordSync));
    syncsSeen.clear();
    playStartCount = timerCount.load();
    for (int i = 0; i < refreshes; ++i) waitRetrace();
    ASSERT_TRUE(soundStopModule(handle));
    ASSERT_TRUE(soundFreeModule(module));
}

std::vector<uint8_t> renderWav(const std::string& tune, const std::string& wavPath, int refreshes) {
    platformUseOffline(OfflineSettings{}, {wavSink(wavPath)});
    playFor(tune, refreshes);
    platformUseOffline(OfflineSettings{});   // completes the WAV
    return readFileBytes(wavPath);
}

// ---------------------------------------------------------------------------------------
// Sync commands

TEST_F(OfflineMachine, SyncsFireWhereThePlayerGoesAtTheRefreshTheRowStarts) {
    writeTune("path.xm", writeXm(pathModule()));
    // Rows played in order: 0:0 0:1 0:2 | 1:4 1:5 | 3:0 3:1 3:2 3:1 3:2 3:1 3:2 3:3 ...
    // the k-th row played starts at frame k * 2646, in refresh k * 2646 / 630.
    auto at = [](int k) { return int32_t(k * framesPerRow / framesPerRefresh); };
    const std::vector<SyncSeen> expected = {
        {0x01, 0, 0, at(0)},  {0x03, 0, 0, at(0)},  {0x02, 0, 2, at(2)},  {0x04, 1, 4, at(3)},
        {0x13, 3, 1, at(6)},  {0x14, 3, 2, at(7)},  {0x13, 3, 1, at(8)},  {0x14, 3, 2, at(9)},
        {0x13, 3, 1, at(10)}, {0x14, 3, 2, at(11)}, {0x10, 3, 3, at(12)},
    };
    ASSERT_EQ(at(10), 42) << "row 10 starts exactly on a refresh boundary";
    playFor("path.xm", at(14));   // up to the end of position 3, before the song restarts
    EXPECT_EQ(syncsSeen, expected);
}

TEST_F(OfflineMachine, PlayStatusGivesTheRowHeardAndCountsRestarts) {
    XmModule module = baseModule();
    module.orders = {0, 1};
    module.restartPosition = 1;
    module.patterns = {emptyPattern(4, 2), emptyPattern(2, 2)};
    sync(module, 1, 1, 0, 0x07);
    writeTune("status.xm", writeXm(module));
    SoundModule* tune = soundLoadModule("status.xm");
    ASSERT_NE(tune, nullptr) << soundErrorMessage(soundLastError());
    const PlayHandle handle = soundPlayModule(tune, true);
    PlayStatus status;
    ASSERT_TRUE(soundGetPlayStatus(handle, &status));
    EXPECT_EQ(status.position, 0u);
    EXPECT_EQ(status.row, 0u);

    // Row 5 of the song (position 1, row 1) starts at frame 5 * 2646 = 13230, refresh 21.
    for (int i = 0; i < 21; ++i) waitRetrace();
    ASSERT_TRUE(soundGetPlayStatus(handle, &status));
    EXPECT_EQ(status.position, 1u);
    EXPECT_EQ(status.row, 0u) << "row 1 starts in the next refresh";
    waitRetrace();
    ASSERT_TRUE(soundGetPlayStatus(handle, &status));
    EXPECT_EQ(status.position, 1u);
    EXPECT_EQ(status.pattern, 1u);
    EXPECT_EQ(status.row, 1u);
    EXPECT_EQ(status.syncInfo, 0x07u);
    EXPECT_EQ(status.songLoopCount, 0u);

    // The song restarts at position 1: rows 6 and 7 are position 1 again.
    for (int i = 0; i < 8; ++i) waitRetrace();
    ASSERT_TRUE(soundGetPlayStatus(handle, &status));
    EXPECT_EQ(status.position, 1u);
    EXPECT_EQ(status.songLoopCount, 1u);
    EXPECT_TRUE(soundStopModule(handle));
    EXPECT_FALSE(soundGetPlayStatus(handle, &status)) << "a stopped handle is no longer valid";
    EXPECT_TRUE(soundFreeModule(tune));
}

TEST_F(OfflineMachine, SyncCommandsAreNotHeard) {
    writeTune("notes-syncs.xm", writeXm(notesModule(true)));
    writeTune("notes-plain.xm", writeXm(notesModule(false)));
    const std::vector<uint8_t> withSyncs = renderWav("notes-syncs.xm", dataDir() + "/syncs.wav", 60);
    const std::vector<uint8_t> plain = renderWav("notes-plain.xm", dataDir() + "/plain.wav", 60);
    ASSERT_EQ(withSyncs.size(), wavHeaderBytes + 60 * framesPerRefresh * 4);
    size_t loud = 0;
    for (size_t i = wavHeaderBytes; i < plain.size(); i += 2) loud += plain[i + 1] != 0 && plain[i + 1] != 0xFF;
    ASSERT_GT(loud, plain.size() / 8) << "the fixture must be audible";
    EXPECT_TRUE(withSyncs == plain);
}

// ---------------------------------------------------------------------------------------
// Damaged files

std::vector<uint8_t> goodTune() { return writeXm(pathModule()); }

void putU16(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    b[at] = uint8_t(v);
    b[at + 1] = uint8_t(v >> 8);
}
void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    putU16(b, at, v & 0xFFFF);
    putU16(b, at + 2, v >> 16);
}

// Offsets in the fixture: the song header ends at 336, where pattern 0 begins.
constexpr size_t pattern0 = 336;
size_t patternStart(const std::vector<uint8_t>& b, int index) {
    size_t at = pattern0;
    for (int i = 0; i < index; ++i) at += 9 + (b[at + 7] | b[at + 8] << 8);
    return at;
}
size_t instrumentStart(const std::vector<uint8_t>& b) { return patternStart(b, 4); }

struct DamageCase {
    const char* why;
    std::function<void(std::vector<uint8_t>&)> damage;
    const char* message;
};

TEST_F(OfflineMachine, DamagedModulesFailWithTheProblemNamed) {
    const DamageCase cases[] = {
        {"empty file", [](auto& b) { b.clear(); }, "bad.xm: not an XM module"},
        {"cut inside the song header", [](auto& b) { b.resize(50); }, "bad.xm: not an XM module"},
        {"another format", [](auto& b) { b[9] = 'X'; }, "bad.xm: not an XM module"},
        {"older layout", [](auto& b) { putU16(b, 58, 0x0103); }, "bad.xm: XM version 1.03 is not supported"},
        {"header size past the end", [](auto& b) { putU32(b, 60, 0x7FFFFFF0); },
         "bad.xm: the song header runs past the end of the file"},
        {"no orders", [](auto& b) { putU16(b, 64, 0); }, "bad.xm: an order list of 0 entries (1 to 256 allowed)"},
        {"33 channels", [](auto& b) { putU16(b, 68, 33); }, "bad.xm: 33 channels (1 to 32 allowed)"},
        {"0 channels", [](auto& b) { putU16(b, 68, 0); }, "bad.xm: 0 channels (1 to 32 allowed)"},
        {"257 patterns", [](auto& b) { putU16(b, 70, 257); }, "bad.xm: 257 patterns (at most 256 allowed)"},
        {"129 instruments", [](auto& b) { putU16(b, 72, 129); }, "bad.xm: 129 instruments (at most 128 allowed)"},
        {"pattern of 0 rows", [](auto& b) { putU16(b, patternStart(b, 2) + 5, 0); },
         "bad.xm: pattern 2 has 0 rows (1 to 256 allowed)"},
        {"pattern of 257 rows", [](auto& b) { putU16(b, patternStart(b, 2) + 5, 257); },
         "bad.xm: pattern 2 has 257 rows (1 to 256 allowed)"},
        {"packed data past the end", [](auto& b) { putU16(b, patternStart(b, 3) + 7, 0xFFFF); },
         "bad.xm: pattern 3 runs past the end of the file"},
        {"cut inside a pattern", [](auto& b) { b.resize(patternStart(b, 3) + 12); },
         "bad.xm: pattern 3 runs past the end of the file"},
        {"cut inside a pattern header", [](auto& b) { b.resize(patternStart(b, 1) + 2); },
         "bad.xm: pattern 1 runs past the end of the file"},
        {"short pattern header", [](auto& b) { putU32(b, patternStart(b, 1), 4); },
         "bad.xm: pattern 1 has a damaged header"},
        // Pattern 0 opens with a note, instrument and sync: a cell of five bytes.
        {"cell cut by the packed size", [](auto& b) { putU16(b, pattern0 + 7, 3); },
         "bad.xm: pattern 0 has a cell cut off by the end of its data"},
        {"cut inside the instrument", [](auto& b) { b.resize(instrumentStart(b) + 100); },
         "bad.xm: instrument 1 runs past the end of the file"},
        {"17 samples", [](auto& b) { putU16(b, instrumentStart(b) + 27, 17); },
         "bad.xm: instrument 1 has 17 samples (at most 16 allowed)"},
        {"short instrument header", [](auto& b) { putU32(b, instrumentStart(b), 40); },
         "bad.xm: instrument 1 has a damaged header"},
        {"cut inside the sample data", [](auto& b) { b.resize(b.size() - 1); },
         "bad.xm: sample 0 of instrument 1 runs past the end of the file"},
        {"sample longer than the file", [](auto& b) { putU32(b, instrumentStart(b) + 263, 0xFFFFFFFF); },
         "bad.xm: sample 0 of instrument 1 runs past the end of the file"},
    };
    for (const DamageCase& c : cases) {
        std::vector<uint8_t> bytes = goodTune();
        c.damage(bytes);
        writeTune("bad.xm", bytes);
        EXPECT_EQ(soundLoadModule("bad.xm"), nullptr) << c.why;
        EXPECT_STREQ(soundErrorMessage(soundLastError()), c.message) << c.why;
    }
    EXPECT_EQ(soundLoadModule("missing.xm"), nullptr);
    EXPECT_STREQ(soundErrorMessage(soundLastError()), "missing.xm: not found");

    // The undamaged fixture loads: the table above damages a sound file.
    writeTune("good.xm", goodTune());
    SoundModule* good = soundLoadModule("good.xm");
    EXPECT_NE(good, nullptr) << soundErrorMessage(soundLastError());
    if (good) soundFreeModule(good);
}

TEST_F(OfflineMachine, EveryCutOfAModuleFailsCleanly) {
    const std::vector<uint8_t> whole = goodTune();
    for (size_t length = 0; length < whole.size(); length += 7) {
        writeTune("cut.xm", std::vector<uint8_t>(whole.begin(), whole.begin() + long(length)));
        ASSERT_EQ(soundLoadModule("cut.xm"), nullptr) << "cut at " << length;
        EXPECT_EQ(std::strncmp(soundErrorMessage(soundLastError()), "cut.xm: ", 8), 0);
    }
}

// ---------------------------------------------------------------------------------------
// Forced failures

TEST_F(OfflineMachine, Mode13FailMakesTheNamedCallFail) {
    writeTune("fail.xm", goodTune());
    SoundModule* tune = soundLoadModule("fail.xm");
    ASSERT_NE(tune, nullptr);
    const PlayHandle handle = soundPlayModule(tune, true);
    ASSERT_NE(handle, 0u);
    PlayStatus status;
    const std::pair<const char*, std::function<bool()>> calls[] = {
        {"startup", [] { return soundStartup(); }},
        {"config", [] { return soundConfig(); }},
        {"init", [] { return soundInit(); }},
        {"loadModule", [] { return soundLoadModule("fail.xm") != nullptr; }},
        {"setTimer", [] { return soundSetTimerCallbacks(nominalRefreshRate, true, nullptr, countRefresh, nullptr); }},
        {"play", [&] { return soundPlayModule(tune, true) != 0; }},
        {"setSync", [&] { return soundSetMusicSyncCallback(handle, recordSync); }},
        {"playStatus", [&] { return soundGetPlayStatus(handle, &status); }},
        {"stop", [&] { return soundStopModule(handle); }},
        {"freeModule", [&] { return soundFreeModule(tune); }},
        {"removeTimer", [] { return soundRemoveTimerCallbacks(); }},
        {"close", [] { return soundClose(); }},
    };
    for (const auto& [name, call] : calls) {
        setenv("MODE13_FAIL", name, 1);
        EXPECT_FALSE(call()) << name;
        const std::string message = soundErrorMessage(soundLastError());
        EXPECT_NE(soundLastError(), 0) << name << ": code 0 means the user left the dialog";
        EXPECT_NE(message.find(name), std::string::npos) << message;
    }
    // The whole name must match: "play" is not "playStatus".
    setenv("MODE13_FAIL", "play", 1);
    EXPECT_TRUE(soundGetPlayStatus(handle, &status));
    unsetenv("MODE13_FAIL");
    // Nothing was torn down by the forced failures: the tune still plays.
    EXPECT_TRUE(soundGetPlayStatus(handle, &status));
    EXPECT_TRUE(soundStopModule(handle));
    EXPECT_TRUE(soundFreeModule(tune));
}

// ---------------------------------------------------------------------------------------
// The refresh

// A sink of the test's own: what the offline backend hands it, kept.
struct Seen {
    int32_t tick = -1;
    SongPlace place;
    std::vector<uint8_t> screen, colours;
};
struct SinkLog {
    std::vector<Seen> refreshes;
    std::vector<int16_t> samples;
    int samplesCalls = 0;
    std::vector<bool> finishes;   // ranWell of each finish
};

CaptureSink loggingSink(const std::shared_ptr<SinkLog>& log) {
    CaptureSink sink;
    sink.refresh = [log](const ShownRefresh& shown, std::string&) {
        log->refreshes.push_back({shown.tick, shown.place, {shown.screen, shown.screen + screenBytes},
                                  {shown.colourTable, shown.colourTable + colourTableBytes}});
        return true;
    };
    sink.samples = [log](const int16_t* samples, std::string&) {
        log->samples.insert(log->samples.end(), samples, samples + samplesPerRefresh * soundChannels);
        ++log->samplesCalls;
        return true;
    };
    sink.finish = [log](bool ranWell, std::string&) {
        log->finishes.push_back(ranWell);
        return true;
    };
    return sink;
}

TEST_F(OfflineMachine, EachWaitEndsOneRefreshAndHandsOverItsScreen) {
    const auto log = std::make_shared<SinkLog>();
    platformUseOffline(OfflineSettings{}, {loggingSink(log)});
    const int32_t before = timerCount.load();
    displayMemory[0] = 7;
    setDacEntry(7, 10, 20, 30);
    waitRetrace();
    EXPECT_EQ(timerCount.load(), before + 1);
    displayMemory[0] = 9;
    displayMemory[screenBytes - 1] = 5;
    setDacEntry(7, 1, 2, 3);
    waitRetrace();
    EXPECT_EQ(timerCount.load(), before + 2);
    platformUseOffline(OfflineSettings{});
    const std::vector<Seen>& seen = log->refreshes;

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].tick, seen[0].tick + 1);
    EXPECT_EQ(seen[0].screen[0], 7);
    EXPECT_EQ(seen[0].screen[screenBytes - 1], 0);
    EXPECT_EQ(std::vector<uint8_t>(seen[0].colours.begin() + 21, seen[0].colours.begin() + 24),
              (std::vector<uint8_t>{10, 20, 30}));
    EXPECT_EQ(seen[1].screen[0], 9);
    EXPECT_EQ(seen[1].screen[screenBytes - 1], 5);
    EXPECT_EQ(std::vector<uint8_t>(seen[1].colours.begin() + 21, seen[1].colours.begin() + 24),
              (std::vector<uint8_t>{1, 2, 3}));
}

// A sink of its own, the only one: every refresh with its sound (the very samples a WAV
// sink writes for the same playing), and one finish when the run is over.
TEST_F(OfflineMachine, ASinkAloneSeesEveryRefreshAndItsSamplesAndIsFinishedOnce) {
    constexpr int refreshes = 30;
    writeTune("notes-sink.xm", writeXm(notesModule(false)));
    const auto log = std::make_shared<SinkLog>();
    platformUseOffline(OfflineSettings{}, {loggingSink(log)});
    playFor("notes-sink.xm", refreshes);
    EXPECT_TRUE(log->finishes.empty());
    platformUseOffline(OfflineSettings{});
    platformUseOffline(OfflineSettings{});   // nothing is finished twice

    ASSERT_EQ(log->refreshes.size(), size_t(refreshes));
    for (int i = 1; i < refreshes; ++i) EXPECT_EQ(log->refreshes[size_t(i)].tick, log->refreshes[0].tick + i);
    EXPECT_EQ(log->samplesCalls, refreshes);
    EXPECT_EQ(log->finishes, std::vector<bool>{true});

    const std::vector<uint8_t> wav = renderWav("notes-sink.xm", dataDir() + "/sink.wav", refreshes);
    ASSERT_EQ(wav.size(), wavHeaderBytes + log->samples.size() * 2);
    std::vector<int16_t> written(log->samples.size());
    std::memcpy(written.data(), wav.data() + wavHeaderBytes, wav.size() - wavHeaderBytes);
    EXPECT_EQ(written, log->samples);
    EXPECT_TRUE(std::any_of(written.begin(), written.end(), [](int16_t v) { return v != 0; }));
}

// With no sink taking the sound the player runs silent, which must not move a row or a
// sync; a sink that takes it again hears the tune.
TEST_F(OfflineMachine, ATuneNobodyHearsKeepsItsRowsAndSyncs) {
    constexpr int refreshes = 60;
    writeTune("notes-unheard.xm", writeXm(notesModule(false)));
    writeTune("path-unheard.xm", writeXm(pathModule()));
    const auto syncsOf = [&](const std::string& tune, bool heard) {
        const auto log = std::make_shared<SinkLog>();
        if (heard) platformUseOffline(OfflineSettings{}, {loggingSink(log)});
        else platformUseOffline(OfflineSettings{});
        playFor(tune, refreshes);
        platformUseOffline(OfflineSettings{});
        if (heard) {
            EXPECT_TRUE(std::any_of(log->samples.begin(), log->samples.end(), [](int16_t v) { return v != 0; }))
                << tune;
        }
        return syncsSeen;
    };
    for (const char* tune : {"notes-unheard.xm", "path-unheard.xm"}) {
        const std::vector<SyncSeen> unheard = syncsOf(tune, false);
        EXPECT_EQ(syncsOf(tune, true), unheard) << tune;
        EXPECT_EQ(syncsOf(tune, false), unheard) << tune;
    }
}

TEST(DacEntry, KeepsTheLowSixBitsOfTheLowByte) {
    const struct {
        int value;
        uint8_t kept;
    } cases[] = {{0, 0}, {63, 63}, {64, 0}, {65, 1}, {0xFF, 63}, {0x141, 1}, {-1, 63}, {0x7FFFFFC0, 0}};
    for (const auto& c : cases) {
        setDacEntry(200, c.value, c.value + 1, c.value + 2);
        const uint8_t* entry = platformColourTable() + 3 * 200;
        EXPECT_EQ(entry[0], c.kept) << c.value;
        EXPECT_EQ(entry[1], uint8_t((c.value + 1) & 63)) << c.value;
        EXPECT_EQ(entry[2], uint8_t((c.value + 2) & 63)) << c.value;
    }
    setDacEntry(256 + 3, 5, 6, 7);   // the index port takes 8 bits too
    EXPECT_EQ(platformColourTable()[9], 5);
}

// ---------------------------------------------------------------------------------------
// The window's picture drawn on the CPU

// A frame of distinct colours per pixel: index (x + 3y) & 255 through a table whose
// entries differ in every channel.
struct ScaledWindow {
    std::vector<uint8_t> screen = std::vector<uint8_t>(screenBytes);
    uint32_t colours[256] = {};
    std::vector<uint32_t> out;
    WindowScaler scaler;

    ScaledWindow(int width, int height, int pitch, bool scanLines = false) {
        for (int i = 0; i < screenBytes; ++i) screen[size_t(i)] = uint8_t(i % screenWidth + 3 * (i / screenWidth));
        for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 7 & 255) << 16 | (255 - i) << 8 | (i * 13 & 255);
        out.assign(size_t(pitch) * size_t(height), 0xDEADBEEF);
        resizeWindowScaler(scaler, width, height, scanLines);
        drawScaledScreen(scaler, screen.data(), colours, out.data(), pitch);
    }
    uint32_t source(int x, int y) const { return colours[screen[size_t(y * screenWidth + x)]]; }
};

uint8_t channel(uint32_t c, int shift) { return uint8_t(c >> shift); }

TEST(WindowScale, EachScreenPixelShowsWhole) {
    // The default window, fullscreen on 1920x1080 (letterboxed to 1440x1080), an odd
    // size, and the square-pixel window: at the centre of its place each screen pixel
    // shows its own colour, as the GPU's two steps draw it.
    const std::pair<int, int> sizes[] = {{960, 720}, {1440, 1080}, {1001, 751}, {640, 400}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const int pitch = width + 3;
        const ScaledWindow w(width, height, pitch);
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x) {
                const int X = int((x + 0.5) * width / screenWidth);
                const int Y = int((y + 0.5) * height / 200);
                ASSERT_EQ(w.out[size_t(Y * pitch + X)], w.source(x, y)) << x << "," << y;
            }
        for (int y = 0; y < height; ++y)
            ASSERT_EQ(w.out[size_t(y * pitch + width)], 0xDEADBEEF) << "nothing is written past the width";
    }
}

// The GPU's two steps one after the other, in doubles: the screen scaled by a whole
// multiple with nearest sampling, then sampled linearly at each output pixel's centre
// (texel centres aligned, edges clamped).
uint32_t twoStepPixel(const ScaledWindow& w, int width, int height, int X, int Y) {
    const int scale = std::max(1, std::min(width / screenWidth, height / 200));
    const int sharpWidth = 320 * scale, sharpHeight = 200 * scale;
    const double u = std::clamp((X + 0.5) * sharpWidth / width - 0.5, 0.0, double(sharpWidth - 1));
    const double v = std::clamp((Y + 0.5) * sharpHeight / height - 0.5, 0.0, double(sharpHeight - 1));
    const int u0 = int(u), v0 = int(v);
    const int u1 = std::min(u0 + 1, sharpWidth - 1), v1 = std::min(v0 + 1, sharpHeight - 1);
    const double fu = u - u0, fv = v - v0;
    uint32_t result = 0;
    for (int shift : {0, 8, 16}) {
        auto at = [&](int su, int sv) { return double(channel(w.source(su / scale, sv / scale), shift)); };
        const double top = at(u0, v0) * (1 - fu) + at(u1, v0) * fu;
        const double bottom = at(u0, v1) * (1 - fu) + at(u1, v1) * fu;
        result |= uint32_t(std::lround(top * (1 - fv) + bottom * fv)) << shift;
    }
    return result;
}

TEST(WindowScale, OnePassDrawsWhatTheTwoStepsDraw) {
    const ScaledWindow square(640, 400, 640);
    for (int y = 0; y < 400; ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(square.out[size_t(y * 640 + x)], square.source(x / 2, y / 2)) << "a whole multiple is nearest";

    // Linear steps across, down, both, and a size that is not 4:3: the same picture, but
    // for the rounding of 8-bit weights in each direction (a GPU's filter rounds too).
    const std::pair<int, int> sizes[] = {{960, 720}, {1001, 751}, {1440, 1080}, {700, 620}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const ScaledWindow w(width, height, width);
        int blended = 0;
        for (int Y = 0; Y < height; ++Y)
            for (int X = 0; X < width; ++X) {
                const uint32_t got = w.out[size_t(Y * width + X)];
                const uint32_t expected = twoStepPixel(w, width, height, X, Y);
                for (int shift : {0, 8, 16})
                    ASSERT_LE(std::abs(int(channel(got, shift)) - int(channel(expected, shift))), 2)
                        << X << "," << Y << " channel " << shift;
                if (got != w.source(std::min(X * 320 / width, 319), std::min(Y * 200 / height, 199))) ++blended;
            }
        EXPECT_GT(blended, 0);
    }
}

// Every output pixel is the rounded blend of its taps, channel by channel, whatever way
// a row is computed (four pixels at a time, or one by one at the end of a row whose width
// is not a multiple of four).
TEST(WindowScale, EveryPixelIsTheRoundedBlendOfItsTaps) {
    auto blend = [](uint32_t a, uint32_t b, uint32_t w) {
        uint32_t result = 0;
        for (int shift : {0, 8, 16})
            result |= ((channel(a, shift) * (256 - w) + channel(b, shift) * w + 128) >> 8) << shift;
        return result;
    };
    const std::pair<int, int> sizes[] = {{960, 720}, {1001, 751}, {1443, 1080}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const ScaledWindow w(width, height, width + 1);
        auto across = [&](int X, int row) {
            const WindowTap& c = w.scaler.columns[size_t(X)];
            return blend(w.source(c.first, row), w.source(c.second, row), c.weight);
        };
        for (int Y = 0; Y < height; ++Y) {
            const WindowTap& r = w.scaler.rows[size_t(Y)];
            for (int X = 0; X < width; ++X)
                ASSERT_EQ(w.out[size_t(Y * (width + 1) + X)], blend(across(X, r.first), across(X, r.second), r.weight))
                    << X << "," << Y;
        }
    }
}

// A window's pixels may hold red, green and blue in any byte order: the colours laid out
// that way give the very picture of 0x00RRGGBB, each channel moved to its byte, through
// blends across and down, the scan lines, and a row's last pixels done one by one.
TEST(WindowScale, AnyChannelByteOrderGivesThePictureInThatOrder) {
    uint8_t table[colourTableBytes];
    for (int i = 0; i < colourTableBytes; ++i) table[i] = uint8_t(i * 37 + i / 3);
    const std::vector<uint8_t> screen = ScaledWindow(1, 1, 1).screen;
    auto draw = [&](int width, int height, bool scanLines, const uint32_t* colours) {
        std::vector<uint32_t> out(size_t(width) * size_t(height));
        WindowScaler scaler;
        resizeWindowScaler(scaler, width, height, scanLines);
        drawScaledScreen(scaler, screen.data(), colours, out.data(), width);
        return out;
    };
    struct Layout {
        int red, green, blue;
    };
    const Layout layouts[] = {{0, 8, 16}, {8, 0, 16}, {0, 16, 8}, {16, 0, 8}};
    uint32_t rgb[256];
    windowColours(table, rgb);
    for (const auto& [width, height, scanLines] : {std::tuple{1001, 751, false}, std::tuple{1443, 1081, true}}) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::vector<uint32_t> plain = draw(width, height, scanLines, rgb);
        for (const Layout& layout : layouts) {
            SCOPED_TRACE(std::to_string(layout.red) + " " + std::to_string(layout.green) + " " + std::to_string(layout.blue));
            uint32_t colours[256];
            windowColours(table, colours, layout.red, layout.green, layout.blue);
            const std::vector<uint32_t> moved = draw(width, height, scanLines, colours);
            for (size_t i = 0; i < plain.size(); ++i) {
                const uint32_t p = plain[i];
                const uint32_t expected = uint32_t(channel(p, 16)) << layout.red |
                                          uint32_t(channel(p, 8)) << layout.green |
                                          uint32_t(channel(p, 0)) << layout.blue;
                ASSERT_EQ(moved[i], expected) << "pixel " << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// The CRT look: scan lines drawn in the scaler's own pass

// The default window, the small 4:3 one, the one with whole rows per line, odd sizes.
const std::pair<int, int> crtSizes[] = {{960, 720}, {640, 480}, {1280, 960}, {1001, 751}, {1443, 1081}};

TEST(WindowCrt, EachRowIsThePlainPictureTimesItsLevel) {
    for (const auto& [width, height] : crtSizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const int pitch = width + 3;
        const ScaledWindow plain(width, height, pitch);
        ScaledWindow crt(width, height, pitch, true);
        ASSERT_EQ(crt.scaler.levels, scanLineLevels(height));
        int dimmed = 0;
        for (int y = 0; y < height; ++y) {
            const uint32_t level = crt.scaler.levels[size_t(y)];
            dimmed += level < 256;
            for (int x = 0; x < width; ++x) {
                const uint32_t p = plain.out[size_t(y * pitch + x)];
                uint32_t expected = 0;
                for (int shift : {0, 8, 16}) expected |= ((channel(p, shift) * level + 128) >> 8) << shift;
                ASSERT_EQ(crt.out[size_t(y * pitch + x)], expected) << x << "," << y << " level " << level;
            }
            ASSERT_EQ(crt.out[size_t(y * pitch + width)], 0xDEADBEEF) << "nothing is written past the width";
        }
        EXPECT_GT(dimmed, height / 3);

        // Off again: the plain picture to the byte.
        resizeWindowScaler(crt.scaler, width, height, false);
        drawScaledScreen(crt.scaler, crt.screen.data(), crt.colours, crt.out.data(), pitch);
        EXPECT_TRUE(crt.out == plain.out);
    }
}

// Below two rows a line, each row's darkening is the share of it that the gaps (the lower
// third of each of 400 equal lines) cover, times the gap's 90/256: sampled finely here.
TEST(WindowCrt, ShortPicturesDimEachRowByTheShareTheGapsCover) {
    constexpr int samples = 600;
    for (const int height : {720, 480, 751, 300, 799}) {
        SCOPED_TRACE(height);
        const std::vector<uint16_t> levels = scanLineLevels(height);
        ASSERT_EQ(levels.size(), size_t(height));
        for (int y = 0; y < height; ++y) {
            int inGap = 0;
            for (int s = 0; s < samples; ++s) {
                const double line = (y + (s + 0.5) / samples) * 400 / height;
                inGap += line - std::floor(line) >= 2.0 / 3;
            }
            ASSERT_NEAR(levels[size_t(y)], 256 - 90.0 * inGap / samples, 1.0) << y;
        }
    }
}

// From two rows a line up, a flat colour shows 400 crisp dark runs down any column, all
// as tall (a third of a line, at least a row), each ending where an even 400th of the
// picture ends, so the first line starts lit and the last ends in its gap.
TEST(WindowCrt, TallPicturesShow400EvenCrispGaps) {
    const std::pair<int, int> sizes[] = {{1280, 960}, {1440, 1080}, {1067, 801}, {1600, 1200}, {2880, 2160}, {3200, 2400}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const std::vector<uint8_t> screen(screenBytes, 7);
        uint32_t colours[256] = {};
        colours[7] = 0xC08040;
        const uint32_t gap = (0xC0 * 166 + 128) >> 8 << 16 | (0x80 * 166 + 128) >> 8 << 8 | (0x40 * 166 + 128) >> 8;
        std::vector<uint32_t> out(size_t(width) * size_t(height));
        WindowScaler scaler;
        resizeWindowScaler(scaler, width, height, true);
        drawScaledScreen(scaler, screen.data(), colours, out.data(), width);
        const int gapRows = std::max(1, height / 1200);
        for (const int x : {0, width / 2, width - 1}) {
            std::vector<std::pair<int, int>> runs;   // [first, end) of each dark run
            for (int y = 0; y < height; ++y) {
                const uint32_t p = out[size_t(y * width + x)];
                ASSERT_TRUE(p == colours[7] || p == gap) << "row " << y << " is lit or in a gap";
                if (p != gap) continue;
                if (runs.empty() || runs.back().second != y) runs.push_back({y, y});
                runs.back().second = y + 1;
            }
            ASSERT_EQ(runs.size(), 400u) << "column " << x;
            for (size_t l = 0; l < runs.size(); ++l) {
                ASSERT_EQ(runs[l].second - runs[l].first, gapRows) << "line " << l;
                ASSERT_LE(std::abs(runs[l].second - double(l + 1) * height / 400), 0.5) << "line " << l;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------
// Child processes: whole runs that end in platformExit

std::string selfPath() {
    char path[4096] = {};
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? std::string(path, size_t(n)) : std::string();
}

RunResult runChild(const std::string& role, std::vector<std::string> env = {}) {
    env.push_back("MODE13_PLATFORM_CHILD=" + role);
    env.push_back("MODE13_DATA=" + dataDir());
    return runProgram({selfPath(), "--gtest_filter=PlatformChild.Run"}, dataDir(), env);
}

// Counted by the timer callback, on the live clock's thread: one whole word, as the show's.
std::atomic<int32_t> childTicks{0};
void childCountRefresh() { childTicks.fetch_add(1, std::memory_order_relaxed); }
void childEsc(uint8_t code) {
    consoleWrite("key " + std::to_string(code) + " at " + std::to_string(childTicks.load()) + "\n");
    if (code == 1) platformExit(0);
}

}  // namespace

// Kept where the leak checker sees it (a global the optimiser cannot drop), as the show
// keeps its tune: a child leaves through platformExit while the tune plays.
SoundModule* platformTestChildModule = nullptr;

namespace {

void childStartSound(const char* tune) {
    soundStartup();
    soundConfig();
    if (!soundInit() || !soundSetTimerCallbacks(nominalRefreshRate, true, nullptr, childCountRefresh, nullptr))
        platformExit(3);
    platformTestChildModule = soundLoadModule(tune);
    if (!platformTestChildModule || soundPlayModule(platformTestChildModule, true) == 0) {
        consoleWrite(std::string(soundErrorMessage(soundLastError())) + "\n");
        platformExit(4);
    }
}

// Renders 40 refreshes of the notes tune to frames and a WAV, then leaves by platformExit.
[[noreturn]] void childRender() {
    const std::string out = std::getenv("MODE13_CHILD_OUT");
    platformUseOffline(OfflineSettings{}, {wavSink(out + "/run.wav"), pngFramesSink(out + "/frames", 10)});
    childStartSound("notes-syncs.xm");
    for (int i = 0; i < 40; ++i) {
        for (int p = 0; p < screenBytes; ++p) displayMemory[p] = uint8_t(p / screenWidth + i);
        setDacEntry(i, i, 63 - i, 2 * i);
        waitRetrace();
    }
    platformExit(0);
}

[[noreturn]] void childEscAt() {
    OfflineSettings settings;
    settings.escAt = 5;
    platformUseOffline(settings);
    platformSetKeyboardHandler(childEsc);
    for (int i = 0; i < 3; ++i) waitRetrace();   // before the timer: not counted
    childStartSound("notes-syncs.xm");
    platformSetKeyboardHandler(childEsc);
    for (int i = 0; i < 20; ++i) waitRetrace();
    consoleWrite("no Esc\n");
    platformExit(5);
}

// The live machine on SDL's dummy drivers: the window opens, refreshes pass on the audio
// clock one per wait, text mode, and the exit is clean.
[[noreturn]] void childLive() {
    HostSettings host;
    const char* out = std::getenv("MODE13_CHILD_OUT");
    host.screenshotFolder = out ? out : "";
    platformUseHostSettings(host);
    setVideoMode(graphicsMode);
    childStartSound("notes-syncs.xm");
    platformSetKeyboardHandler(childEsc);
    const auto start = std::chrono::steady_clock::now();
    int steps = 0;
    for (int i = 0; i < 35; ++i) {
        const int32_t before = childTicks.load();
        waitRetrace();
        if (childTicks > before) ++steps;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    consoleWrite("live " + std::to_string(steps) + " " + std::to_string(childTicks.load()) + " " +
                 std::to_string(int(seconds * 1000)) + "\n");

    // The host's keys (fullscreen, two screenshots, pause and resume), a key of the show's
    // with its held repeat, then the window's close button.
    auto press = [](SDL_Scancode key, Uint16 mod, Uint8 repeat) {
        SDL_Event event{};
        event.type = SDL_KEYDOWN;
        event.key.keysym.scancode = key;
        event.key.keysym.mod = mod;
        event.key.repeat = repeat;
        SDL_PushEvent(&event);
    };
    press(SDL_SCANCODE_RETURN, KMOD_LALT, 0);
    for (SDL_Scancode key : {SDL_SCANCODE_F11, SDL_SCANCODE_F12, SDL_SCANCODE_PRINTSCREEN, SDL_SCANCODE_PAUSE, SDL_SCANCODE_P})
        press(key, KMOD_NONE, 0);
    press(SDL_SCANCODE_A, KMOD_NONE, 0);
    press(SDL_SCANCODE_A, KMOD_NONE, 1);
    SDL_Event close{};
    close.type = SDL_WINDOWEVENT;
    close.window.event = SDL_WINDOWEVENT_CLOSE;
    SDL_PushEvent(&close);
    close = SDL_Event{};
    close.type = SDL_QUIT;
    SDL_PushEvent(&close);
    waitRetrace();
    consoleWrite("no Esc\n");
    platformExit(6);
}

// The tune's place and last sync as a show reads them once per refresh, by the tick it
// reads them at: one line each time either has changed. Offline with MODE13_CHILD_OFFLINE
// set; else live, in a window.
[[noreturn]] void childCues() {
    if (std::getenv("MODE13_CHILD_OFFLINE")) platformUseOffline(OfflineSettings{});
    else setVideoMode(graphicsMode);
    childStartSound("notes-syncs.xm");
    std::string seen, last;
    for (int i = 0; i < 140; ++i) {
        waitRetrace();
        PlayStatus status{};
        soundGetPlayStatus(1, &status);
        const std::string now = "position " + std::to_string(status.position) + " row " + std::to_string(status.row) +
                                " sync " + std::to_string(status.syncInfo);
        if (now != last) seen += "tick " + std::to_string(childTicks.load()) + ": " + now + "\n";
        last = now;
    }
    consoleWrite("cues\n" + seen + "end\n");
    platformExit(0);
}

// The window opened and shown for two refreshes, with the CRT look as MODE13_CHILD_CRT
// asks through setWindowCrt (unset: as MODE13_CRT says).
[[noreturn]] void childCrt() {
    if (const char* asked = std::getenv("MODE13_CHILD_CRT")) setWindowCrt(asked[0] == '1');
    setVideoMode(graphicsMode);
    waitRetrace();
    waitRetrace();
    consoleWrite("shown\n");
    platformExit(0);
}

// The sound setup menu with no terminal to answer it: end of input reads as Esc.
[[noreturn]] void childSetup() {
    soundStartup();
    const bool configured = soundConfig();
    consoleWrite("\nconfig " + std::to_string(configured) + " code " + std::to_string(soundLastError()) + "\n");
    platformExit(0);
}

// Bytes typed on the terminal and not yet read.
int pendingInput() {
    int n = -1;
    ioctl(STDIN_FILENO, FIONREAD, &n);
    return n;
}

void reportPendingAfterExit() {
    std::printf("pending after exit %d\n", pendingInput());
    std::fflush(stdout);
}

// On a terminal: waits for a line typed there, then leaves as the show does. What is still
// pending once the console is restored is reported from the exit itself.
[[noreturn]] void childTypedKeys() {
    std::atexit(reportPendingAfterExit);
    consoleWrite("ready\n");
    for (int i = 0; i < 1000 && pendingInput() <= 0; ++i) usleep(10000);
    consoleWrite("pending before exit " + std::to_string(pendingInput()) + "\n");
    platformExit(0);
}

TEST(PlatformChild, Run) {
    const char* role = std::getenv("MODE13_PLATFORM_CHILD");
    if (!role) GTEST_SKIP() << "runs only as a child of the other cases";
    if (std::strcmp(role, "render") == 0) childRender();
    if (std::strcmp(role, "esc") == 0) childEscAt();
    if (std::strcmp(role, "live") == 0) childLive();
    if (std::strcmp(role, "setup") == 0) childSetup();
    if (std::strcmp(role, "crt") == 0) childCrt();
    if (std::strcmp(role, "typed") == 0) childTypedKeys();
    if (std::strcmp(role, "cues") == 0) childCues();
    FAIL() << "unknown role " << role;
}

struct IndexedPng {
    bool colourMapped = false;
    int width = 0, height = 0;
    std::vector<uint8_t> indices, palette;   // palette: 256 RGB triples
};

IndexedPng readIndexedPng(const std::string& path) {
    IndexedPng result;
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str())) return result;
    result.colourMapped = (image.format & PNG_FORMAT_FLAG_COLORMAP) != 0;
    result.width = int(image.width);
    result.height = int(image.height);
    image.format = PNG_FORMAT_RGB_COLORMAP;
    result.indices.resize(PNG_IMAGE_SIZE(image));
    result.palette.assign(colourTableBytes, 0);
    png_image_finish_read(&image, nullptr, result.indices.data(), 0, result.palette.data());
    return result;
}

TEST(PlatformRun, OfflineRenderIsTheSameBytesEveryTime) {
    writeTune("notes-syncs.xm", writeXm(notesModule(true)));
    std::vector<std::vector<uint8_t>> wavs, frames;
    for (int run = 0; run < 2; ++run) {
        const std::string out = makeTempDir("render");
        const RunResult result = runChild("render", {"MODE13_CHILD_OUT=" + out});
        ASSERT_EQ(result.status, 0) << result.output;
        wavs.push_back(readFileBytes(out + "/run.wav"));
        frames.push_back(readFileBytes(out + "/frames/frame-000030.png"));
        if (run == 0) {
            // Tick 10 is the eleventh refresh: rows of y + 10, entry 10 set to (10, 53, 20).
            const IndexedPng png = readIndexedPng(out + "/frames/frame-000010.png");
            EXPECT_TRUE(png.colourMapped);
            ASSERT_EQ(png.width * png.height, screenBytes);
            EXPECT_EQ(png.indices[0], 10);
            EXPECT_EQ(png.indices[screenBytes - 1], 199 + 10);
            EXPECT_EQ(std::vector<uint8_t>(png.palette.begin() + 30, png.palette.begin() + 33),
                      (std::vector<uint8_t>{40, 215, 81}))
                << "6-bit levels widen as (v << 2) | (v >> 4)";
        }
        for (const char* kept : {"000000", "000010", "000020"})
            EXPECT_FALSE(readFileBytes(out + "/frames/frame-" + kept + ".png").empty()) << kept;
        EXPECT_THROW(readFileBytes(out + "/frames/frame-000005.png"), std::runtime_error)
            << "only every 10th tick is kept";
        EXPECT_THROW(readFileBytes(out + "/frames/frame-000040.png"), std::runtime_error)
            << "40 refreshes are ticks 0 to 39";
    }
    // The header, completed at exit, states 40 refreshes of 630 stereo 16-bit frames.
    const uint32_t dataBytes = 40 * framesPerRefresh * 4;
    ASSERT_EQ(wavs[0].size(), wavHeaderBytes + dataBytes);
    EXPECT_EQ(wavs[0][40] | wavs[0][41] << 8 | wavs[0][42] << 16 | uint32_t(wavs[0][43]) << 24, dataBytes);
    EXPECT_TRUE(wavs[0] == wavs[1]);
    EXPECT_TRUE(frames[0] == frames[1]);
}

TEST(PlatformRun, EscAtPressesEscAfterThatManyRefreshes) {
    writeTune("notes-syncs.xm", writeXm(notesModule(true)));
    const RunResult result = runChild("esc");
    EXPECT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("key 1 at 5\n"), std::string::npos) << result.output;
}

TEST(PlatformRun, LiveWindowOpensKeepsTimeAndExitsCleanly) {
    writeTune("notes-syncs.xm", writeXm(notesModule(true)));
    const std::string shots = makeTempDir("shots");
    const RunResult result =
        runChild("live", {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy", "MODE13_CHILD_OUT=" + shots});
    ASSERT_EQ(result.status, 0) << result.output;
    int steps = 0, ticks = 0, millis = 0;
    const size_t at = result.output.find("live ");
    ASSERT_NE(at, std::string::npos) << result.output;
    ASSERT_EQ(std::sscanf(result.output.c_str() + at, "live %d %d %d", &steps, &ticks, &millis), 3);
    EXPECT_EQ(steps, 35) << "every wait returns after a refresh has started";
    EXPECT_GE(ticks, 35);
    EXPECT_GE(millis, 35 * 1000 / 70 - 20) << "the clock runs at 70 refreshes a second";
    // After it: Alt+Enter, F11, F12, Print Screen, Pause and P are the window's, a repeat
    // is no new press, closing is Esc.
    EXPECT_NE(result.output.find("key 30 at"), std::string::npos) << result.output;
    for (const char* hostKey : {"key 28 at", "key 25 at", "key 87 at", "key 88 at"})
        EXPECT_EQ(result.output.find(hostKey), std::string::npos) << result.output;
    // Both screenshots are of the refresh on screen: one file, named for its tick.
    const std::string line = "mode13: screenshot " + shots + "/mode13-";
    std::vector<std::string> named;   // "TICK.png"
    for (size_t at = result.output.find(line); at != std::string::npos; at = result.output.find(line, at + 1))
        named.push_back(result.output.substr(at + line.size(), result.output.find('\n', at) - at - line.size()));
    ASSERT_EQ(named.size(), 2u) << result.output;
    EXPECT_EQ(named[0], named[1]);
    const IndexedPng png = readIndexedPng(shots + "/mode13-" + named[0]);
    EXPECT_EQ(png.width * png.height, screenBytes) << named[0];
    EXPECT_EQ(result.output.find("key 30 at"), result.output.rfind("key 30 at")) << result.output;
    EXPECT_NE(result.output.find("key 1 at"), std::string::npos) << result.output;
    EXPECT_EQ(result.output.find("key 1 at"), result.output.rfind("key 1 at")) << result.output;
}

// Live, the tune starts with the refresh it is asked in and a row is heard when its
// refresh ends, as offline: a pass reads the same place and sync at the same tick, with a
// sound device (SDL's dummy one, on its audio clock) and with none (the steady clock).
TEST(PlatformRun, LiveShowReadsTheTuneAtTheTicksOfflineDoes) {
    writeTune("notes-syncs.xm", writeXm(notesModule(true)));
    auto cues = [](std::vector<std::string> env) {
        env.push_back("SDL_VIDEODRIVER=dummy");
        const RunResult result = runChild("cues", env);
        EXPECT_EQ(result.status, 0) << result.output;
        const size_t from = result.output.find("cues\n"), to = result.output.find("end\n");
        return from == std::string::npos || to == std::string::npos ? result.output
                                                                     : result.output.substr(from, to - from);
    };
    const std::string offline = cues({"MODE13_CHILD_OFFLINE=1"});
    ASSERT_GE(std::count(offline.begin(), offline.end(), '\n'), 10) << offline;
    EXPECT_EQ(cues({"SDL_AUDIODRIVER=dummy"}), offline);
    EXPECT_EQ(cues({"SDL_AUDIODRIVER=nonexistent"}), offline);
}

TEST(PlatformRun, Mode13CrtTakesOnOrOffAndABadValueEndsWithStatus2) {
    struct Case {
        std::vector<std::string> env;
        int status;
    };
    const Case cases[] = {
        {{"MODE13_CRT=ON"}, 0},
        {{"MODE13_CRT=0"}, 0},
        {{"MODE13_CRT=maybe"}, 2},
        {{"MODE13_CRT=maybe", "MODE13_CHILD_CRT=1"}, 0},   // the command line's choice wins
    };
    for (const Case& c : cases) {
        std::vector<std::string> env = c.env;
        env.insert(env.end(), {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"});
        const RunResult result = runChild("crt", env);
        SCOPED_TRACE(c.env[0] + " " + result.output);
        EXPECT_EQ(result.status, c.status);
        if (c.status == 0) {
            EXPECT_NE(result.output.find("shown\n"), std::string::npos);
        } else {
            const std::string started = "[ RUN      ] PlatformChild.Run\n";
            const std::string child = result.output.substr(result.output.find(started) + started.size());
            EXPECT_EQ(child, "mode13: MODE13_CRT must be 1, 0, true, false, yes, no, on or off, not \"maybe\"\n")
                << "one line, before anything is shown";
        }
    }
}

TEST(PlatformRun, SetupMenuListsTheChoicesAndEndOfInputLeavesIt) {
    const RunResult result = runChild("setup", {"MODE13_SETUP=1", "SDL_AUDIODRIVER=dummy"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_NE(result.output.find("1  default output\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("  no sound\n"), std::string::npos) << result.output;
    EXPECT_NE(result.output.find("config 0 code 0\n"), std::string::npos) << result.output;
}

TEST(PlatformRun, NoDisplayExitsWith255NamingTheCaptureTool) {
    // A driver that cannot start, and none at all (no X, no Wayland): SDL's fallback to a
    // driver that shows nothing must not count as a display.
    for (const std::vector<std::string>& env :
         {std::vector<std::string>{"SDL_VIDEODRIVER=nonexistent", "SDL_AUDIODRIVER=dummy"},
          std::vector<std::string>{"DISPLAY=", "WAYLAND_DISPLAY=", "SDL_AUDIODRIVER=dummy"}}) {
        RunResult result = runChild("live", env);
        EXPECT_EQ(result.status, 255) << env[0] << "\n" << result.output;
        EXPECT_NE(result.output.find("mode13-tool capture"), std::string::npos) << result.output;
    }
}

// Reads what the child writes on its terminal until `until` has appeared (empty: until
// the child has closed it), for at most ten seconds.
void readTerminal(int master, std::string& output, const std::string& until) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
        if (!until.empty() && output.find(until) != std::string::npos) return;
        pollfd p{master, POLLIN, 0};
        if (poll(&p, 1, 100) <= 0) continue;
        char chunk[1024];
        const ssize_t n = read(master, chunk, sizeof chunk);
        if (n <= 0) return;   // the child has gone: its side of the terminal is closed
        output.append(chunk, size_t(n));
    }
}

TEST(PlatformRun, KeysTypedOnTheTerminalNeverReachTheShell) {
    const std::string self = selfPath();
    const std::string role = "MODE13_PLATFORM_CHILD=typed";
    int master = -1;
    const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        putenv(const_cast<char*>(role.c_str()));
        execl(self.c_str(), self.c_str(), "--gtest_filter=PlatformChild.Run", static_cast<char*>(nullptr));
        _exit(127);
    }
    std::string output;
    readTerminal(master, output, "ready\r\n");   // the terminal turns "\n" into "\r\n"
    ASSERT_EQ(write(master, "ls -l\n", 6), 6);
    readTerminal(master, output, "");
    close(master);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << output;
    EXPECT_NE(output.find("pending before exit 6"), std::string::npos) << output;
    EXPECT_NE(output.find("pending after exit 0"), std::string::npos) << output;
}

TEST(PlatformRun, NoSoundCardPrintsOnlyTheShowsOwnLine) {
    // ALSA with no card to answer (as here, and on most CI machines): libasound stays
    // quiet and the show names the fallback in one line. With a card, it plays.
    writeTune("notes-syncs.xm", writeXm(notesModule(true)));
    const RunResult result = runChild("live", {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=alsa"});
    ASSERT_EQ(result.status, 0) << result.output;
    EXPECT_EQ(result.output.find("ALSA lib"), std::string::npos) << result.output;
    const size_t notice = result.output.find("mode13: no audio device");
    if (notice != std::string::npos) {
        EXPECT_EQ(notice, result.output.rfind("mode13: no audio device")) << result.output;
    }
}

}  // namespace
