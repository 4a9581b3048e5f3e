// Whole shows on the stand-in data, offline through `mode13-tool capture`: the console
// text from start-up to the report, the frames at chosen ticks against their golden
// hashes, Esc inside each sequence, every missing data file, and the landscape flag.
//
// The golden hashes live in tests/golden/frames.txt. To regenerate them on purpose (after
// looking at the frames, and with the reason in the commit):
//   MODE13_UPDATE_GOLDEN=1 build/tests/show_run_test --gtest_filter='ShowRun.FramesMatchTheirGoldenHashes'
#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/platform.h"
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
                  frames / 70, double(frames / 70 / 60));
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
    platformUseOffline(CaptureSettings{});
    static int ticks = 0;
    ticks = 0;
    if (!soundInit()) return -1;
    SoundModule* module = soundLoadModule("zig.xm");
    if (!module) return -1;
    soundSetTimerCallbacks(70000, true, nullptr, [] { ++ticks; }, nullptr);
    const PlayHandle handle = soundPlayModule(module, true);
    PlayStatus status;
    for (int guard = 0; guard < 70 * 60 * 10; ++guard) {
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
    ASSERT_GT(frames, 70 * 6 * 60) << "the tune should take six to seven minutes";
    ASSERT_LT(frames, 70 * 7 * 60);
    const RunResult run = capture(folder, {});
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.output, startUpText() + reportOf(frames));
}

TEST(ShowRun, EscInsideEachSequenceReportsItsTick) {
    const std::string& folder = dataFolder_();
    ASSERT_FALSE(folder.empty());
    // Ticks inside the opening titles, the room pictures, the tunnel and the spline.
    for (int tick : {1000, 3900, 5200, 7200}) {
        const RunResult run = capture(folder, {"--esc-at", std::to_string(tick)});
        EXPECT_EQ(run.status, 0) << tick;
        EXPECT_EQ(run.output, startUpText() + reportOf(tick) + "vrenko party 98.8") << tick;
    }
}

struct MissingFile {
    const char* name;
    std::string message;
};

TEST(ShowRun, EachMissingFileEndsTheShowBeforeTheDisplayChanges) {
    const std::string& folder = dataFolder_();
    ASSERT_FALSE(folder.empty());
    std::vector<MissingFile> cases;
    for (const char* pcx : {"retro1.pcx", "cm1.pcx", "valo-x.pcx", "vesi.pcx", "land1.pcx", "end2.pcx", "kuva1.pcx",
                            "page02.pcx", "page04.pcx", "page05.pcx", "huone1.pcx", "huone2.pcx", "huone3.pcx",
                            "moekke.dat"})
        cases.push_back({pcx, std::string(pcx) + " not found\n"});
    for (const char* mesh : {"croom.3ds", "kaupunki.3ds", "laati.3ds"})
        cases.push_back({mesh, "\ncan't open " + std::string(mesh) + "\n"});
    for (const MissingFile& c : cases) {
        const std::string without = makeTempDir("missing");
        for (const fs::directory_entry& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != c.name) fs::copy(entry.path(), without / entry.path().filename());
        const RunResult run = capture(without, {});
        EXPECT_EQ(run.status, 255) << c.name;
        const size_t at = run.output.find(c.message);
        ASSERT_NE(at, std::string::npos) << c.name << "\n" << run.output.substr(0, 200);
        EXPECT_EQ(at + c.message.size(), run.output.size()) << c.name << ": the message is the last output";
        EXPECT_EQ(run.output.find("Initializing MIDAS"), std::string::npos) << c.name;
        fs::remove_all(without);
    }
    // The tune is the sound system's to load: its message comes through the fatal sound exit.
    const std::string without = makeTempDir("missing");
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        if (entry.path().filename() != "zig.xm") fs::copy(entry.path(), without / entry.path().filename());
    const RunResult run = capture(without, {});
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.output.find("MIDAS error: zig.xm: not found\n"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("frames:"), std::string::npos);
}

// One captured refresh: its indexed pixels and its palette.
struct Frame {
    std::vector<uint8_t> pixels;
    std::vector<uint8_t> palette;
};

struct PngSource {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    if (source->position + count > source->bytes->size()) png_error(png, "short file");
    std::copy_n(source->bytes->data() + source->position, count, out);
    source->position += count;
}

Frame readIndexedPng(const std::string& path) {
    if (!fs::exists(path)) return Frame{};
    const std::vector<uint8_t> bytes = readFileBytes(path);
    PngSource source{&bytes, 0};
    Frame frame;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Frame{};
    }
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count; ++i) frame.palette.insert(frame.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    frame.pixels.resize(size_t(width) * height);
    std::vector<png_bytep> rows(height);
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = frame.pixels.data() + size_t(y) * width;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return frame;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes, uint64_t hash = 1469598103934665603ull) {
    for (uint8_t b : bytes) hash = (hash ^ b) * 1099511628211ull;
    return hash;
}

std::string frameHash(const Frame& frame) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", (unsigned long long)fnv1a(frame.palette, fnv1a(frame.pixels)));
    return text;
}

// Ticks inside the first four sequences: the landscape with the picture growing in, the
// swapped picture, title lines zooming and placed; the rooms with each overlay; the
// tunnel before and after stage changes and overlays; the spline, its plasma, and both.
const int goldenTicks[] = {60, 500, 1200, 1650, 2200, 3000, 3400, 3700, 4000, 4300, 4500, 5000, 5600, 6300,
                           6700, 7000, 7200, 7450};

const std::string goldenPath = std::string(MODE13_SOURCE_DIR) + "/tests/golden/frames.txt";

std::map<int, std::string> readGolden() {
    std::map<int, std::string> hashes;
    std::ifstream in(goldenPath);
    int tick = 0;
    std::string hash;
    while (in >> tick >> hash) hashes[tick] = hash;
    return hashes;
}

TEST(ShowRun, FramesMatchTheirGoldenHashes) {
    const std::string& folder = dataFolder_();
    ASSERT_FALSE(folder.empty());
    // Kept in the build folder, to be looked at when a hash differs or is regenerated.
    const std::string out = std::string(MODE13_BUILD_DIR) + "/golden-frames";
    fs::remove_all(out);
    std::string ticks;
    for (int tick : goldenTicks) ticks += (ticks.empty() ? "" : ",") + std::to_string(tick);
    const RunResult run = capture(folder, {"--png", out, "--ticks", ticks});
    ASSERT_EQ(run.status, 0) << run.output;

    std::map<int, std::string> actual;
    for (int tick : goldenTicks) {
        char name[32];
        std::snprintf(name, sizeof name, "/frame-%06d.png", tick);
        const Frame frame = readIndexedPng(out + name);
        ASSERT_EQ(frame.pixels.size(), 64000u) << name;
        ASSERT_EQ(frame.palette.size(), 768u) << name;
        actual[tick] = frameHash(frame);
    }
    if (const char* update = std::getenv("MODE13_UPDATE_GOLDEN"); update && *update == '1') {
        std::ofstream file(goldenPath);
        for (const auto& [tick, hash] : actual) file << tick << " " << hash << "\n";
        GTEST_SKIP() << "wrote " << goldenPath << "; the frames are in " << out;
    }
    const std::map<int, std::string> golden = readGolden();
    for (const auto& [tick, hash] : actual) {
        const auto it = golden.find(tick);
        ASSERT_NE(it, golden.end()) << "no golden hash for tick " << tick;
        EXPECT_EQ(hash, it->second) << "tick " << tick << " (frame in " << out << ")";
    }
}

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
        const Frame frame = readIndexedPng(out + name);
        int inked = 0;
        for (int y = 51; y <= 198; ++y)
            for (int x = 0; x < 320; ++x)
                if ((x < 38 || x > 281) && frame.pixels.at(size_t(y) * 320 + size_t(x)) != 0) ++inked;
        return inked;
    };
    EXPECT_EQ(sidesOfTheGround({"-mjusica"}), 0);
    EXPECT_EQ(sidesOfTheGround({"-mjusicaXYZ"}), 0);
    EXPECT_GT(sidesOfTheGround({}), 1000);
    EXPECT_GT(sidesOfTheGround({"-mjusic"}), 1000);
}

}  // namespace
