// The cue sheet of `mode13-tool cues`, and whole-show runs through `mode13-tool capture`
// on the stand-in data with a fast tune in place of the show's own.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "support/test_support.h"
#include "writers/xm.h"

namespace {

constexpr int channels = 2;

XmModule fastModule() {
    XmModule module;
    module.channels = channels;
    module.defaultSpeed = 2;     // with 175 BPM one player tick per 70 Hz refresh: a row is 2 ticks
    module.defaultBpm = 175;
    return module;
}

void put(XmPattern& pattern, int row, int channel, uint8_t effect, uint8_t param) {
    XmCell& cell = cellAt(pattern, channels, row, channel);
    cell.effect = effect;
    cell.param = param;
}

// Syncs on rows reached only through the three ways the order of rows can change:
//   position 0: a sync on row 0, then a break on row 2 into row 4 of the next pattern;
//   position 1: a sync on row 3 (skipped by the break), one on row 4 (where the break
//     lands), one on row 5, the start of a loop that row 6 plays twice more; row 7 jumps
//     to position 3;
//   position 2: a sync that the jump skips;
//   position 3: two syncs on one row, then the end of the song.
std::vector<uint8_t> routedTune() {
    XmModule module = fastModule();
    XmPattern p0 = emptyPattern(8, channels);
    put(p0, 0, 0, xmEffectSync, 0x01);
    put(p0, 2, 1, xmEffectPatternBreak, 0x04);
    XmPattern p1 = emptyPattern(8, channels);
    put(p1, 3, 0, xmEffectSync, 0x02);
    put(p1, 4, 1, xmEffectSync, 0x03);
    put(p1, 5, 0, xmEffectExtended, 0x60);
    put(p1, 5, 1, xmEffectSync, 0x04);
    put(p1, 6, 0, xmEffectExtended, 0x62);
    put(p1, 7, 1, xmEffectPositionJump, 0x03);
    XmPattern p2 = emptyPattern(4, channels);
    put(p2, 0, 0, xmEffectSync, 0x12);
    XmPattern p3 = emptyPattern(4, channels);
    put(p3, 0, 0, xmEffectSync, 0x13);
    put(p3, 0, 1, xmEffectSync, 0x14);
    put(p3, 1, 0, xmEffectSync, 0x00);
    module.patterns = {p0, p1, p2, p3};
    module.orders = {0, 1, 2, 3};
    return writeXm(module);
}

RunResult runCues(const std::string& file) { return runProgram({MODE13_TOOL, "cues", file}, ""); }

TEST(Cues, FollowBreaksJumpsAndLoopsAsPlayed) {
    const std::string folder = makeTempDir("cues");
    writeFileBytes(folder + "/routed.xm", routedTune());
    const RunResult run = runCues(folder + "/routed.xm");
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output,
              "0 0 0 0x01 1\n"          // row 0 starts at once
              "6 1 4 0x03 3\n"          // rows 0..2 of position 0, then the break's row 4
              "8 1 5 0x04 4\n"
              "12 1 5 0x04 4\n"         // the loop plays rows 5 and 6 three times
              "16 1 5 0x04 4\n"
              "22 3 0 0x13 1+3\n"       // row 7 jumps over position 2
              "22 3 0 0x14 1+4\n"       // channel order within a row
              "24 3 1 0x00 -\n"
              "positions 4 syncs 8 ticks 30\n");
}

TEST(Cues, MissingOrDamagedFileIsFatal) {
    const std::string folder = makeTempDir("cues-bad");
    std::vector<uint8_t> damaged = routedTune();
    damaged.resize(damaged.size() / 2);
    writeFileBytes(folder + "/damaged.xm", damaged);
    for (const std::string& file : {folder + "/missing.xm", folder + "/damaged.xm"}) {
        const RunResult run = runCues(file);
        EXPECT_EQ(run.status, 255) << file;
        EXPECT_TRUE(std::regex_match(run.output, std::regex("MIDAS error: [^\n]+\n"))) << run.output;
    }
    EXPECT_EQ(runProgram({MODE13_TOOL, "cues"}, "").status, 2);
}

// ---------------------------------------------------------------------------------------
// Whole shows

// 100 positions: 99 of one row (2 ticks each), then position 99 of 40 rows, where the
// show ends once row 33 plays (tick 99 * 2 + 33 * 2 = 264 of the song). A few syncs on
// the way, and one on that row to read its tick from the cue sheet.
constexpr int endRowTick = 264;

std::vector<uint8_t> fastShowTune() {
    XmModule module = fastModule();
    XmPattern single = emptyPattern(1, channels);
    XmPattern cued = emptyPattern(1, channels);
    put(cued, 0, 0, xmEffectSync, 0x12);
    XmPattern last = emptyPattern(40, channels);
    put(last, 5, 0, xmEffectSync, 0x03);
    put(last, 33, 0, xmEffectSync, 0x01);
    module.patterns = {single, cued, last};
    module.orders.assign(99, 0);
    for (int position : {3, 20, 50, 94}) module.orders[size_t(position)] = 1;
    module.orders.push_back(2);
    return writeXm(module);
}

// A data folder for whole-show runs, made once: the stand-in set with the fast tune.
const std::string& showFolder() {
    static const std::string folder = [] {
        const std::string dir = makeTempDir("show-data");
        const RunResult data = runProgram({MODE13_TOOL, "data", dir}, "");
        if (data.status != 0) return std::string();
        writeFileBytes(dir + "/zig.xm", fastShowTune());
        return dir;
    }();
    return folder;
}

RunResult capture(const std::vector<std::string>& options, const std::vector<std::string>& env = {}) {
    std::vector<std::string> argv = {MODE13_TOOL, "capture"};
    argv.insert(argv.end(), options.begin(), options.end());
    return runProgram(argv, showFolder(), env);
}

std::string reportOf(int frames) {
    std::ostringstream text;
    text << "vrenko party 28.8k 98.8v 56k.sd\nframes: " << frames << ", secs: " << frames / refreshesPerSecond
         << ", mins: " << frames / refreshesPerSecond / 60 << ".000000\n";
    return text.str();
}

bool endsWith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(WholeShow, EndsAfterTheLastRowWithTheReportOfItsTicks) {
    ASSERT_FALSE(showFolder().empty()) << "mode13-tool data failed";
    const RunResult cues = runCues(showFolder() + "/zig.xm");
    EXPECT_NE(cues.output.find(std::to_string(endRowTick) + " 99 33 0x01 1\n"), std::string::npos)
        << cues.output;
    const RunResult run = capture({});
    EXPECT_EQ(run.status, 0) << run.output;
    // The poll that sees row 33 follows the refresh in which it started.
    EXPECT_TRUE(endsWith(run.output, reportOf(endRowTick + 1))) << run.output;
    EXPECT_NE(run.output.find("Initializing MIDAS Digital Audio System\n"
                              "MIDAS 1.1.2 sound system module loading..."),
              std::string::npos)
        << run.output;
}

TEST(WholeShow, EscReportsItsTickAndTheAbortLine) {
    ASSERT_FALSE(showFolder().empty()) << "mode13-tool data failed";
    const RunResult run = capture({"--esc-at", "100"});
    EXPECT_EQ(run.status, 0) << run.output;
    EXPECT_TRUE(endsWith(run.output, reportOf(100) + "vrenko party 98.8")) << run.output;
}

std::map<std::string, std::vector<uint8_t>> filesUnder(const std::string& folder) {
    std::map<std::string, std::vector<uint8_t>> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files[entry.path().filename().string()] = readFileBytes(entry.path().string());
    return files;
}

TEST(WholeShow, CapturesAreTheSameBytesOnEveryRun) {
    ASSERT_FALSE(showFolder().empty()) << "mode13-tool data failed";
    std::vector<std::map<std::string, std::vector<uint8_t>>> pictures;
    std::vector<std::vector<uint8_t>> sounds;
    for (int run = 0; run < 2; ++run) {
        const std::string out = makeTempDir("capture");
        const RunResult result =
            capture({"--png", out + "/png", "--wav", out + "/show.wav", "--every", "40", "--", "-mjusica"});
        ASSERT_EQ(result.status, 0) << result.output;
        pictures.push_back(filesUnder(out + "/png"));
        sounds.push_back(readFileBytes(out + "/show.wav"));
    }
    EXPECT_GE(pictures[0].size(), 6u);
    EXPECT_GT(sounds[0].size(), size_t(endRowTick) * samplesPerRefresh * 4);
    EXPECT_TRUE(pictures[0] == pictures[1]);
    EXPECT_TRUE(sounds[0] == sounds[1]);
}

TEST(WholeShow, FailingSoundCallsEndWithTheirMessageAndNoReport) {
    ASSERT_FALSE(showFolder().empty()) << "mode13-tool data failed";
    for (const char* name : {"config", "init", "loadModule", "setTimer", "play", "setSync", "playStatus", "stop",
                             "freeModule", "removeTimer", "close"}) {
        const RunResult run = capture({}, {std::string("MODE13_FAIL=") + name});
        EXPECT_EQ(run.status, 255) << name << "\n" << run.output;
        EXPECT_TRUE(std::regex_search(run.output, std::regex("MIDAS error: [^\n]+\n$"))) << name << "\n" << run.output;
        EXPECT_EQ(run.output.find("frames:"), std::string::npos) << name;
    }
    const RunResult ignored = capture({}, {"MODE13_FAIL=startup"});
    EXPECT_EQ(ignored.status, 0) << ignored.output;
    EXPECT_TRUE(endsWith(ignored.output, reportOf(endRowTick + 1))) << ignored.output;
}

TEST(Capture, RejectsBadOptions) {
    const std::vector<std::vector<std::string>> cases = {
        {"--every", "0"}, {"--every", "x"}, {"--every"},         {"--ticks", "1,,2"}, {"--ticks", "-1"},
        {"--ticks", ""},  {"--esc-at", "-5"}, {"--esc-at", "7s"}, {"--png", ""},      {"--fast"},
        {"-mjusica"},
    };
    for (const auto& options : cases) {
        std::vector<std::string> argv = {MODE13_TOOL, "capture"};
        argv.insert(argv.end(), options.begin(), options.end());
        const RunResult run = runProgram(argv, "");
        EXPECT_EQ(run.status, 2) << options[0];
        EXPECT_NE(run.output.find("try 'mode13-tool capture --help'"), std::string::npos) << options[0];
    }
}

}  // namespace
