// src/kernels/voxel.cpp — the voxel landscape: a height field rendered front to back,
// ground row by ground row, with a per-column occlusion line so that each pixel is
// written at most once per call.
#include <limits>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#elif defined(__x86_64__) && defined(__GNUC__)
#include <tmmintrin.h>
#endif

#include "gfx/gfx.h"
#include "kernels/kernels.h"

namespace {

constexpr int nearestGroundRow = 200;
constexpr int farthestGroundRow = 51;
constexpr int groundRowCount = nearestGroundRow - farthestGroundRow + 1;   // 150
constexpr double viewDistance = 40.0;
constexpr int viewCentreRow = 100;
constexpr int viewCentreColumn = 159;   // column 159, not 160, looks along the row
constexpr int lowestDrawableRow = 199;
constexpr int spanStepDivisor = 5120;
constexpr uint32_t mapAddressMask = 0xFFFF;

// The perspective of one ground row: which map row it shows and which map column each
// screen column shows, relative to the offset. Built once, at compile time, so that no
// caller's rounding mode can touch it.
struct GroundRow {
    int32_t rowV = 0;
    int8_t columnU[screenWidth] = {};   // -125..125
};
struct GroundRows {
    GroundRow row[groundRowCount];   // index nearestGroundRow - z
};

// The products of the stored double scale and a small integer are taken exactly (they
// fit the 64-bit significand of long double, as in the unit's default precision) and
// then rounded once, ties to even.
static_assert(std::numeric_limits<long double>::digits >= 64);

constexpr GroundRows buildGroundRows() {
    GroundRows rows{};
    for (int z = nearestGroundRow; z >= farthestGroundRow; --z) {
        const double scale = viewDistance / z;
        GroundRow& g = rows.row[nearestGroundRow - z];
        g.rowV = roundHalfToEven(static_cast<long double>(z - viewCentreRow) * scale);
        for (int x = 0; x < screenWidth; ++x) {
            const int32_t u = roundHalfToEven(static_cast<long double>(x - viewCentreColumn) * scale);
            if (u < -128 || u > 127) {
                throw "column offset does not fit a byte";   // stops the compile
            }
            g.columnU[x] = static_cast<int8_t>(u);
        }
    }
    return rows;
}

constexpr GroundRows groundRows = buildGroundRows();
static_assert(groundRows.row[0].rowV == 20 && groundRows.row[groundRowCount - 1].rowV == -38);

constexpr int occlusionShift = 2;   // the occlusion line is kept in height-byte units
constexpr int32_t scaledRow = 1 << occlusionShift;   // one row, in those units
constexpr int32_t scaledRowFraction = scaledRow - 1;
constexpr int32_t lineStart4 = lowestDrawableRow << occlusionShift;

}  // namespace

int32_t voxelSpanStep(int32_t addressDifference) {
    int32_t q = addressDifference / spanStepDivisor;
    const int32_t r = addressDifference % spanStepDivisor;   // the sign of the difference
    constexpr int32_t half = spanStepDivisor / 2;
    const bool odd = q % 2 != 0;
    if (r > half || (r == half && odd)) {
        ++q;
    } else if (r < -half || (r == -half && odd)) {
        --q;
    }
    return q;
}

namespace {

// Draws the rest of a span below its top pixel `to`: count - 1 more rows, the map address
// stepping from addr by the distance to the previous span's address over a fixed 5120 (not
// over the span's length).
inline void drawSpanBelow(uint8_t* to, const uint8_t* colourMap, int32_t count, int32_t addr,
                          int32_t previousAddr) {
    const uint32_t step = static_cast<uint32_t>(voxelSpanStep(previousAddr - addr));
    uint32_t a = static_cast<uint32_t>(addr);
    for (int32_t i = 1; i < count; ++i) {
        a += step;
        to += screenWidth;
        *to = colourMap[a & mapAddressMask];
    }
}

// The map address of a ground row's centre column, before the mask: a negative column
// offset borrows from the row.
inline uint32_t rowBaseAddress(const GroundRow& g, int32_t mapOffset) {
    return static_cast<uint32_t>(g.rowV) * 256u + static_cast<uint32_t>(mapOffset);
}

// The point of ground row z4 / 4 at map address addr, in column x: drawn when it shows
// above the column's occlusion line (top4, four times the highest row drawn so far, and
// lastAddr, the map address that row was drawn from), which then moves up to it.
//
// A ground point with height byte h shows when z + (h >> 2) < top, that is when
// 4z + h < 4 top (a byte over 4 is below n exactly when the byte is below 4n): with the
// line kept four times over, a hidden point costs a lookup, an add and a compare. Most
// points share their neighbour's outcome, so the branch that skips a hidden one is well
// predicted, and cheaper than doing its work without a branch.
template <typename Top, typename Address>
inline void drawPointIfShown(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap, int x,
                             int32_t addr, int32_t z4, Top& top4, Address& lastAddr) {
    const int32_t y4 = z4 + heightMap[addr];   // four times the row, plus the dropped bits
    const int32_t lineTop4 = top4;
    if (y4 >= lineTop4) {
        return;
    }
    const int32_t row4 = y4 & ~scaledRowFraction;   // four times the row drawn at
    uint8_t* to = target + row4 * (screenWidth / scaledRow) + x;   // row × 320
    *to = colourMap[addr];
    // Most spans are one pixel long: the rest is only drawn for the longer ones, those
    // that leave a row below the line.
    if (row4 + scaledRow < lineTop4) {
        drawSpanBelow(to, colourMap, (lineTop4 - row4) >> occlusionShift, addr, lastAddr);
    }
    top4 = static_cast<Top>(row4);
    lastAddr = static_cast<Address>(addr);
}

// The map address of column x's point in a ground row: one 16-bit number, a negative
// column offset borrowing from the row.
inline int32_t pointAddress(const GroundRow& g, uint32_t rowBase, int x) {
    return static_cast<int32_t>((rowBase + static_cast<uint32_t>(int32_t{g.columnU[x]})) & mapAddressMask);
}

// The grouped walk, on the page and natively where the machine has a byte shuffle, takes
// sixteen columns at a time. No ground row is wider than the screen (every scale is below
// 1), so from one column to the next the map column stays or moves on by one: the sixteen
// points of a group lie in the sixteen consecutive map cells from the group's first one.
// One 16-byte load and a byte swizzle by a precomputed pattern give all sixteen heights
// (and colours), a vector compare against the occlusion line, kept in 16-bit lanes, tells
// which of them show, and a group where none does costs one branch. The shown points are
// then drawn with the point-by-point walk's arithmetic (in 16-byte blended runs where
// pixels of a group share a row), and the line moves up in the lanes, so every byte is
// that walk's. The few groups whose cells run round the end of the map take the
// point-by-point walk.
constexpr int groupWidth = 16;
static_assert(screenWidth % groupWidth == 0);
constexpr uint32_t mapBytes = mapAddressMask + 1;

// For each ground row and column, the map cell it shows counted from its group's first.
struct GroupCells {
    uint8_t cell[groundRowCount][screenWidth];
};

constexpr GroupCells buildGroupCells() {
    GroupCells cells{};
    for (int r = 0; r < groundRowCount; ++r) {
        for (int x = 0; x < screenWidth; ++x) {
            const int d = groundRows.row[r].columnU[x] - groundRows.row[r].columnU[x - x % groupWidth];
            if (d < 0 || d >= groupWidth) {
                throw "a group of columns spans more than sixteen map cells";   // stops the compile
            }
            cells.cell[r][x] = static_cast<uint8_t>(d);
        }
    }
    return cells;
}

constexpr GroupCells groupCells = buildGroupCells();

#if defined(__wasm_simd128__) || (defined(__x86_64__) && defined(__GNUC__))
#if defined(__wasm_simd128__)
using Vector128 = v128_t;
#else
using Vector128 = __m128i;
#endif

// The occlusion line of the grouped walk in 16-bit lanes: rows × 4 are below 800, map
// addresses are 16-bit.
alignas(16) int16_t laneTop4[screenWidth] = {};
alignas(16) uint16_t laneAddr[screenWidth] = {};

// Sixteen 16-bit lanes, one a column of a group: the low eight columns in .low, the high
// eight in .high.
struct Lanes16 {
    Vector128 low, high;
};

// The grouped walk's group of columns from x0 whose cells run round the end of the map,
// point by point.
inline void drawGroupPointByPoint(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                                  const GroundRow& g, uint32_t rowBase, int x0, int32_t z4) {
    for (int x = x0; x < x0 + groupWidth; ++x) {
        drawPointIfShown(target, heightMap, colourMap, x, pointAddress(g, rowBase, x), z4, laneTop4[x],
                         laneAddr[x]);
    }
}

// The spans of the lanes set in `spans`, drawn below their top pixels point by point by
// drawSpanBelow, for a group of columns from x0: the lanes are stored to be read by index
// (storeLanes is each walk's own, found where this is used).
template <typename Lanes>
inline void drawLaneSpans(uint8_t* target, const uint8_t* colourMap, int x0, uint32_t spans, Lanes row4,
                          Lanes top4, Lanes addr, Lanes lastAddr) {
    alignas(16) int16_t spanRow4[groupWidth], spanTop4[groupWidth];
    alignas(16) uint16_t spanAddr[groupWidth], spanLastAddr[groupWidth];
    storeLanes(spanRow4, row4);
    storeLanes(spanTop4, top4);
    storeLanes(spanAddr, addr);
    storeLanes(spanLastAddr, lastAddr);
    do {
        const int i = __builtin_ctz(spans);
        spans &= spans - 1;
        uint8_t* to = target + spanRow4[i] * (screenWidth / scaledRow) + x0 + i;
        drawSpanBelow(to, colourMap, (spanTop4[i] - spanRow4[i]) >> occlusionShift, spanAddr[i], spanLastAddr[i]);
    } while (spans != 0);
}
#endif
}  // namespace

bool extendedPrecision = false;

#if !defined(__wasm_simd128__)

namespace {

// The occlusion line of the point-by-point walk, reset at the start of every call: for
// each column, four times the highest row drawn so far, and the map address that row was
// drawn from.
int32_t columnTop4[screenWidth] = {};
int32_t columnAddr[screenWidth] = {};

void walkPointByPoint(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                      int32_t mapOffset) {
    for (int x = 0; x < screenWidth; ++x) {
        columnTop4[x] = lineStart4;
        columnAddr[x] = 0;
    }
    for (int z = nearestGroundRow; z >= farthestGroundRow; --z) {
        const GroundRow& g = groundRows.row[nearestGroundRow - z];
        const uint32_t rowBase = rowBaseAddress(g, mapOffset);
        for (int x = 0; x < screenWidth; ++x) {
            drawPointIfShown(target, heightMap, colourMap, x, pointAddress(g, rowBase, x),
                             z << occlusionShift, columnTop4[x], columnAddr[x]);
        }
    }
}

}  // namespace

#endif

#if defined(__wasm_simd128__) || (defined(__x86_64__) && defined(__GNUC__))

namespace {

#if defined(__wasm_simd128__)

// The page's lanes, in WebAssembly's 128-bit vectors.

Lanes16 loadLanes(const void* from) {
    const auto* v = static_cast<const v128_t*>(from);
    return {wasm_v128_load(v), wasm_v128_load(v + 1)};
}
void storeLanes(void* to, Lanes16 lanes) {
    auto* v = static_cast<v128_t*>(to);
    wasm_v128_store(v, lanes.low);
    wasm_v128_store(v + 1, lanes.high);
}
Lanes16 widen(v128_t bytes) {
    return {wasm_u16x8_extend_low_u8x16(bytes), wasm_u16x8_extend_high_u8x16(bytes)};
}
Lanes16 add(Lanes16 a, v128_t b) { return {wasm_i16x8_add(a.low, b), wasm_i16x8_add(a.high, b)}; }
Lanes16 lessThan(Lanes16 a, Lanes16 b) {
    return {wasm_i16x8_lt(a.low, b.low), wasm_i16x8_lt(a.high, b.high)};
}
Lanes16 bitAnd(Lanes16 a, v128_t b) { return {wasm_v128_and(a.low, b), wasm_v128_and(a.high, b)}; }
Lanes16 bitAnd(Lanes16 a, Lanes16 b) { return {wasm_v128_and(a.low, b.low), wasm_v128_and(a.high, b.high)}; }
Lanes16 select(Lanes16 ifSet, Lanes16 ifClear, Lanes16 mask) {
    return {wasm_v128_bitselect(ifSet.low, ifClear.low, mask.low),
            wasm_v128_bitselect(ifSet.high, ifClear.high, mask.high)};
}
v128_t splat(int32_t value) { return wasm_i16x8_splat(static_cast<int16_t>(value)); }
Lanes16 splatLanes(int32_t value) { return {splat(value), splat(value)}; }
Lanes16 shiftRight(Lanes16 a, int bits) { return {wasm_u16x8_shr(a.low, bits), wasm_u16x8_shr(a.high, bits)}; }
v128_t select(v128_t ifSet, v128_t ifClear, v128_t mask) { return wasm_v128_bitselect(ifSet, ifClear, mask); }
Lanes16 bitAndNot(Lanes16 clear, Lanes16 a) {
    return {wasm_v128_andnot(a.low, clear.low), wasm_v128_andnot(a.high, clear.high)};
}
Lanes16 greaterThan(Lanes16 a, v128_t b) { return {wasm_i16x8_gt(a.low, b), wasm_i16x8_gt(a.high, b)}; }
// The smallest and the largest of the sixteen lanes, as signed numbers.
int smallest(Lanes16 a) {
    v128_t m = wasm_i16x8_min(a.low, a.high);
    m = wasm_i16x8_min(m, wasm_i32x4_shuffle(m, m, 2, 3, 0, 1));   // swap the halves
    m = wasm_i16x8_min(m, wasm_i32x4_shuffle(m, m, 1, 0, 3, 2));   // swap the pairs of lanes
    m = wasm_i16x8_min(m, wasm_i16x8_shuffle(m, m, 1, 0, 3, 2, 5, 4, 7, 6));   // swap neighbouring lanes
    return wasm_i16x8_extract_lane(m, 0);
}
int largest(Lanes16 a) {
    v128_t m = wasm_i16x8_max(a.low, a.high);
    m = wasm_i16x8_max(m, wasm_i32x4_shuffle(m, m, 2, 3, 0, 1));
    m = wasm_i16x8_max(m, wasm_i32x4_shuffle(m, m, 1, 0, 3, 2));
    m = wasm_i16x8_max(m, wasm_i16x8_shuffle(m, m, 1, 0, 3, 2, 5, 4, 7, 6));
    return wasm_i16x8_extract_lane(m, 0);
}
// A compare's lanes as sixteen byte masks, in column order.
v128_t byteMask(Lanes16 mask) { return wasm_i8x16_narrow_i16x8(mask.low, mask.high); }
// Bit i set where lane i of a compare's result is.
uint32_t laneBits(Lanes16 mask) { return wasm_i8x16_bitmask(byteMask(mask)); }

// Where a span's step, voxelSpanStep(lastAddr - addr), is not zero: where the two
// addresses are more than 2560 apart (at 2560 the half rounds to the even zero).
v128_t stepsOffZero(v128_t lastAddr, v128_t addr) {
    const v128_t apart = wasm_v128_or(wasm_u16x8_sub_sat(lastAddr, addr), wasm_u16x8_sub_sat(addr, lastAddr));
    const v128_t beyondHalf = wasm_u16x8_sub_sat(apart, splat(spanStepDivisor / 2));
    return wasm_v128_not(wasm_i16x8_eq(beyondHalf, wasm_i16x8_splat(0)));
}
Lanes16 stepsOffZero(Lanes16 lastAddr, Lanes16 addr) {
    return {stepsOffZero(lastAddr.low, addr.low), stepsOffZero(lastAddr.high, addr.high)};
}

v128_t loadBytes(const uint8_t* from) { return wasm_v128_load(from); }
void storeBytes(uint8_t* to, v128_t bytes) { wasm_v128_store(to, bytes); }

// The sixteen bytes from `from` in a group's order: byte i is from[cells[i]].
v128_t gatherGroup(const uint8_t* from, v128_t cells) { return wasm_i8x16_swizzle(loadBytes(from), cells); }

#else

// The native lanes, in SSE2's 128-bit vectors (every x86-64 has them) and SSSE3's byte
// shuffle, pshufb, which the baseline lacks: the walk that shuffles is compiled for SSSE3
// and runs only where the processor reports it; elsewhere the point-by-point walk draws.

Lanes16 loadLanes(const void* from) {
    const auto* v = static_cast<const __m128i*>(from);
    return {_mm_load_si128(v), _mm_load_si128(v + 1)};
}
void storeLanes(void* to, Lanes16 lanes) {
    auto* v = static_cast<__m128i*>(to);
    _mm_store_si128(v, lanes.low);
    _mm_store_si128(v + 1, lanes.high);
}
Lanes16 widen(__m128i bytes) {
    const __m128i zero = _mm_setzero_si128();
    return {_mm_unpacklo_epi8(bytes, zero), _mm_unpackhi_epi8(bytes, zero)};
}
__m128i splat(int32_t value) { return _mm_set1_epi16(static_cast<int16_t>(value)); }
Lanes16 splatLanes(int32_t value) { return {splat(value), splat(value)}; }
Lanes16 add(Lanes16 a, __m128i b) { return {_mm_add_epi16(a.low, b), _mm_add_epi16(a.high, b)}; }
Lanes16 lessThan(Lanes16 a, Lanes16 b) {
    return {_mm_cmplt_epi16(a.low, b.low), _mm_cmplt_epi16(a.high, b.high)};
}
Lanes16 bitAnd(Lanes16 a, __m128i b) { return {_mm_and_si128(a.low, b), _mm_and_si128(a.high, b)}; }
Lanes16 bitAnd(Lanes16 a, Lanes16 b) { return {_mm_and_si128(a.low, b.low), _mm_and_si128(a.high, b.high)}; }
Lanes16 shiftRight(Lanes16 a, int bits) { return {_mm_srli_epi16(a.low, bits), _mm_srli_epi16(a.high, bits)}; }
__m128i select(__m128i ifSet, __m128i ifClear, __m128i mask) {
    return _mm_or_si128(_mm_and_si128(mask, ifSet), _mm_andnot_si128(mask, ifClear));
}
Lanes16 select(Lanes16 ifSet, Lanes16 ifClear, Lanes16 mask) {
    return {select(ifSet.low, ifClear.low, mask.low), select(ifSet.high, ifClear.high, mask.high)};
}
Lanes16 bitAndNot(Lanes16 clear, Lanes16 a) {
    return {_mm_andnot_si128(clear.low, a.low), _mm_andnot_si128(clear.high, a.high)};
}
Lanes16 greaterThan(Lanes16 a, __m128i b) { return {_mm_cmpgt_epi16(a.low, b), _mm_cmpgt_epi16(a.high, b)}; }
// The smallest and the largest of the sixteen lanes, as signed numbers.
int smallest(Lanes16 a) {
    __m128i m = _mm_min_epi16(a.low, a.high);
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0x4E));   // swap the halves
    m = _mm_min_epi16(m, _mm_shuffle_epi32(m, 0xB1));   // swap the pairs of lanes
    m = _mm_min_epi16(m, _mm_shufflelo_epi16(m, 0xB1));   // swap neighbouring lanes
    return static_cast<int16_t>(_mm_cvtsi128_si32(m));
}
int largest(Lanes16 a) {
    __m128i m = _mm_max_epi16(a.low, a.high);
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0x4E));
    m = _mm_max_epi16(m, _mm_shuffle_epi32(m, 0xB1));
    m = _mm_max_epi16(m, _mm_shufflelo_epi16(m, 0xB1));
    return static_cast<int16_t>(_mm_cvtsi128_si32(m));
}
// A compare's lanes as sixteen byte masks, in column order.
__m128i byteMask(Lanes16 mask) { return _mm_packs_epi16(mask.low, mask.high); }
// Bit i set where lane i of a compare's result is.
uint32_t laneBits(Lanes16 mask) { return static_cast<uint32_t>(_mm_movemask_epi8(byteMask(mask))); }

// Where a span's step, voxelSpanStep(lastAddr - addr), is not zero: where the two
// addresses are more than 2560 apart (at 2560 the half rounds to the even zero).
__m128i stepsOffZero(__m128i lastAddr, __m128i addr) {
    const __m128i apart = _mm_or_si128(_mm_subs_epu16(lastAddr, addr), _mm_subs_epu16(addr, lastAddr));
    const __m128i beyondHalf = _mm_subs_epu16(apart, splat(spanStepDivisor / 2));
    return _mm_xor_si128(_mm_cmpeq_epi16(beyondHalf, _mm_setzero_si128()), _mm_set1_epi16(-1));
}
Lanes16 stepsOffZero(Lanes16 lastAddr, Lanes16 addr) {
    return {stepsOffZero(lastAddr.low, addr.low), stepsOffZero(lastAddr.high, addr.high)};
}

__m128i loadBytes(const uint8_t* from) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(from)); }
void storeBytes(uint8_t* to, __m128i bytes) { _mm_storeu_si128(reinterpret_cast<__m128i*>(to), bytes); }

// The sixteen bytes from `from` in a group's order: byte i is from[cells[i]].
[[gnu::target("ssse3")]] __m128i gatherGroup(const uint8_t* from, __m128i cells) {
    return _mm_shuffle_epi8(loadBytes(from), cells);
}

#endif

// Draws the shown points of the group of columns from x0 (lanes set in shows), each one's
// span from its top pixel down to the occlusion line, and moves the line up to them. a0
// is the map address of the group's first cell, y4 the points' rows × 4 plus the dropped
// bits, as in drawPointIfShown.
//
// A span whose step is zero cells a row, as nearly all are, keeps its top pixel's colour
// all the way down, so the group is drawn row by row from its highest top pixel to its
// lowest old line, each row one 16-byte run blended over the bytes it has, where the
// lanes whose span covers that row take their colour. The few spans whose colour steps
// take only their top pixel from the runs and the rest from drawSpanBelow. Every pixel
// is written once with its colour; the runs write the others back as they are.
inline void drawShownPoints(uint8_t* target, const uint8_t* colourMap, int x0, uint32_t a0, Vector128 cells,
                            Lanes16 y4, Lanes16 shows) {
    const Lanes16 row4 = bitAnd(y4, splat(~scaledRowFraction));
    const Lanes16 top4 = loadLanes(laneTop4 + x0);
    const Lanes16 lastAddr = loadLanes(laneAddr + x0);
    const Lanes16 addr = add(widen(cells), splat(static_cast<int32_t>(a0)));
    const Lanes16 row = shiftRight(row4, occlusionShift);

    // Only the longer spans, those that leave a row below the line, can step.
    const Lanes16 longer = bitAnd(shows, lessThan(add(row4, splat(scaledRow)), top4));
    Lanes16 runsEnd = shiftRight(top4, occlusionShift);
    uint32_t steppingSpans = 0;
    if (laneBits(longer) != 0) {
        const Lanes16 stepping = bitAnd(longer, stepsOffZero(lastAddr, addr));
        runsEnd = select(add(row, splat(1)), runsEnd, stepping);
        steppingSpans = laneBits(stepping);
    }

    const Vector128 colour = gatherGroup(colourMap + a0, cells);
    const int highest = smallest(select(row, splatLanes(lowestDrawableRow), shows));
    const int lowest = largest(bitAnd(runsEnd, shows));
    for (int y = highest; y < lowest; ++y) {
        const Vector128 rowY = splat(y);
        const Lanes16 covers = bitAndNot(greaterThan(row, rowY), bitAnd(greaterThan(runsEnd, rowY), shows));
        uint8_t* run = target + y * screenWidth + x0;
        storeBytes(run, select(colour, loadBytes(run), byteMask(covers)));
    }

    if (steppingSpans != 0) {
        drawLaneSpans(target, colourMap, x0, steppingSpans, row4, top4, addr, lastAddr);
    }

    storeLanes(laneTop4 + x0, select(row4, top4, shows));
    storeLanes(laneAddr + x0, select(addr, lastAddr, shows));
}

// The grouped walk over the whole ground, each walk's lanes drawn in.
inline void walkGroupedLanes(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                             int32_t mapOffset) {
    for (int x = 0; x < screenWidth; ++x) {
        laneTop4[x] = lineStart4;
        laneAddr[x] = 0;
    }
    for (int z = nearestGroundRow; z >= farthestGroundRow; --z) {
        const int r = nearestGroundRow - z;
        const GroundRow& g = groundRows.row[r];
        const uint32_t rowBase = rowBaseAddress(g, mapOffset);
        const Vector128 z4 = splat(z << occlusionShift);
        for (int x0 = 0; x0 < screenWidth; x0 += groupWidth) {
            const uint32_t a0 = static_cast<uint32_t>(pointAddress(g, rowBase, x0));
            if (a0 > mapBytes - groupWidth) {
                drawGroupPointByPoint(target, heightMap, colourMap, g, rowBase, x0, z << occlusionShift);
                continue;
            }
            const Vector128 cells = loadBytes(groupCells.cell[r] + x0);
            const Lanes16 y4 = add(widen(gatherGroup(heightMap + a0, cells)), z4);
            const Lanes16 shows = lessThan(y4, loadLanes(laneTop4 + x0));
            if (laneBits(shows) != 0) {
                drawShownPoints(target, colourMap, x0, a0, cells, y4, shows);
            }
        }
    }
}

}  // namespace

#endif

#if !defined(__wasm_simd128__)

#if defined(__x86_64__) && defined(__GNUC__)

namespace {

// The native grouped walk: the walk above compiled for SSSE3, with every function it calls
// drawn in, so that the byte shuffle is one instruction.
[[gnu::target("ssse3"), gnu::flatten]] void walkGrouped(uint8_t* target, const uint8_t* heightMap,
                                                        const uint8_t* colourMap, int32_t mapOffset) {
    walkGroupedLanes(target, heightMap, colourMap, mapOffset);
}

bool machineHasByteShuffle() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("ssse3") != 0;
}

}  // namespace

bool hasGroupedVoxelWalk() {
    static const bool has = machineHasByteShuffle();
    return has;
}

void drawVoxelLandscapeBy(VoxelWalk walk, uint8_t* target, const uint8_t* heightMap,
                          const uint8_t* colourMap, int32_t mapOffset) {
    if (walk == VoxelWalk::grouped && hasGroupedVoxelWalk()) {
        walkGrouped(target, heightMap, colourMap, mapOffset);
    } else {
        walkPointByPoint(target, heightMap, colourMap, mapOffset);
    }
}

#else

bool hasGroupedVoxelWalk() { return false; }

void drawVoxelLandscapeBy(VoxelWalk, uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                          int32_t mapOffset) {
    walkPointByPoint(target, heightMap, colourMap, mapOffset);
}

#endif

void drawVoxelLandscape(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                        int32_t mapOffset) {
    extendedPrecision = true;
    drawVoxelLandscapeBy(VoxelWalk::grouped, target, heightMap, colourMap, mapOffset);
}

#else

// The page's walk: the grouped walk, where V8's code for the point-by-point walk runs about
// twice as long as the native one. The browser test's every-refresh digests check it.
void drawVoxelLandscape(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                        int32_t mapOffset) {
    extendedPrecision = true;
    walkGroupedLanes(target, heightMap, colourMap, mapOffset);
}

#endif
