// Start-up costs: the precalculated tables, the unpacking of a whole "moekke.dat"-sized set
// of blocks, and the encoder that writes such sets.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "data/data.h"
#include "platform/platform.h"
#include "writers/pack.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Picture-like contents: gradients, flat areas, a repeated motif and a little noise, which
// pack at 20..40 % like the show's own blocks.
Bytes blockContents(int index, int bytes) {
    // The generator is seeded from the block's index, so a block has the same bytes in every run
    // and timings can be compared. index % 3 also picks the gradient's slope and which tiles lie
    // flat.
    std::mt19937 rng(uint32_t(index) + 1);
    Bytes v(static_cast<size_t>(bytes));
    for (int i = 0; i < bytes; ++i) {
        const int x = i % screenWidth;
        const int y = i / screenWidth;
        // Dividing by 3 gives runs of equal bytes along a row. For index 20 the slope factor is 20
        // % 3 + 1 = 3, so x = 10, y = 2 gives (10 + 6) / 3 + 20 = 25; sums over 255 wrap.
        uint8_t c = uint8_t((x + y * (index % 3 + 1)) / 3 + index);
        // One in three of the 40x25 tiles is overwritten with values from 200 to 206, which repeat
        // every seven columns along a row.
        if ((x / 40 + y / 25 + index) % 3 == 0) c = uint8_t(200 + (x * y) % 7);
        // About one byte in twelve draws a second number and gains 0, 1 or 2. The order of the
        // draws is part of the contents: another rng() call here would change every later byte.
        if (rng() % 12 == 0) c = uint8_t(c + rng() % 3);
        v[size_t(i)] = c;
    }
    return v;
}

// contents[i] and packed[i] are the same block before and after packing, so both vectors must grow
// together. The byte counts are sums over the whole set.
struct PackedSet {
    std::vector<Bytes> contents;
    std::vector<Bytes> packed;
    size_t unpackedBytes = 0;
    size_t packedBytes = 0;
};

const PackedSet& packedSet() {
    // Built on the first call and then shared. The callers ask for it before their timed loops, so
    // neither the filling nor this first packing is measured.
    static const PackedSet set = [] {
        PackedSet s;
        for (int i = 0; i < packedBlockCount; ++i) {
            s.contents.push_back(blockContents(i, packedBlocks[i].destinationBytes));
            s.packed.push_back(packBlock(s.contents.back().data(), s.contents.back().size()));
            s.unpackedBytes += s.contents.back().size();
            s.packedBytes += s.packed.back().size();
        }
        return s;
    }();
    return set;
}

void BM_SinCosTables(benchmark::State& state) {
    std::vector<int32_t> sines(sinTableEntries);
    std::vector<int32_t> cosines(sinTableEntries);
    for (auto _ : state) {
        buildSinCosTables(sines.data(), cosines.data());
        benchmark::DoNotOptimize(sines.data());
        benchmark::DoNotOptimize(cosines.data());
    }
}
BENCHMARK(BM_SinCosTables)->Unit(benchmark::kMicrosecond);

void BM_TunnelTables(benchmark::State& state) {
    std::vector<uint8_t> depth(size_t(tunnelColumns) * tunnelRows);
    std::vector<uint8_t> angle(depth.size());
    for (auto _ : state) {
        for (int row = 0; row < tunnelRows; ++row) buildTunnelRow(row, depth.data(), angle.data());
        benchmark::DoNotOptimize(depth.data());
        benchmark::DoNotOptimize(angle.data());
    }
    // An item is one table cell, which covers a byte of depth and a byte of angle.
    state.SetItemsProcessed(state.iterations() * int64_t(depth.size()));
}
BENCHMARK(BM_TunnelTables)->Unit(benchmark::kMillisecond);

// All 63 blocks, as the start-up decodes them.
void BM_UnpackAllBlocks(benchmark::State& state) {
    const PackedSet& set = packedSet();
    std::vector<Bytes> out;
    // Each output buffer gets its block's exact unpacked size ahead of the loop, which keeps
    // allocation out of the timing.
    for (const Bytes& c : set.contents) out.emplace_back(c.size());
    for (auto _ : state) {
        for (size_t i = 0; i < set.packed.size(); ++i) {
            const UnpackResult r =
                decodePackedBlock(set.packed[i].data(), set.packed[i].size(), out[i].data(), out[i].size());
            benchmark::DoNotOptimize(r);
        }
    }
    // The rate counts unpacked bytes, the decoder's output and not its input.
    state.SetBytesProcessed(state.iterations() * int64_t(set.unpackedBytes));
    state.counters["packed%"] = 100.0 * double(set.packedBytes) / double(set.unpackedBytes);
}
BENCHMARK(BM_UnpackAllBlocks)->Unit(benchmark::kMillisecond);

void BM_PackPicture(benchmark::State& state) {
    // 64000 bytes are one 320x200 picture.
    const Bytes picture = blockContents(20, 64000);
    size_t packed = 0;
    for (auto _ : state) {
        // The returned vector is allocated and freed inside the loop, so the time includes both.
        const Bytes p = packBlock(picture.data(), picture.size());
        packed = p.size();
        benchmark::DoNotOptimize(p.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(picture.size()));
    state.counters["packed%"] = 100.0 * double(packed) / double(picture.size());
}
BENCHMARK(BM_PackPicture)->Unit(benchmark::kMillisecond);

// The encoder over a whole set of blocks, the size the stand-in generator writes.
void BM_PackAllBlocks(benchmark::State& state) {
    const PackedSet& set = packedSet();
    for (auto _ : state) {
        for (const Bytes& c : set.contents) {
            const Bytes p = packBlock(c.data(), c.size());
            benchmark::DoNotOptimize(p.data());
        }
    }
    state.SetBytesProcessed(state.iterations() * int64_t(set.unpackedBytes));
}
// A fixed count of two passes stops the library from repeating this long row until it reaches its
// usual minimum time.
BENCHMARK(BM_PackAllBlocks)->Unit(benchmark::kMillisecond)->Iterations(2);

}  // namespace
