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

// Draws the rest of a span below its top pixel `to`: count - 1 more rows, the map address
// stepping from addr by the distance to the previous span's address over a fixed 5120 (not
// over the span's length).
inline void drawSpanBelow(uint8_t* to, const uint8_t* colourMap, int32_t addr, int32_t previousAddr,
                          int32_t count) {
    const uint32_t step = static_cast<uint32_t>(voxelSpanStep(previousAddr - addr));
    uint32_t a = static_cast<uint32_t>(addr);
    for (int32_t i = 1; i < count; ++i) {
        a += step;
        to += screenWidth;
        *to = colourMap[a & mapAddressMask];
    }
}

// One ground row's points in columns first..last-1 against the occlusion line (top4, the
// highest row drawn so far four times over; lastAddr, the map address it was drawn from).
//
// A ground point with height byte h shows when z + (h >> 2) < top, that is when
// 4z + h < 4 top (a byte over 4 is below n exactly when the byte is below 4n): with the
// line kept four times over, a hidden point costs a lookup, an add and a compare. Most
// points share their neighbour's outcome, so the branch that skips a hidden one is well
// predicted, and cheaper than doing its work without a branch.
template <typename Top, typename Address>
inline void walkGroundRow(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                          const GroundRow& g, uint32_t rowBase, int32_t z4, int first, int last,
                          Top* top4Line, Address* addrLine) {
    for (int x = first; x < last; ++x) {
        const int32_t addr = static_cast<int32_t>(
            (rowBase + static_cast<uint32_t>(int32_t{g.columnU[x]})) & mapAddressMask);
        const int32_t y4 = z4 + heightMap[addr];   // four times the row, plus the dropped bits
        const int32_t top4 = top4Line[x];
        if (y4 >= top4) {
            continue;
        }
        const int32_t row4 = y4 & ~scaledRowFraction;   // four times the row drawn at
        uint8_t* to = target + row4 * (screenWidth / scaledRow) + x;   // row × 320
        *to = colourMap[addr];
        // Most spans are one pixel long: the rest is only drawn for the longer ones, those
        // that leave a row below the line.
        if (row4 + scaledRow < top4) {
            drawSpanBelow(to, colourMap, addr, addrLine[x], (top4 - row4) >> occlusionShift);
        }
        top4Line[x] = static_cast<Top>(row4);
        addrLine[x] = static_cast<Address>(addr);
    }
}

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
        // The address is one 16-bit number: a negative column offset borrows from the row.
        const uint32_t rowBase = static_cast<uint32_t>(g.rowV) * 256u + static_cast<uint32_t>(mapOffset);
        walkGroundRow(target, heightMap, colourMap, g, rowBase, z << occlusionShift, 0, screenWidth,
                      columnTop4, columnAddr);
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
// a group where none does costs one branch. The shown points are then drawn one by one,
// exactly as above, and the line moves up in the lanes. Each point gets the same bytes as
// in the walk above; the every-refresh digests of the browser test are this path's check.
namespace {

constexpr int groupWidth = 16;
static_assert(screenWidth % groupWidth == 0);
constexpr uint32_t lastWholeGroupAddress = mapAddressMask + 1 - groupWidth;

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

// The occlusion line of the walk above, in 16-bit lanes: rows × 4 are below 800 and map
// addresses are 16-bit.
alignas(16) int16_t laneTop4[screenWidth] = {};
alignas(16) uint16_t laneAddr[screenWidth] = {};

// Draws the shown points of one group (bit i of shown for column x0 + i): each one's top
// pixel, the rest of the longer spans, and moves the line up to them.
void drawShownPoints(uint8_t* target, const uint8_t* colourMap, int x0, uint32_t a0, v128_t cells,
                     v128_t y4Low, v128_t y4High, v128_t showsLow, v128_t showsHigh) {
    const v128_t rowMask = wasm_i16x8_splat(static_cast<int16_t>(~scaledRowFraction));
    const v128_t row4Low = wasm_v128_and(y4Low, rowMask), row4High = wasm_v128_and(y4High, rowMask);
    int16_t* top4 = laneTop4 + x0;
    uint16_t* lastAddr = laneAddr + x0;
    const v128_t topLow = wasm_v128_load(top4), topHigh = wasm_v128_load(top4 + 8);
    const v128_t addrBase = wasm_i16x8_splat(static_cast<int16_t>(a0));
    const v128_t addrLow = wasm_i16x8_add(addrBase, wasm_u16x8_extend_low_u8x16(cells));
    const v128_t addrHigh = wasm_i16x8_add(addrBase, wasm_u16x8_extend_high_u8x16(cells));

    // The longer spans: those that leave a row below the line.
    const v128_t nextRow = wasm_i16x8_splat(scaledRow);
    const v128_t longLow = wasm_v128_and(showsLow, wasm_i16x8_lt(wasm_i16x8_add(row4Low, nextRow), topLow));
    const v128_t longHigh = wasm_v128_and(showsHigh, wasm_i16x8_lt(wasm_i16x8_add(row4High, nextRow), topHigh));
    uint32_t longSpans = wasm_i8x16_bitmask(wasm_i8x16_narrow_i16x8(longLow, longHigh));
    if (longSpans != 0) {
        // Before the line moves: the spans need the old top and address.
        alignas(16) int16_t oldTop[groupWidth], row4[groupWidth];
        alignas(16) uint16_t oldAddr[groupWidth], addr[groupWidth];
        wasm_v128_store(oldTop, topLow), wasm_v128_store(oldTop + 8, topHigh);
        wasm_v128_store(row4, row4Low), wasm_v128_store(row4 + 8, row4High);
        wasm_v128_store(oldAddr, wasm_v128_load(lastAddr)), wasm_v128_store(oldAddr + 8, wasm_v128_load(lastAddr + 8));
        wasm_v128_store(addr, addrLow), wasm_v128_store(addr + 8, addrHigh);
        do {
            const int i = __builtin_ctz(longSpans);
            longSpans &= longSpans - 1;
            uint8_t* to = target + row4[i] * (screenWidth / scaledRow) + x0 + i;
            drawSpanBelow(to, colourMap, addr[i], oldAddr[i], (oldTop[i] - row4[i]) >> occlusionShift);
        } while (longSpans != 0);
    }

    // Every shown point's top pixel, at row × 320 + column (below 64000: 16-bit lanes).
    const v128_t columns = wasm_i16x8_add(wasm_i16x8_splat(static_cast<int16_t>(x0)),
                                          wasm_i16x8_make(0, 1, 2, 3, 4, 5, 6, 7));
    const v128_t rowStride = wasm_i16x8_splat(screenWidth);
    const v128_t eight = wasm_i16x8_splat(8);
    alignas(16) uint16_t pixel[groupWidth];
    alignas(16) uint8_t colour[groupWidth];
    wasm_v128_store(pixel, wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_shr(y4Low, occlusionShift), rowStride), columns));
    wasm_v128_store(pixel + 8, wasm_i16x8_add(wasm_i16x8_mul(wasm_u16x8_shr(y4High, occlusionShift), rowStride),
                                              wasm_i16x8_add(columns, eight)));
    wasm_v128_store(colour, wasm_i8x16_swizzle(wasm_v128_load(colourMap + a0), cells));
    uint32_t shown = wasm_i8x16_bitmask(wasm_i8x16_narrow_i16x8(showsLow, showsHigh));
    do {
        const int i = __builtin_ctz(shown);
        shown &= shown - 1;
        target[pixel[i]] = colour[i];
    } while (shown != 0);

    wasm_v128_store(top4, wasm_v128_bitselect(row4Low, topLow, showsLow));
    wasm_v128_store(top4 + 8, wasm_v128_bitselect(row4High, topHigh, showsHigh));
    wasm_v128_store(lastAddr, wasm_v128_bitselect(addrLow, wasm_v128_load(lastAddr), showsLow));
    wasm_v128_store(lastAddr + 8, wasm_v128_bitselect(addrHigh, wasm_v128_load(lastAddr + 8), showsHigh));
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
        const uint32_t rowBase = static_cast<uint32_t>(g.rowV) * 256u + static_cast<uint32_t>(mapOffset);
        const int32_t z4 = z << occlusionShift;
        const v128_t z4Lanes = wasm_i16x8_splat(static_cast<int16_t>(z4));
        for (int x0 = 0; x0 < screenWidth; x0 += groupWidth) {
            const uint32_t a0 = (rowBase + static_cast<uint32_t>(int32_t{g.columnU[x0]})) & mapAddressMask;
            if (a0 > lastWholeGroupAddress) {
                // The group's cells wrap round the end of the map: point by point.
                walkGroundRow(target, heightMap, colourMap, g, rowBase, z4, x0, x0 + groupWidth, laneTop4, laneAddr);
                continue;
            }
            const v128_t cells = wasm_v128_load(groupCells.cell[r] + x0);
            const v128_t heights = wasm_i8x16_swizzle(wasm_v128_load(heightMap + a0), cells);
            const v128_t y4Low = wasm_i16x8_add(wasm_u16x8_extend_low_u8x16(heights), z4Lanes);
            const v128_t y4High = wasm_i16x8_add(wasm_u16x8_extend_high_u8x16(heights), z4Lanes);
            const v128_t showsLow = wasm_i16x8_lt(y4Low, wasm_v128_load(laneTop4 + x0));
            const v128_t showsHigh = wasm_i16x8_lt(y4High, wasm_v128_load(laneTop4 + x0 + 8));
            if (wasm_v128_any_true(wasm_v128_or(showsLow, showsHigh))) {
                drawShownPoints(target, colourMap, x0, a0, cells, y4Low, y4High, showsLow, showsHigh);
            }
        }
    }
}

#endif
