// src/kernels/voxel.cpp — the voxel landscape: a height field rendered front to back,
// ground row by ground row, with a per-column occlusion line so that each pixel is
// written at most once per call.
#include <limits>

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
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

}  // namespace

bool extendedPrecision = false;

#if !defined(__wasm_simd128__)

namespace {

// The occlusion line, reset at the start of every call: for each column, four times the
// highest row drawn so far, and the map address that row was drawn from.
int32_t columnTop4[screenWidth] = {};
int32_t columnAddr[screenWidth] = {};

}  // namespace

void drawVoxelLandscape(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                        int32_t mapOffset) {
    extendedPrecision = true;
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

#else

// The page's walk: sixteen columns at a time in WebAssembly's 128-bit vectors, where V8's
// code for the point-by-point walk above runs about twice as long as the native one.
//
// No ground row is wider than the screen (every scale is below 1), so from one column to
// the next the map column stays or moves on by one: the sixteen points of a group lie in
// the sixteen consecutive map cells from the group's first one. One 16-byte load and a
// byte swizzle by a precomputed pattern give all sixteen heights (and colours), a vector
// compare against the occlusion line, kept in 16-bit lanes, tells which of them show, and
// a group where none does costs one branch. The shown points are then drawn with the same
// arithmetic as above (top pixels that share a row as one blended run), and the line
// moves up in the lanes, so every byte is the walk above's; the browser test's
// every-refresh digests check this path. The few groups whose cells run round the end of
// the map take the point-by-point walk.
namespace {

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

// The occlusion line of the walk above in 16-bit lanes: rows × 4 are below 800, map
// addresses are 16-bit.
alignas(16) int16_t laneTop4[screenWidth] = {};
alignas(16) uint16_t laneAddr[screenWidth] = {};

// Sixteen 16-bit lanes, one a column of a group: the low eight columns in .low, the high
// eight in .high.
struct Lanes16 {
    v128_t low, high;
};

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
Lanes16 equal(Lanes16 a, v128_t b) { return {wasm_i16x8_eq(a.low, b), wasm_i16x8_eq(a.high, b)}; }
Lanes16 bitAnd(Lanes16 a, v128_t b) { return {wasm_v128_and(a.low, b), wasm_v128_and(a.high, b)}; }
Lanes16 bitAnd(Lanes16 a, Lanes16 b) { return {wasm_v128_and(a.low, b.low), wasm_v128_and(a.high, b.high)}; }
Lanes16 select(Lanes16 ifSet, Lanes16 ifClear, Lanes16 mask) {
    return {wasm_v128_bitselect(ifSet.low, ifClear.low, mask.low),
            wasm_v128_bitselect(ifSet.high, ifClear.high, mask.high)};
}
// Bit i set where lane i of a compare's result is.
uint32_t laneBits(Lanes16 mask) {
    return wasm_i8x16_bitmask(wasm_i8x16_narrow_i16x8(mask.low, mask.high));
}

// Draws the shown points of the group of columns from x0 (lanes set in shows): each one's
// top pixel and the rest of the longer spans, and moves the occlusion line up to them.
// a0 is the map address of the group's first cell, y4 the points' rows × 4 plus the
// dropped bits, as in the walk above.
void drawShownPoints(uint8_t* target, const uint8_t* colourMap, int x0, uint32_t a0, v128_t cells,
                     Lanes16 y4, Lanes16 shows) {
    const Lanes16 row4 = bitAnd(y4, wasm_i16x8_splat(~scaledRowFraction));
    const Lanes16 top4 = loadLanes(laneTop4 + x0);
    const Lanes16 lastAddr = loadLanes(laneAddr + x0);
    const Lanes16 addr = add(widen(cells), wasm_i16x8_splat(static_cast<int16_t>(a0)));

    // The longer spans, those that leave a row below the line, need the old line.
    const Lanes16 longer = lessThan(add(row4, wasm_i16x8_splat(scaledRow)), top4);
    uint32_t longSpans = laneBits(shows) & laneBits(longer);
    if (longSpans != 0) {
        alignas(16) int16_t spanRow4[groupWidth], spanTop4[groupWidth];
        alignas(16) uint16_t spanAddr[groupWidth], spanLastAddr[groupWidth];
        storeLanes(spanRow4, row4);
        storeLanes(spanTop4, top4);
        storeLanes(spanAddr, addr);
        storeLanes(spanLastAddr, lastAddr);
        do {
            const int i = __builtin_ctz(longSpans);
            longSpans &= longSpans - 1;
            uint8_t* to = target + spanRow4[i] * (screenWidth / scaledRow) + x0 + i;
            drawSpanBelow(to, colourMap, (spanTop4[i] - spanRow4[i]) >> occlusionShift, spanAddr[i],
                          spanLastAddr[i]);
        } while (longSpans != 0);
    }

    // Every shown point's top pixel. Those on the first shown point's row (all of them in
    // many groups, on the flatter ground) are one 16-byte run of that row, blended over the
    // bytes it already has, which no other point of the group writes; the rest one by one.
    const Lanes16 row = {wasm_u16x8_shr(y4.low, occlusionShift), wasm_u16x8_shr(y4.high, occlusionShift)};
    const v128_t colour = wasm_i8x16_swizzle(wasm_v128_load(colourMap + a0), cells);
    alignas(16) uint16_t rowOf[groupWidth];
    storeLanes(rowOf, row);
    uint32_t shown = laneBits(shows);
    const int firstRow = rowOf[__builtin_ctz(shown)];
    const Lanes16 onFirstRow = bitAnd(shows, equal(row, wasm_i16x8_splat(static_cast<int16_t>(firstRow))));
    uint8_t* run = target + firstRow * screenWidth + x0;
    const v128_t runBytes = wasm_i8x16_narrow_i16x8(onFirstRow.low, onFirstRow.high);
    wasm_v128_store(run, wasm_v128_bitselect(colour, wasm_v128_load(run), runBytes));
    shown &= ~laneBits(onFirstRow);
    if (shown != 0) {
        alignas(16) uint8_t colourOf[groupWidth];
        wasm_v128_store(colourOf, colour);
        uint8_t* column = target + x0;
        do {
            const int i = __builtin_ctz(shown);
            shown &= shown - 1;
            column[rowOf[i] * screenWidth + i] = colourOf[i];
        } while (shown != 0);
    }

    storeLanes(laneTop4 + x0, select(row4, top4, shows));
    storeLanes(laneAddr + x0, select(addr, lastAddr, shows));
}

}  // namespace

void drawVoxelLandscape(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                        int32_t mapOffset) {
    extendedPrecision = true;
    for (int x = 0; x < screenWidth; ++x) {
        laneTop4[x] = lineStart4;
        laneAddr[x] = 0;
    }
    for (int z = nearestGroundRow; z >= farthestGroundRow; --z) {
        const int r = nearestGroundRow - z;
        const GroundRow& g = groundRows.row[r];
        const uint32_t rowBase = rowBaseAddress(g, mapOffset);
        const v128_t z4 = wasm_i16x8_splat(static_cast<int16_t>(z << occlusionShift));
        for (int x0 = 0; x0 < screenWidth; x0 += groupWidth) {
            const uint32_t a0 = static_cast<uint32_t>(pointAddress(g, rowBase, x0));
            if (a0 > mapBytes - groupWidth) {
                // The group's cells run round the end of the map: point by point.
                for (int x = x0; x < x0 + groupWidth; ++x) {
                    drawPointIfShown(target, heightMap, colourMap, x, pointAddress(g, rowBase, x),
                                     z << occlusionShift, laneTop4[x], laneAddr[x]);
                }
                continue;
            }
            const v128_t cells = wasm_v128_load(groupCells.cell[r] + x0);
            const Lanes16 y4 = add(widen(wasm_i8x16_swizzle(wasm_v128_load(heightMap + a0), cells)), z4);
            const Lanes16 shows = lessThan(y4, loadLanes(laneTop4 + x0));
            if (wasm_v128_any_true(wasm_v128_or(shows.low, shows.high))) {
                drawShownPoints(target, colourMap, x0, a0, cells, y4, shows);
            }
        }
    }
}

#endif
