// One pass of every sequence of the show table on the stand-in data: the updates of one
// tick and one render, with the song at the sequence's first position. A row per
// sequence, named after it, so a new sequence is timed without a line written here.
//
// Beside each time, the pass's floor: the frames of bytes it must move at this core's
// copy speed, plus the per-pixel table lookups it must make at this core's lookup cost,
// both measured just before and just after the row runs (the better of the two), so that
// a shared machine's load weighs on the time and its floor alike; `x_floor` is the time
// over the floor. A sequence without a line in the work table below is timed without a
// floor.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "data/data.h"
#include "entry/entry.h"
#include "kernels/kernels.h"
#include "standin/standin.h"
#include "toolkit/toolkit.h"

namespace {

constexpr double pixels = 64000;

// What a pass must do at the least: whole frames of bytes written (or read where nothing
// is written for them), and table lookups that each wait on a byte of their own.
struct Work {
    double frames = 0;
    double lookups = 0;
};
Work operator+(Work a, Work b) { return {a.frames + b.frames, a.lookups + b.lookups}; }
Work operator*(double n, Work w) { return {n * w.frames, n * w.lookups}; }

constexpr Work frame{1, 0};
constexpr Work pixelLookups{0, pixels};
// A full-frame pass that writes each pixel from one lookup: the grid warp, the remaps,
// the zoom, the plasma; the blur, whose every pixel waits on the one before, counts so.
const Work lookupPass = frame + pixelLookups;
const Work rayGrid = frame + 2 * pixelLookups;       // texel, then its shade
const Work scene = pixelLookups;                     // one layer of texels over the frame
const Work streamedPlasma = 4 * lookupPass + frame;  // add, zoom, blur, remap; the copy back

// Bytes of sprite blended, as frames.
Work spriteBytes(double count, double width, double height) { return {count * width * height / pixels, 0}; }

// The voxel landscape: a height lookup per column and ground row, and one per pixel it
// draws, counted on the stand-in map at the sequences' first offset.
Work voxelLandscape() {
    std::vector<uint8_t> target(frameBytes, 0), ones(65536, 1);
    drawVoxelLandscape(target.data(), landHeightMap, ones.data(), 128);
    const double drawn = double(std::count(target.begin(), target.end(), uint8_t{1}));
    return {0, 150 * 320 + drawn};
}

std::map<std::string, Work> showWork() {
    const Work voxel = voxelLandscape();
    return {
        {"opening titles", voxel + 6 * frame},   // fade step, two merges, present, two clears
        {"room pictures", 2 * frame},
        {"tunnel flight", rayGrid + 2 * frame},
        {"spline of light", 4 * lookupPass + 2 * frame},   // zoom, two blurs, remap; copy, present
        {"picture warp", 3 * lookupPass + 3 * frame},
        {"plane flight", rayGrid + 2 * frame},
        {"loop of light blobs", spriteBytes(loopSamples, 62, 62) + 2 * frame},
        {"tunnel warp", lookupPass + frame},
        {"captions over glowing plasma", streamedPlasma + frame},
        {"turning room", scene + 2 * frame},
        {"triple tunnel", 6 * frame + lookupPass + frame},   // six offset tables read
        {"swirl warp", lookupPass + frame},
        {"city with a rising window", scene + lookupPass + 4 * frame},
        {"spline loop with travelling light", spriteBytes(loopSamples, 5, 5) + lookupPass + 3 * frame},
        {"turning wire outline", 2 * lookupPass + 3 * frame},
        {"landscape window", voxel + lookupPass + frame},
        {"pulsing words over plasma", streamedPlasma + frame},
        {"final tunnel", rayGrid + 3 * frame},
    };
}

// The seconds this thread has run: a busy machine that takes the core away for a while
// does not count against the pass or its floor.
double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// The least of many timings of f, in seconds.
template <class F>
double fastest(int runs, F f) {
    double best = 1e9;
    for (int r = 0; r < runs; ++r) {
        const double start = threadSeconds();
        f();
        best = std::min(best, threadSeconds() - start);
    }
    return best;
}

// This core's cost of a frame copy and of one table lookup: a frame fetched byte by byte
// from a 64 KB table at random indices already at hand, less the copy that moves its
// bytes. The indices cost nothing here: working them out is work a kernel can do in
// vector lanes beside the fetches, so only the fetch itself is the floor's.
struct Costs {
    double frameSeconds = 0;
    double lookupSeconds = 0;
};

Costs measureCosts() {
    std::mt19937 random(1);
    std::vector<uint8_t> from(frameBytes), table(65536), to(frameBytes);
    std::vector<uint16_t> indices(frameBytes);
    for (auto* bytes : {&from, &table})
        for (uint8_t& b : *bytes) b = uint8_t(random());
    for (uint16_t& i : indices) i = uint16_t(random());
    Costs c;
    c.frameSeconds = fastest(2000, [&] {
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    });
    const double fetch = fastest(500, [&] {
        for (int i = 0; i < frameBytes; ++i) to[size_t(i)] = table[indices[size_t(i)]];
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    });
    c.lookupSeconds = std::max(fetch - c.frameSeconds, 0.0) / pixels;
    return c;
}

Costs better(Costs a, Costs b) {
    return {std::min(a.frameSeconds, b.frameSeconds), std::min(a.lookupSeconds, b.lookupSeconds)};
}

std::map<std::string, Work> work;

// The stand-in set written to a temporary folder and loaded as the start-up loads it,
// on the offline machine with no tune: no time passes and no cue is raised.
void loadStandInSet() {
    static bool loaded = false;
    if (loaded) return;
    loaded = true;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("mode13-bench-data-" + std::to_string(getpid()));
    std::string error;
    if (!writeStandInData(folder.string(), error)) {
        std::fprintf(stderr, "mode13-bench: %s\n", error.c_str());
        std::exit(1);
    }
    setenv("MODE13_DATA", folder.c_str(), 1);
    platformUseOffline(OfflineSettings{});
    // The start-up's progress dots would run through the table of results.
    std::fflush(stdout);
    const int console = dup(STDOUT_FILENO);
    const int nowhere = open("/dev/null", O_WRONLY);
    dup2(nowhere, STDOUT_FILENO);
    ::loadShowData();
    std::fflush(stdout);
    dup2(console, STDOUT_FILENO);
    close(nowhere);
    close(console);
    // Kept until the end: some sequences read their own files when they start.
    static const std::filesystem::path kept = folder;
    std::atexit([] { std::filesystem::remove_all(kept); });
}

// The first position a sequence plays at: the end of the one before it.
int32_t firstPosition(int index) { return index == 0 ? 0 : int32_t(showTable[index - 1]->end.position); }

void BM_SequencePass(benchmark::State& state, int index) {
    loadStandInSet();
    songPosition = firstPosition(index);
    SequenceSteps steps = showTable[index]->steps();
    steps.setUp();
    const Costs before = measureCosts();
    double seconds = 0;
    for (auto _ : state) {
        const double start = threadSeconds();
        steps.update();
        steps.render();
        steps.afterPoll();
        seconds += threadSeconds() - start;
    }
    steps.finish();
    const auto found = work.find(showTable[index]->name);
    if (found == work.end() || state.iterations() == 0) return;
    const Costs costs = better(before, measureCosts());
    const double floor = found->second.frames * costs.frameSeconds + found->second.lookups * costs.lookupSeconds;
    state.counters["floor_us"] = floor * 1e6;
    state.counters["lookup_ns"] = costs.lookupSeconds * 1e9;
    state.counters["x_floor"] = seconds / double(state.iterations()) / floor;
}

}  // namespace

// The benchmarks' main: the sequence rows are registered here, once the show table's
// records exist, then every suite runs.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    loadStandInSet();
    const Costs costs = measureCosts();
    work = showWork();
    std::printf("floor: a frame copied in %.2f us (%.1f GB/s), a table lookup %.2f ns (measured again at each row)\n",
                costs.frameSeconds * 1e6, pixels / costs.frameSeconds * 1e-9, costs.lookupSeconds * 1e9);
    for (int i = 0; i < showSequenceCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "BM_Sequence/%02d %s", i + 1, showTable[i]->name);
        benchmark::RegisterBenchmark(name, BM_SequencePass, i)->Unit(benchmark::kMicrosecond);
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
