// The live window's picture scaled on the CPU, for a host without a GPU: one frame into
// the default 960x720 window and into a fullscreen 1440x1080, plain and with the CRT
// look's scan lines, beside one copy of the window's pixels (the least any scaler must
// write).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/platform.h"

namespace {

void BM_WindowScale(benchmark::State& state) {
    const int width = int(state.range(0)), height = int(state.range(1));
    const bool scanLines = state.range(2) != 0;
    std::vector<uint8_t> screen(64000);
    for (size_t i = 0; i < screen.size(); ++i) screen[i] = uint8_t(i * 7 + i / 320);
    uint32_t colours[256];
    for (uint32_t i = 0; i < 256; ++i) colours[i] = (i * 7 & 255) << 16 | (255 - i) << 8 | (i * 13 & 255);
    std::vector<uint32_t> out(size_t(width) * size_t(height));
    WindowScaler scaler;
    resizeWindowScaler(scaler, width, height, scanLines);
    for (auto _ : state) {
        drawScaledScreen(scaler, screen.data(), colours, out.data(), width);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(out.size() * sizeof(uint32_t)));
}
BENCHMARK(BM_WindowScale)
    ->ArgNames({"width", "height", "crt"})
    ->ArgsProduct({{960}, {720}, {0, 1}})
    ->ArgsProduct({{1440}, {1080}, {0, 1}})
    ->Unit(benchmark::kMicrosecond);

void BM_WindowCopy(benchmark::State& state) {
    const size_t pixels = size_t(state.range(0)) * size_t(state.range(1));
    std::vector<uint32_t> from(pixels, 0x123456), to(pixels);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), pixels * sizeof(uint32_t));
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(pixels * sizeof(uint32_t)));
}
BENCHMARK(BM_WindowCopy)->Args({960, 720})->Args({1440, 1080})->Unit(benchmark::kMicrosecond);

}  // namespace
