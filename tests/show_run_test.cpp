// Whole shows on the stand-in data, offline through `mode13-tool capture`: the console
// text from start-up to the report, every refresh against the golden per-position
// digests, Esc inside each sequence, every missing data file, and the landscape flag.
//
// The golden digests live in tests/golden/digests.txt (one per song position, with the
// frame count) and tests/golden/refreshes.txt (a short hash of every refresh, to name the
// first one that differs). To regenerate them on purpose (after looking at the frames,
// and with the reason in the commit):
//   MODE13_UPDATE_GOLDEN=1 build/tests/show_run_test --gtest_filter='ShowRun.EveryRefreshMatchesTheGoldenDigests'
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "platform/platform.h"
#include "support/indexed_png.h"
#include "support/test_support.h"

namespace {

namespace fs = std::filesystem;

// A fresh stand-in data set, made once per test process.
const std::string& dataFolder_() {
    static const std::string folder = [] {
        const std::string dir = makeTempDir("show-run");
        const RunResult made = runProgram({MODE13_TOOL, "data", dir}, "");
        if (made.status != 0) {
            ADD_FAILURE() << "mode13-tool data failed:\n" << made.output;
            return std::string();
        }
        return dir;
    }();
    return folder;
}

RunResult capture(const std::string& folder, const std::vector<std::string>& options) {
    std::vector<std::string> argv = {MODE13_TOOL, "capture"};
    argv.insert(argv.end(), options.begin(), options.end());
    return runProgram(argv, folder);
}

std::string reportOf(int frames) {
    char text[128];
    std::snprintf(text, sizeof text, "vrenko party 28.8k 98.8v 56k.sd\nframes: %d, secs: %d, mins: %f\n", frames,
                  frames / refreshesPerSecond, double(frames / refreshesPerSecond / 60));
    return text;
}

// Everything the start-up prints, in order, up to the sound lines.
std::string startUpText() {
    return ".memo.....\n.data.....\n.3dee..\n.prec" + std::string(4096, '.') +
           "HULLUUUU.. kukua ennöö preelaskee mittöö... murr..." + std::string(400, '.') +
           "Initializing MIDAS Digital Audio System\nMIDAS 1.1.2 sound system module loading...";
}

// The refresh at whose end the sound layer first reports position 99 past row 32: the
// show's last pass polls right after it.
int ticksToTheLastRow(const std::string& folder) {
    setenv("MODE13_DATA", folder.c_str(), 1);
    platformUseOffline(OfflineSettings{});
    static int ticks = 0;
    ticks = 0;
    if (!soundInit()) return -1;
    SoundModule* module = soundLoadModule("zig.xm");
    if (!module) return -1;
    soundSetTimerCallbacks(70000, true, nullptr, [] { ++ticks; }, nullptr);
    const PlayHandle handle = soundPlayModule(module, true);
    PlayStatus status;
    for (int guard = 0; guard < refreshesPerSecond * 60 * 10; ++guard) {
        waitRetrace();
        soundGetPlayStatus(handle, &status);
        if (status.position == 99 && status.row > 32) break;
    }
    unsetenv("MODE13_DATA");   // the shows run below read their own folders
    return status.position == 99 ? ticks : -1;
}

TEST(ShowRun, PlaysToTheEndWithTheStartUpTextAndTheReport) {
    const std::string& folder = dataFolder_();
    ASSERT_FALSE(folder.empty());
    const int frames = ticksToTheLastRow(folder);
    ASSERT_GT(frames, refreshesPerSecond * 6 * 60) << "the tune should take six to seven minutes";
    ASSERT_LT(frames, refreshesPerSecond * 7 * 60);
    const RunResult run = capture(folder, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, startUpText() + reportOf(frames));
}

// The line after a missing file's message: where the show looked, and how to point it
// elsewhere.
std::string lookedInLine(const std::string& folder, const std::string& how) {
    return "mode13: looked in " + fs::canonical(folder).string() + " (" + how +
           "); give the data folder with --data DIR or MODE13_DATA=DIR (the build writes a stand-in set to "
           "build/data)\n";
}

// The stand-in set without `name`, in a folder of its own.
std::string folderWithout(const std::string& name) {
    const std::string without = makeTempDir("missing");
    for (const fs::directory_entry& entry : fs::directory_iterator(dataFolder_()))
        if (entry.path().filename() != name) fs::copy(entry.path(), without / entry.path().filename());
    return without;
}

struct MissingFile {
    const char* name;
    std::string message;
};

// Each message on a line of its own, however the progress marks left the console, then
// the line saying where the show looked; the tune included, all before the sound start-up.
TEST(ShowRun, EachMissingFileEndsTheShowBeforeTheDisplayChanges) {
    ASSERT_FALSE(dataFolder_().empty());
    std::vector<MissingFile> cases;
    for (const char* pcx : {"retro1.pcx", "cm1.pcx", "valo-x.pcx", "vesi.pcx", "land1.pcx", "end2.pcx", "kuva1.pcx",
                            "page02.pcx", "page04.pcx", "page05.pcx", "huone1.pcx", "huone2.pcx", "huone3.pcx",
                            "moekke.dat"})
        cases.push_back({pcx, "\n" + std::string(pcx) + " not found\n"});
    for (const char* mesh : {"croom.3ds", "kaupunki.3ds", "laati.3ds"})
        cases.push_back({mesh, "\ncan't open " + std::string(mesh) + "\n"});
    // The tune is the sound system's to load: its message is the fatal sound exit's.
    cases.push_back({"zig.xm", "\nMIDAS error: zig.xm: not found\n"});
    for (const MissingFile& c : cases) {
        const std::string without = folderWithout(c.name);
        const RunResult run = capture(without, {});
        EXPECT_EQ(run.status, 255) << c.name;
        const std::string ending = c.message + lookedInLine(without, "the current folder");
        EXPECT_TRUE(run.output.ends_with(ending)) << c.name << "\n" << run.output.substr(run.output.size() - 300);
        EXPECT_EQ(run.output.find(c.message), run.output.size() - ending.size()) << c.name << ": the message once";
        EXPECT_EQ(run.output.find("Initializing MIDAS"), std::string::npos) << c.name;
        fs::remove_all(without);
    }
    // Pointed at an empty folder, the line names that folder and where the name came from.
    const std::string empty = makeTempDir("empty");
    const RunResult run = runProgram({MODE13_TOOL, "capture"}, dataFolder_(), {"MODE13_DATA=" + empty});
    EXPECT_EQ(run.status, 255);
    EXPECT_EQ(run.output, ".memo.....\n.data\nretro1.pcx not found\n" + lookedInLine(empty, "MODE13_DATA"));
}

// ---------------------------------------------------------------------------------------
// Golden digests

struct PositionDigest {
    uint32_t position = 0;
    int32_t first = 0;        // the tick of its first refresh
    int32_t refreshes = 0;
    std::string digest;
};

struct ShowDigest {
    int32_t frames = -1;
    std::vector<PositionDigest> positions;               // in order of their first tick
    std::map<uint32_t, std::vector<std::string>> shortHashes;   // per position, per refresh
};

const std::string goldenDigestPath = std::string(MODE13_SOURCE_DIR) + "/tests/golden/digests.txt";
const std::string goldenRefreshPath = std::string(MODE13_SOURCE_DIR) + "/tests/golden/refreshes.txt";
constexpr size_t shortHashDigits = 4;

// The "digest ..." lines of a capture's output (or the golden file, the same lines with
// the word left off).
void readDigestLines(std::istream& in, ShowDigest& show) {
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string word;
        words >> word;
        if (word == "digest") words >> word;
        if (word == "frames") words >> show.frames;
        if (word != "position") continue;
        PositionDigest p;
        std::string first, refreshes;
        words >> p.position >> first >> p.first >> refreshes >> p.refreshes >> p.digest;
        show.positions.push_back(p);
    }
}

// A capture's refresh list ("tick position hash" per line) as short hashes per position:
// the hash's top 16 bits, which depend on every byte (its low bits see only a few).
void readRefreshList(const std::string& path, ShowDigest& show) {
    std::ifstream in(path);
    int32_t tick = 0;
    uint32_t position = 0;
    std::string hash;
    while (in >> tick >> position >> hash) show.shortHashes[position].push_back(hash.substr(0, shortHashDigits));
}

ShowDigest readGoldenDigest() {
    ShowDigest golden;
    std::ifstream digests(goldenDigestPath);
    readDigestLines(digests, golden);
    std::ifstream refreshes(goldenRefreshPath);
    std::string line;
    while (std::getline(refreshes, line)) {
        std::istringstream words(line);
        uint32_t position = 0;
        if (!(words >> position)) continue;
        std::string hash;
        while (words >> hash) golden.shortHashes[position].push_back(hash);
    }
    return golden;
}

void writeGoldenDigest(const ShowDigest& show) {
    std::ofstream digests(goldenDigestPath);
    digests << "# Every refresh of the stand-in show, folded per song position: `mode13-tool capture --digest`.\n";
    digests << "frames " << show.frames << "\n";
    for (const PositionDigest& p : show.positions)
        digests << "position " << p.position << " first " << p.first << " refreshes " << p.refreshes << " "
                << p.digest << "\n";
    std::ofstream refreshes(goldenRefreshPath);
    for (const PositionDigest& p : show.positions) {
        refreshes << p.position;
        for (const std::string& hash : show.shortHashes.at(p.position)) refreshes << " " << hash;
        refreshes << "\n";
    }
}

// The whole stand-in show's digests, captured once per test process.
const ShowDigest& showDigest() {
    static const ShowDigest digest = [] {
        ShowDigest show;
        const std::string& folder = dataFolder_();
        if (folder.empty()) return show;
        const std::string list = makeTempDir("digests") + "/refreshes.txt";
        const RunResult run = capture(folder, {"--digest", "--refresh-digests", list});
        if (run.status != 0) {
            ADD_FAILURE() << run.output;
            return show;
        }
        std::istringstream out(run.output);
        readDigestLines(out, show);
        readRefreshList(list, show);
        return show;
    }();
    return digest;
}

const PositionDigest* findPosition(const ShowDigest& show, uint32_t position) {
    for (const PositionDigest& p : show.positions)
        if (p.position == position) return &p;
    return nullptr;
}

// The first refresh of a position whose short hash differs from the golden one's (or
// the first one past the shorter list).
int32_t firstDifferingRefresh(const ShowDigest& actual, const ShowDigest& golden, const PositionDigest& p) {
    static const std::vector<std::string> none;
    const auto a = actual.shortHashes.find(p.position);
    const auto g = golden.shortHashes.find(p.position);
    const std::vector<std::string>& mine = a == actual.shortHashes.end() ? none : a->second;
    const std::vector<std::string>& theirs = g == golden.shortHashes.end() ? none : g->second;
    size_t i = 0;
    while (i < mine.size() && i < theirs.size() && mine[i] == theirs[i]) ++i;
    return p.first + int32_t(i);
}

TEST(ShowRun, EveryRefreshMatchesTheGoldenDigests) {
    const ShowDigest& actual = showDigest();
    ASSERT_GT(actual.frames, 0);
    ASSERT_EQ(actual.positions.size(), 100u) << "the stand-in tune plays positions 0..99";
    if (const char* update = std::getenv("MODE13_UPDATE_GOLDEN"); update && *update == '1') {
        writeGoldenDigest(actual);
        GTEST_SKIP() << "wrote " << goldenDigestPath << " and " << goldenRefreshPath;
    }
    const ShowDigest golden = readGoldenDigest();
    ASSERT_FALSE(golden.positions.empty()) << "no golden digests in " << goldenDigestPath;
    for (const PositionDigest& mine : actual.positions) {
        const PositionDigest* theirs = findPosition(golden, mine.position);
        if (theirs && theirs->first == mine.first && theirs->refreshes == mine.refreshes &&
            theirs->digest == mine.digest)
            continue;
        // The first position that differs: name it and its first differing refresh, and
        // leave that refresh and its neighbours as PNGs to look at.
        const int32_t tick = firstDifferingRefresh(actual, golden, mine);
        const std::string out = std::string(MODE13_BUILD_DIR) + "/digest-frames";
        fs::remove_all(out);
        const std::string ticks = std::to_string(std::max(0, tick - 1)) + "," + std::to_string(tick) + "," +
                                  std::to_string(tick + 1);
        capture(dataFolder_(), {"--png", out, "--ticks", ticks});
        FAIL() << "song position " << mine.position << " differs from its golden digest, first at refresh " << tick
               << " (refresh " << tick - mine.first + 1 << " of the position; golden: "
               << (theirs ? std::to_string(theirs->refreshes) + " refreshes from " + std::to_string(theirs->first)
                          : std::string("no such position"))
               << "); frames " << ticks << " are in " << out;
    }
    EXPECT_EQ(actual.frames, golden.frames);
}

// Esc in the middle of each sequence of the show table, at the middle of its span in the
// golden digests: the report counts exactly the ticks played, then the farewell line.
class EscInside : public ::testing::TestWithParam<int> {};

TEST_P(EscInside, ReportsItsTickAndSaysFarewell) {
    const ShowSequence& sequence = *showTable[GetParam()];
    const ShowDigest golden = readGoldenDigest();
    const uint32_t startPosition = GetParam() == 0 ? 0 : showTable[GetParam() - 1]->end.position;
    const PositionDigest* start = findPosition(golden, startPosition);
    const PositionDigest* end = findPosition(golden, sequence.end.position);
    ASSERT_TRUE(start && end) << sequence.name << ": its positions are not in " << goldenDigestPath;
    const int32_t last = sequence.end.pastRow >= 0 ? golden.frames : end->first;
    const int32_t tick = (start->first + last) / 2;
    const RunResult run = capture(dataFolder_(), {"--esc-at", std::to_string(tick)});
    EXPECT_EQ(run.status, 0) << sequence.name;
    EXPECT_EQ(run.output, startUpText() + reportOf(tick) + "vrenko party 98.8") << sequence.name << " at " << tick;
}

INSTANTIATE_TEST_SUITE_P(EachSequence, EscInside, ::testing::Range(0, showSequenceCount),
                         [](const ::testing::TestParamInfo<int>& info) { return "Sequence" + std::to_string(info.param + 1); });

TEST(ShowRun, WithoutTheLandscapeTheGroundStaysBlack) {
    const std::string& folder = dataFolder_();
    ASSERT_FALSE(folder.empty());
    // Position 5 or so: a title line is zooming in the middle; the sides show only ground.
    constexpr int tick = 1650;
    auto sidesOfTheGround = [&](const std::vector<std::string>& showArguments) {
        const std::string out = makeTempDir("mjusica");
        std::vector<std::string> options = {"--png", out, "--ticks", std::to_string(tick)};
        if (!showArguments.empty()) options.push_back("--");
        options.insert(options.end(), showArguments.begin(), showArguments.end());
        const RunResult run = capture(folder, options);
        EXPECT_EQ(run.status, 0) << run.output;
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", tick);
        const IndexedFrame frame = readIndexedPng(out + name);
        int inked = 0;
        for (int y = 51; y <= 198; ++y)
            for (int x = 0; x < screenWidth; ++x)
                if ((x < 38 || x > 281) && frame.pixels.at(size_t(y) * screenWidth + size_t(x)) != 0) ++inked;
        return inked;
    };
    EXPECT_EQ(sidesOfTheGround({"-mjusica"}), 0);
    EXPECT_EQ(sidesOfTheGround({"-mjusicaXYZ"}), 0);
    EXPECT_GT(sidesOfTheGround({}), 1000);
    EXPECT_GT(sidesOfTheGround({"-mjusic"}), 1000);
}

}  // namespace
