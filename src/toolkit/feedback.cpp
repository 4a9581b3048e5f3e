// src/toolkit/feedback.cpp — the full-frame filters of the glowing feedback chain: the
// zooming resample, the rotated texture window, the table remap and the blur with decay.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

#include "gfx/gfx.h"
#include "toolkit/toolkit.h"

namespace {

constexpr double fixedOne = 65536.0;
constexpr int blurFirst = screenWidth + 1;                       // 321
constexpr int blurLast = frameBytes - screenWidth - 2;           // 63,678
constexpr int blurDarkening = 3;
constexpr int textureCentre = 128;

// Per-pixel 16.16 steps of a turned, scaled sampling: u advances by dc and v falls by ds
// along a row; a row down adds ds to u and dc to v.
struct Stepping {
    uint32_t dc = 0;
    uint32_t ds = 0;
};

Stepping steppingFor(float scale, float angle) {
    const double turn = -static_cast<double>(angle);
    Stepping s;
    s.dc = static_cast<uint32_t>(truncToInt32(std::cos(turn) * fixedOne * scale));
    s.ds = static_cast<uint32_t>(truncToInt32(std::sin(turn) * fixedOne * scale));
    return s;
}

// The integer part of a 16.16 value, the shift arithmetic.
int32_t whole(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 16; }

bool insideSampledSource(int32_t su, int32_t sv) {
    return su > 0 && su < screenWidth && sv > 0 && sv < screenHeight;
}

}  // namespace

namespace {

// The unturned zoom samples every row at the same source columns, so a row's bytes are
// gathered sixteen at a time by a plan made once a call. With a scale near 1 the columns
// of a block of sixteen destination pixels step by 0 or 1, so lane j takes source byte
// offset[j] + j for a few distinct offsets only: the block is that many sixteen-byte loads
// of the source row, each masked to its lanes and or-ed together.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
constexpr int zoomBlock = 16;
constexpr int zoomParts = 4;   // loads a block may take; a block needing more goes by bytes

struct ZoomBlock {
    int x = 0;                    // the block's first destination column
    bool gathered = false;        // false: sampled byte by byte
    int32_t offset[zoomParts] = {};
    Bytes16 lanes[zoomParts] = {};
#if defined(__wasm_simd128__)
    // On the page a block whose sixteen source columns lie within sixteen bytes of the row
    // is one load from column base and one swizzle, a byte lookup inside the vector (lane
    // j takes loaded byte pick[j] = sourceColumn[x + j] - base): the same bytes as the
    // masked loads, in two instructions where those take three a load. x86 without SSSE3
    // has no such lookup, so the native build keeps the masked loads.
    bool picked = false;
    int32_t base = 0;
    Bytes16 pick = {};
#endif
};

struct ZoomPlan {
    ZoomBlock blocks[screenWidth / zoomBlock];
    int blockCount = 0;
    int parts = 1;                // loads every gathered block takes (the most any needs)
    int tail = 0;                 // columns from here to the run's end go byte by byte
};

// Blocks of the run [first, end) whose loads stay inside a source row (offsets from
// 1 - 15 up, ending before the row's end), so no load leaves the frame at row 1 or 199.
ZoomPlan planZoomRows(const int32_t* sourceColumn, int first, int end) {
    ZoomPlan plan;
    int x = first;
    for (; x + zoomBlock <= end; x += zoomBlock) {
        ZoomBlock& b = plan.blocks[plan.blockCount++];
        b.x = x;
#if defined(__wasm_simd128__)
        const auto [low, high] = std::minmax_element(sourceColumn + x, sourceColumn + x + zoomBlock);
        b.base = std::min(*low, screenWidth - zoomBlock);
        if (b.base >= 0 && *high - b.base < zoomBlock) {
            for (int j = 0; j < zoomBlock; ++j) b.pick[j] = static_cast<uint8_t>(sourceColumn[x + j] - b.base);
            b.picked = b.gathered = true;
            continue;
        }
#endif
        int count = 0;
        bool fits = true;
        for (int j = 0; j < zoomBlock; ++j) {
            const int32_t offset = sourceColumn[x + j] - j;
            int k = 0;
            while (k < count && b.offset[k] != offset) ++k;
            if (k == count) {
                fits = count < zoomParts && offset + zoomBlock <= screenWidth;
                if (!fits) break;
                b.offset[count++] = offset;
            }
            b.lanes[k][j] = 0xFF;
        }
        b.gathered = fits;
        if (fits) {
            plan.parts = std::max(plan.parts, count);
            for (int k = count; k < zoomParts; ++k) b.offset[k] = b.offset[0];   // lanes stay 0
        }
    }
    plan.tail = x;
    return plan;
}

}  // namespace

void zoomFeedback(float scale, float angle, const uint8_t* source, uint8_t* destination,
                  int keyColour) {
    const Stepping s = steppingFor(scale, angle);
    const uint32_t u0 = 160u * 65536u - 160u * (s.dc + s.ds);
    const uint32_t v0 = 100u * 65536u - 100u * (s.dc - s.ds);

    // Unturned: every row samples the same source columns, so find them once. Unless the
    // stepping wraps (a scale far beyond any the show uses), the columns move one way
    // along the row and the valid ones are one run.
    int32_t sourceColumn[screenWidth] = {};
    int first = screenWidth, end = 0, valid = 0;
    if (s.ds == 0) {
        uint32_t u = u0;
        for (int x = 0; x < screenWidth; ++x, u += s.dc) {
            const int32_t su = whole(u);
            sourceColumn[x] = su;
            if (su > 0 && su < screenWidth) {
                first = std::min(first, x);
                end = x + 1;
                ++valid;
            }
        }
    }
    // A frame zoomed onto itself would read bytes this call has written; it goes the
    // plain way below.
    if (s.ds == 0 && valid == end - first && source != destination) {
        const bool keyed = keyColour >= 0 && keyColour <= 255;   // a byte can match it
        const uint8_t key = static_cast<uint8_t>(keyColour);
        const ZoomPlan plan = planZoomRows(sourceColumn, first, end);
        for (int y = 0; y < screenHeight; ++y) {
            const int32_t sv = whole(v0 + static_cast<uint32_t>(y) * s.dc);
            if (sv <= 0 || sv >= screenHeight) {
                continue;
            }
            const uint8_t* from = source + sv * screenWidth;
            uint8_t* to = destination + y * screenWidth;
            auto sampleBytes = [&](int x0, int x1) {
                for (int x = x0; x < x1; ++x) {
                    const uint8_t sample = from[sourceColumn[x]];
                    if (!keyed || sample != key) to[x] = sample;
                }
            };
            for (int n = 0; n < plan.blockCount; ++n) {
                const ZoomBlock& b = plan.blocks[n];
                if (!b.gathered) {
                    sampleBytes(b.x, b.x + zoomBlock);
                    continue;
                }
                Bytes16 got = {};
#if defined(__wasm_simd128__)
                if (b.picked) {
                    got = reinterpret_cast<Bytes16>(wasm_i8x16_swizzle(wasm_v128_load(from + b.base), reinterpret_cast<v128_t>(b.pick)));
                }
                for (int k = 0; k < plan.parts && !b.picked; ++k) {
#else
                for (int k = 0; k < plan.parts; ++k) {
#endif
                    Bytes16 part;
                    std::memcpy(&part, from + b.offset[k], sizeof part);
                    got |= part & b.lanes[k];
                }
                if (keyed) {
                    Bytes16 old;
                    std::memcpy(&old, to + b.x, sizeof old);
                    const Bytes16 isKey = reinterpret_cast<Bytes16>(got == Bytes16{} + key);
                    got = (old & isKey) | (got & ~isKey);
                }
                std::memcpy(to + b.x, &got, sizeof got);
            }
            sampleBytes(plan.tail, end);
        }
        return;
    }

    for (int y = 0; y < screenHeight; ++y) {
        uint32_t u = u0 + static_cast<uint32_t>(y) * s.ds;
        uint32_t v = v0 + static_cast<uint32_t>(y) * s.dc;
        uint8_t* to = destination + y * screenWidth;
        for (int x = 0; x < screenWidth; ++x, u += s.dc, v -= s.ds) {
            const int32_t su = whole(u), sv = whole(v);
            if (insideSampledSource(su, sv)) {
                const uint8_t sample = source[sv * screenWidth + su];
                if (sample != keyColour) {
                    to[x] = sample;
                }
            }
        }
    }
}

namespace {

typedef uint32_t Steps __attribute__((vector_size(16)));
constexpr int rotatedLanes = 4;

}  // namespace

void drawRotatedTexture(float scale, float angle, uint8_t* destination, const uint8_t* texture,
                        int rowStart, int rowEnd, int colStart, int colEnd) {
    const Stepping s = steppingFor(scale, angle);
    const uint32_t u0 = textureCentre * 65536u - textureCentre * (s.dc + s.ds);
    const uint32_t v0 = textureCentre * 65536u - textureCentre * (s.dc - s.ds);

    // The window is the caller's; the part of it off the screen is skipped, with the
    // stepping of the rest unchanged.
    const int top = std::max(rowStart, 0), bottom = std::min(rowEnd, screenHeight);
    const int left = std::max(colStart, 0), right = std::min(colEnd, screenWidth);
    const uint32_t firstColumn = static_cast<uint32_t>(left) - static_cast<uint32_t>(colStart);
    for (int y = top; y < bottom; ++y) {
        const uint32_t r = static_cast<uint32_t>(y) - static_cast<uint32_t>(rowStart);
        uint32_t u = u0 + r * s.ds + firstColumn * s.dc;
        uint32_t v = v0 + r * s.dc - firstColumn * s.ds;
        uint8_t* to = destination + y * screenWidth;
        auto put = [&](int x, uint32_t index) {
            const uint8_t texel = texture[index];
            to[x] = texel != 0 ? texel : to[x];
        };
        // Four pixels' texel indices at once: pixel x + k has u + k dc and v - k ds, the
        // sums the stepping's additions reach (all modulo 2^32).
        int x = left;
        if (right - left >= rotatedLanes) {
            const Steps ks = {0, 1, 2, 3};
            Steps us = u + ks * s.dc, vs = v - ks * s.ds;
            for (; x + rotatedLanes <= right; x += rotatedLanes, us += rotatedLanes * s.dc, vs -= rotatedLanes * s.ds) {
                const Steps index = ((vs >> 8) & 0xFF00) | ((us >> 16) & 0xFF);
                for (int k = 0; k < rotatedLanes; ++k) put(x + k, index[k]);
            }
            u = us[0];
            v = vs[0];
        }
        for (; x < right; ++x, u += s.dc, v -= s.ds) put(x, ((v >> 16) & 255) * 256 + ((u >> 16) & 255));
    }
}

void remapThroughTable(const uint8_t* low, const uint8_t* high, uint8_t* destination,
                       const uint8_t* table) {
#if defined(__wasm_simd128__)
    // On the page: sixteen lookups gathered into one vector and stored at once.
    for (int i = 0; i < frameBytes; i += 16)
        wasm_v128_store(destination + i, lookUpSixteen(table, wasm_v128_load(low + i), wasm_v128_load(high + i)));
#else
    // destination[i] = table[high[i] * 256 + low[i]]. Interleaving sixteen low bytes with
    // their high bytes gives the sixteen indices as 16-bit lanes at once (low byte first);
    // the lookups remain one load each, but nothing else is done a byte at a time.
    static_assert(std::endian::native == std::endian::little);
    typedef uint8_t Bytes16 __attribute__((vector_size(16)));
    typedef uint16_t Indices __attribute__((vector_size(16)));
    constexpr int step = sizeof(Bytes16), half = step / 2;
    static_assert(frameBytes % step == 0);
    for (int i = 0; i < frameBytes; i += step) {
        Bytes16 l, h;
        std::memcpy(&l, low + i, sizeof l);
        std::memcpy(&h, high + i, sizeof h);
        const Indices first = reinterpret_cast<Indices>(
            __builtin_shufflevector(l, h, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
        const Indices second = reinterpret_cast<Indices>(
            __builtin_shufflevector(l, h, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
        for (int k = 0; k < half; ++k) destination[i + k] = table[first[k]];
        for (int k = 0; k < half; ++k) destination[i + half + k] = table[second[k]];
    }
#endif
}

namespace {

// The blur's chain: each new byte is max(o + r, 0) >> 2, with r the new byte on its right
// and o its other three neighbours summed less 12 (floor(s / 4) - 3 = floor((s - 12) / 4)).
int blurStep(int others, int right) { return std::max(others + right, 0) >> 2; }

// The pass over offsets high down to low, pixel by pixel as defined: the edge rows, which
// are not whole rows.
void blurSpan(uint8_t* image, int low, int high) {
    int right = image[high + 1];
    for (int i = high; i >= low; --i) {
        right = blurStep(image[i - 1] + image[i - screenWidth] + image[i + screenWidth] - 4 * blurDarkening, right);
        image[i] = static_cast<uint8_t>(right);
    }
}

// A whole row's chain is cut into eight runs of 40 pixels that step side by side, one run
// to each 16-bit lane of a vector: lane s holds pixel 40 s + j at step j. The row's
// values are turned into that order and back by 8x8 transposes.
typedef int16_t Lanes __attribute__((vector_size(16)));
constexpr int laneCount = 8;
constexpr int runLength = screenWidth / laneCount;   // 40
static_assert(runLength % laneCount == 0);
using LaneRow = Lanes[runLength];   // [j] lane s: pixel 40 s + j of the row

template <int... k>
Lanes pick(Lanes a, Lanes b) {
    return __builtin_shufflevector(a, b, k...);
}

// Eight vectors of eight lanes transposed in place: three rounds of interleaving, by one,
// two and four lanes.
[[gnu::always_inline]] inline void transpose(Lanes (&m)[laneCount]) {
    Lanes a[laneCount], b[laneCount];
    for (int k = 0; k < laneCount; k += 2) {
        a[k] = pick<0, 8, 1, 9, 2, 10, 3, 11>(m[k], m[k + 1]);
        a[k + 1] = pick<4, 12, 5, 13, 6, 14, 7, 15>(m[k], m[k + 1]);
    }
    for (int k = 0; k < laneCount; k += 4) {
        b[k] = pick<0, 1, 8, 9, 2, 3, 10, 11>(a[k], a[k + 2]);
        b[k + 1] = pick<4, 5, 12, 13, 6, 7, 14, 15>(a[k], a[k + 2]);
        b[k + 2] = pick<0, 1, 8, 9, 2, 3, 10, 11>(a[k + 1], a[k + 3]);
        b[k + 3] = pick<4, 5, 12, 13, 6, 7, 14, 15>(a[k + 1], a[k + 3]);
    }
    // b[k] holds columns 2k and 2k + 1 of rows 0-3, b[k + 4] the same of rows 4-7.
    for (int k = 0; k < laneCount / 2; ++k) {
        m[2 * k] = pick<0, 1, 2, 3, 8, 9, 10, 11>(b[k], b[k + 4]);
        m[2 * k + 1] = pick<4, 5, 6, 7, 12, 13, 14, 15>(b[k], b[k + 4]);
    }
}

void rowToLanes(const int16_t* row, LaneRow& lanes) {
    for (int j = 0; j < runLength; j += laneCount) {
        Lanes m[laneCount];
        for (int s = 0; s < laneCount; ++s) std::memcpy(&m[s], row + s * runLength + j, sizeof(Lanes));
        transpose(m);
        for (int k = 0; k < laneCount; ++k) lanes[j + k] = m[k];
    }
}

void lanesToBytes(const LaneRow& lanes, uint8_t* row) {
    // Values 0..252: each lane's low byte is the value, so one byte shuffle narrows two
    // runs at once. (A shuffle of one vector's even bytes is a plain narrowing, which
    // WebAssembly does lane by lane.)
    typedef uint8_t Bytes __attribute__((vector_size(16)));
    for (int j = 0; j < runLength; j += laneCount) {
        Lanes m[laneCount];
        for (int k = 0; k < laneCount; ++k) m[k] = lanes[j + k];
        transpose(m);
        for (int s = 0; s < laneCount; s += 2) {
            const Bytes pair = __builtin_shufflevector(reinterpret_cast<Bytes>(m[s]), reinterpret_cast<Bytes>(m[s + 1]),
                                                       0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
            uint8_t bytes[sizeof pair];
            std::memcpy(bytes, &pair, sizeof pair);
            std::memcpy(row + s * runLength + j, bytes, laneCount);
            std::memcpy(row + (s + 1) * runLength + j, bytes + laneCount, laneCount);
        }
    }
}

bool same(Lanes a, Lanes b) {
    const Lanes d = a ^ b;
    uint64_t halves[2];
    std::memcpy(halves, &d, sizeof d);
    return (halves[0] | halves[1]) == 0;
}

Lanes blurSteps(Lanes others, Lanes right) {
    const Lanes zero = {};
    const Lanes sum = others + right;
    return (sum > zero ? sum : zero) >> 2;
}

// One whole row. chain holds the new row below on entry and this row's new values on
// return; olds holds this row's old neighbours (left and upper) summed less 12; right is
// the new byte after the row's last pixel.
//
// A run's chain starts at the right neighbour of its first pixel, the last pixel of the
// run after it in the chain, which is not known yet: every run but the first starts from
// a guess, 0. Each step divides the difference the start makes by four, so the runs soon
// forget their guess; then each run starts again from the end the run before it reached,
// stepping only until every lane meets the chain already stored (from there on the chain
// is the one stored). When the ends a pass starts from are the ends it reaches, the runs
// join into the one chain through the row: the exact pass. A run that never forgets
// (some flat rows keep two chains apart) only costs passes, at most one more a run.
void blurRow(LaneRow& chain, const LaneRow& olds, int right) {
    LaneRow others;
    Lanes start = {0, 0, 0, 0, 0, 0, 0, static_cast<int16_t>(right)};
    Lanes v = start;
#pragma GCC unroll 8
    for (int j = runLength - 1; j >= 0; --j) {
        others[j] = olds[j] + chain[j];
        v = blurSteps(others[j], v);
        chain[j] = v;
    }
    for (;;) {
        // Lane s starts from the end of lane s + 1, the last lane from right.
        Lanes ends = pick<1, 2, 3, 4, 5, 6, 7, 8>(chain[0], Lanes{});
        ends[laneCount - 1] = static_cast<int16_t>(right);
        if (same(ends, start)) {
            return;
        }
        start = v = ends;
        for (int j = runLength - 1; j >= 0; --j) {
            v = blurSteps(others[j], v);
            if (same(v, chain[j])) {
                break;
            }
            chain[j] = v;
        }
    }
}

}  // namespace

void blurDecay(uint8_t* image) {
    // In place and backwards: the right and lower neighbours are new, the left and upper
    // ones old. Row 198 stops before its last pixel and row 1 after its first; the rows
    // between are whole and go through the lanes.
    constexpr int folded = 4 * blurDarkening;
    constexpr int lastRow = screenHeight - 2, firstRow = 1;
    static_assert(blurFirst == firstRow * screenWidth + 1 && blurLast == lastRow * screenWidth + screenWidth - 2);
    blurSpan(image, lastRow * screenWidth, blurLast);

    int16_t row[screenWidth];
    LaneRow chain, olds;
    const uint8_t* below = image + lastRow * screenWidth;
    for (int x = 0; x < screenWidth; ++x) row[x] = below[x];
    rowToLanes(row, chain);
    for (int y = lastRow - 1; y > firstRow; --y) {
        uint8_t* here = image + y * screenWidth;
        for (int x = 0; x < screenWidth; ++x) row[x] = static_cast<int16_t>(here[x - 1] + here[x - screenWidth] - folded);
        rowToLanes(row, olds);
        const int right = here[screenWidth];
        blurRow(chain, olds, right);
        lanesToBytes(chain, here);
    }

    blurSpan(image, blurFirst, firstRow * screenWidth + screenWidth - 1);
}

void streamTrails(uint8_t* image, uint8_t* scratch, float scale, int blurPasses) {
    zoomFeedback(scale, 0.0f, image, scratch, -1);
    for (int pass = 0; pass < blurPasses; ++pass) blurDecay(scratch);
    std::memcpy(image, scratch, frameBytes);
}
