// One pass of every sequence of the show table on the stand-in data: the updates of one
// tick and one render, with the song at the sequence's first position. A row per
// sequence, named after it, so a new sequence is timed without a line written here.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "entry/entry.h"
#include "standin/standin.h"

namespace {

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
    ::loadShowData();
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
    for (auto _ : state) {
        steps.update();
        steps.render();
        steps.afterPoll();
    }
    steps.finish();
}

}  // namespace

// The benchmarks' main: the sequence rows are registered here, once the show table's
// records exist, then every suite runs.
int main(int argc, char** argv) {
    for (int i = 0; i < showSequenceCount; ++i) {
        char name[64];
        std::snprintf(name, sizeof name, "BM_Sequence/%02d %s", i + 1, showTable[i]->name);
        benchmark::RegisterBenchmark(name, BM_SequencePass, i)->Unit(benchmark::kMicrosecond);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
