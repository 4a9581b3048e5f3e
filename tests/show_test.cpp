// Show control: the frame loop on the offline clock, the sync table, the end test, the
// report, the keyboard handler, the argument rule and the random generator.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "gfx/gfx.h"
#include "entry/entry.h"
#include "support/test_support.h"
#include "writers/xm.h"

namespace {

// A silent tune of 64 positions, each 4 rows of 4 refreshes (175 BPM makes one player
// tick per 70 Hz refresh), so a position lasts 16 ticks and the song moves on steadily
// while the frame loops below step the offline clock.
std::vector<uint8_t> steadyTune() {
    XmModule module;
    module.channels = 2;
    module.defaultSpeed = 4;
    module.defaultBpm = 175;
    module.patterns.push_back(emptyPattern(4, module.channels));
    module.orders.assign(64, 0);
    return writeXm(module);
}

// Every test of this suite runs against the real sound start-up on the offline backend,
// with the tune above playing.
class OfflineShow : public ::testing::Environment {
public:
    void SetUp() override {
        const std::string folder = makeTempDir("show");
        writeFileBytes(folder + "/zig.xm", steadyTune());
        setenv("MODE13_DATA", folder.c_str(), 1);
        platformUseOffline(OfflineSettings{});
        startSound();
        installKeyboardHandler();
        startPlayback();
        showStartTicks = frameTicks.load();
    }
};
const ::testing::Environment* const offlineShow = ::testing::AddGlobalTestEnvironment(new OfflineShow);

// A sequence that records what the loop does with it. Its render steps the clock by the
// scripted number of refreshes, so the next pass sees exactly that many ticks.
struct Probe {
    std::vector<int> refreshesAfterPass;   // beyond the script: one refresh per pass
    int updatesThisPass = 0;
    std::vector<int> updatesPerPass;
    int renders = 0;
    int flag1Reactions = 0;
    bool syncTwiceAfterFirstPass = false;
    std::vector<int32_t> positionsAtRender;
    std::vector<int32_t> positionsAfterPoll;
};

void probeSetUp(Probe& probe) { syncFlag1 = 0; probe.updatesThisPass = 0; }

void probeUpdate(Probe& probe) {
    ++probe.updatesThisPass;
    if (takeFlag(syncFlag1)) ++probe.flag1Reactions;
}

void probeRender(Probe& probe) {
    probe.updatesPerPass.push_back(probe.updatesThisPass);
    probe.updatesThisPass = 0;
    probe.positionsAtRender.push_back(songPosition);
    const size_t pass = size_t(probe.renders++);
    if (pass == 0 && probe.syncTwiceAfterFirstPass) {
        onMusicSync(1, 0, 0);
        onMusicSync(1, 0, 0);
    }
    const int refreshes = pass < probe.refreshesAfterPass.size() ? probe.refreshesAfterPass[pass] : 1;
    for (int i = 0; i < refreshes; ++i) waitRetrace();
}

void probeAfterPoll(Probe& probe) { probe.positionsAfterPoll.push_back(songPosition); }

// Waits for a position to begin and ends at the next one, so a loop has its 16 ticks.
SequenceEnd nextPosition() {
    pollMusic();
    const int32_t playing = songPosition;
    while (songPosition == playing) {
        waitRetrace();
        pollMusic();
    }
    return SequenceEnd{uint32_t(songPosition) + 1, -1};
}

TEST(FrameLoop, RunsOneUpdatePerElapsedTickButAtLeastOne) {
    Probe probe;
    probe.refreshesAfterPass = {0, 5, 0, 1, 3};
    const Sequence<Probe> sequence{.setUp = probeSetUp, .update = probeUpdate, .render = probeRender, .end = nextPosition(), .watches = {}};
    const int32_t endPosition = int32_t(sequence.end.position);
    runSequence(probe, sequence);

    ASSERT_GE(probe.updatesPerPass.size(), 6u);
    const std::vector<int> firstPasses(probe.updatesPerPass.begin(), probe.updatesPerPass.begin() + 6);
    // The first pass has no tick since set-up; a pass after no tick still updates once.
    EXPECT_EQ(firstPasses, (std::vector<int>{1, 1, 5, 1, 1, 3}));
    EXPECT_EQ(probe.renders, int(probe.updatesPerPass.size()));
    EXPECT_EQ(songPosition, endPosition);   // stopped at the first poll that reached it
}

TEST(FrameLoop, EndAlreadyReachedStillRendersAndPollsOnce) {
    Probe probe;
    songPosition = 12345;   // overwritten only by a poll
    const Sequence<Probe> sequence{.setUp = probeSetUp, .update = probeUpdate, .render = probeRender, .end = {.position = 0}, .watches = {}};
    runSequence(probe, sequence);
    EXPECT_EQ(probe.renders, 1);
    EXPECT_EQ(probe.updatesPerPass, std::vector<int>{1});
    EXPECT_LT(songPosition, 64);
}

TEST(FrameLoop, SyncPlayedTwiceBetweenPassesActsOnce) {
    Probe probe;
    probe.syncTwiceAfterFirstPass = true;
    probe.refreshesAfterPass = {3};
    const Sequence<Probe> sequence{.setUp = probeSetUp, .update = probeUpdate, .render = probeRender, .end = nextPosition(), .watches = {}};
    runSequence(probe, sequence);
    ASSERT_GE(probe.updatesPerPass.size(), 2u);
    EXPECT_EQ(probe.updatesPerPass[1], 3);
    EXPECT_EQ(probe.flag1Reactions, 1);
}

TEST(FrameLoop, AfterPollSeesThePositionThePassPolled) {
    Probe probe;
    probe.refreshesAfterPass = {16};   // the first pass lasts a whole position
    const SequenceEnd oneMore = nextPosition();
    const int32_t startPosition = int32_t(oneMore.position) - 1;
    const Sequence<Probe> sequence{.setUp = probeSetUp, .update = probeUpdate, .render = probeRender,
                                   .afterPoll = probeAfterPoll, .end = {.position = oneMore.position + 1}, .watches = {}};
    runSequence(probe, sequence);
    ASSERT_EQ(probe.positionsAfterPoll.size(), probe.positionsAtRender.size());
    ASSERT_GT(probe.positionsAtRender.size(), 2u);
    EXPECT_EQ(probe.positionsAtRender[0], startPosition);
    EXPECT_EQ(probe.positionsAfterPoll[0], startPosition + 1) << "the song moved on during the pass";
    // Nothing polls between one pass's afterPoll and the next pass's render.
    for (size_t pass = 1; pass < probe.positionsAtRender.size(); ++pass)
        EXPECT_EQ(probe.positionsAfterPoll[pass - 1], probe.positionsAtRender[pass]) << "pass " << pass;
}

TEST(FrameLoop, EndTestComparesPositionsUnsigned) {
    struct Case {
        int32_t position, row;
        SequenceEnd end;
        bool ended;
        const char* why;
    };
    const Case cases[] = {
        {11, 0, {12, -1}, false, "below the end position"},
        {12, 0, {12, -1}, true, "at the end position"},
        {13, 63, {12, -1}, true, "past it"},
        {-1, 0, {12, -1}, true, "a negative position is a huge unsigned one"},
        {99, 32, {99, 32}, false, "at the row named, not past it"},
        {99, 33, {99, 32}, true, "past the row"},
        {98, 63, {99, 32}, false, "an earlier position, whatever its row"},
        {100, 40, {99, 32}, false, "a later position plays on"},
    };
    for (const Case& c : cases) {
        songPosition = c.position;
        songRow = c.row;
        EXPECT_EQ(sequenceEnded(c.end), c.ended) << c.why;
    }
    pollMusic();
}

TEST(MusicSync, EachValueRaisesItsFlagsAndClearsNone) {
    struct Case {
        uint32_t value;
        unsigned flags;   // bit 0 is flag 1
    };
    const Case cases[] = {
        {1, 0b0001},    {2, 0b0010},    {3, 0b0100},    {4, 0b1000},
        {0x12, 0b0011}, {0x13, 0b0101}, {0x14, 0b1001},
        {0, 0},         {5, 0},         {0x10, 0},      {0x11, 0}, {0x15, 0}, {0x21, 0}, {0xFF, 0},
    };
    std::atomic<int32_t>* const flags[] = {&syncFlag1, &syncFlag2, &syncFlag3, &syncFlag4};
    for (const Case& c : cases) {
        for (int32_t before : {0, 1}) {
            for (std::atomic<int32_t>* flag : flags) flag->store(before);
            onMusicSync(c.value, 7, 9);
            for (int i = 0; i < 4; ++i) {
                const int32_t expected = (c.flags & (1u << i)) ? 1 : before;
                EXPECT_EQ(flags[i]->load(), expected)
                    << "value 0x" << std::hex << c.value << ", flag " << i + 1 << ", all " << before << " before";
            }
        }
    }
    for (std::atomic<int32_t>* flag : flags) flag->store(0);
}

TEST(Report, FiguresTruncate) {
    struct Case {
        int32_t frames, secs, mins;
    };
    const Case cases[] = {{25000, 357, 5}, {69, 0, 0}, {70, 1, 0}, {4199, 59, 0}, {4200, 60, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        const ShowReport report = reportFor(c.frames);
        EXPECT_EQ(report.frames, c.frames);
        EXPECT_EQ(report.secs, c.secs) << c.frames;
        EXPECT_EQ(report.mins, c.mins) << c.frames;
    }
}

// endShow closes the sound system, so each run happens in a child process; its console
// output is sent to the standard error the death test reads.
void endShowAfter(int32_t frames) {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    showStartTicks = frameTicks.load() - frames;
    endShow();
    platformExit(0);
}

TEST(Report, PrintsTheTwoLines) {
    EXPECT_EXIT(endShowAfter(25000), ::testing::ExitedWithCode(0),
                "^vrenko party 28\\.8k 98\\.8v 56k\\.sd\nframes: 25000, secs: 357, mins: 5\\.000000\n$");
    EXPECT_EXIT(endShowAfter(69), ::testing::ExitedWithCode(0),
                "^vrenko party 28\\.8k 98\\.8v 56k\\.sd\nframes: 69, secs: 0, mins: 0\\.000000\n$");
}

void pressEsc() {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    showStartTicks = frameTicks.load() - 140;
    keyboardHandler(escScanCode);
}

TEST(Keyboard, EscEndsWithTheReportThenTheAbortLine) {
    EXPECT_EXIT(pressEsc(), ::testing::ExitedWithCode(0),
                "^vrenko party 28\\.8k 98\\.8v 56k\\.sd\nframes: 140, secs: 2, mins: 0\\.000000\n"
                "vrenko party 98\\.8$");
}

// Every key but Esc, and every release (Esc's too), then a word that only a show still
// running can write: the handler returned each time, printed nothing and left the tune
// playing (a poll after the sound system was closed would end with status 255).
void pressOtherKeysThenCarryOn() {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    for (uint8_t scanCode : {uint8_t(0x1C), uint8_t(0x39), uint8_t(0x02), uint8_t(0x81), uint8_t(0x9C), uint8_t(0xFF)})
        keyboardHandler(scanCode);
    pollMusic();
    consoleWrite("still running");
    std::exit(3);
}

TEST(Keyboard, OtherKeysAndReleasesAreSwallowed) {
    EXPECT_EXIT(pressOtherKeysThenCarryOn(), ::testing::ExitedWithCode(3), "^still running$");
}

TEST(Arguments, OnlyAFirstArgumentStartingWithTheWordTurnsTheLandscapeOff) {
    struct Case {
        std::vector<std::string> args;
        int flag;
    };
    const Case cases[] = {
        {{"mode13"}, 0},
        {{"mode13", "-mjusica"}, 1},
        {{"mode13", "-mjusicaXYZ"}, 1},
        {{"mode13", "-mjusic"}, 0},
        {{"mode13", "-MJUSICA"}, 0},
        {{"mode13", "mjusica"}, 0},
        {{"mode13", ""}, 0},
        {{"mode13", "x", "-mjusica"}, 0},
        {{"mode13", "-mjusica", "x"}, 1},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = c.args;
        std::vector<char*> argv;
        for (std::string& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        EXPECT_EQ(landscapeFlagFrom(int(args.size()), argv.data()), c.flag)
            << (args.size() > 1 ? args[1] : "(none)");
    }
}

TEST(Random, StartsFromStateOne) {
    const std::vector<int32_t> expected = {16838, 5758, 10113, 17515, 31051, 5627};
    std::vector<int32_t> drawn;
    for (size_t i = 0; i < expected.size(); ++i) drawn.push_back(nextRandom());
    EXPECT_EQ(drawn, expected);
}

}  // namespace
