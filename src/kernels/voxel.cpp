// src/kernels/voxel.cpp — the voxel landscape: a height field rendered front to back,
// ground row by ground row, with a per-column occlusion line so that each pixel is
// written at most once per call.
#include <limits>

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

// In every ground row the map column offset never falls from one screen column to the
// next, so a row's addresses wrap at most once; the walk relies on it.
constexpr bool columnOffsetsRise() {
    for (const GroundRow& g : groundRows.row) {
        for (int x = 1; x < screenWidth; ++x) {
            if (g.columnU[x] < g.columnU[x - 1]) return false;
        }
    }
    return true;
}
static_assert(columnOffsetsRise());

// The extremes of the offsets over every ground row (-125 and 125, from row 51).
constexpr int32_t lowestColumnU = [] {
    int32_t low = 0;
    for (const GroundRow& g : groundRows.row) low = g.columnU[0] < low ? g.columnU[0] : low;
    return low;
}();
constexpr int32_t highestColumnU = [] {
    int32_t high = 0;
    for (const GroundRow& g : groundRows.row) high = g.columnU[screenWidth - 1] > high ? g.columnU[screenWidth - 1] : high;
    return high;
}();
static_assert(lowestColumnU == -125 && highestColumnU == 125);

constexpr int32_t mapSize = 65536;
constexpr int occlusionShift = 2;   // the occlusion line is kept in height-byte units

// The occlusion line, reset at the start of every call: for each column, four times the
// highest row drawn so far, and the map address that row was drawn from.
int32_t columnTop4[screenWidth] = {};
int32_t columnAddr[screenWidth] = {};

// The columns [xBegin, xEnd) of ground row z, whose map addresses are base + columnU
// without a wrap (the caller splits a row where its addresses pass 0 or 65,535).
//
// A ground point with height byte h shows when z + (h >> 2) < top, that is when
// 4z + h < 4 top (a byte over 4 is below n exactly when the byte is below 4n); with the
// line kept four times over, a hidden point costs a lookup, an add and a compare. Most
// of the points in a row of the walk share their neighbour's outcome, so the branch that
// skips a hidden one is well predicted and cheaper than doing its work without a branch.
void walkGroundColumns(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                       const GroundRow& g, int32_t z, int32_t base, int xBegin, int xEnd) {
    const int32_t z4 = z << occlusionShift;
    for (int x = xBegin; x < xEnd; ++x) {
        const int32_t addr = base + g.columnU[x];
        const int32_t y4 = z4 + heightMap[addr];   // four times the row, plus the dropped bits
        const int32_t top4 = columnTop4[x];
        if (y4 >= top4) {
            continue;
        }
        const int32_t y = y4 >> occlusionShift;
        const int32_t count = (top4 >> occlusionShift) - y;
        uint8_t* to = target + y * screenWidth + x;
        *to = colourMap[addr];
        // Most spans are one pixel long: the step, the distance to the previous
        // span's address over a fixed 5120 (not over the span's length), is only
        // worked out for the longer ones.
        if (count > 1) {
            const uint32_t step = static_cast<uint32_t>(voxelSpanStep(columnAddr[x] - addr));
            uint32_t a = static_cast<uint32_t>(addr);
            for (int32_t i = 1; i < count; ++i) {
                a += step;
                to += screenWidth;
                *to = colourMap[a & mapAddressMask];
            }
        }
        columnTop4[x] = y << occlusionShift;
        columnAddr[x] = addr;
    }
}

// The first screen column of ground row g whose map column offset is at least u.
int firstColumnFrom(const GroundRow& g, int32_t u) {
    int x = 0;
    while (x < screenWidth && g.columnU[x] < u) {
        ++x;
    }
    return x;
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

void drawVoxelLandscape(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                        int32_t mapOffset) {
    extendedPrecision = true;
    for (int x = 0; x < screenWidth; ++x) {
        columnTop4[x] = lowestDrawableRow << occlusionShift;
        columnAddr[x] = 0;
    }
    for (int z = nearestGroundRow; z >= farthestGroundRow; --z) {
        const GroundRow& g = groundRows.row[nearestGroundRow - z];
        // The address is one 16-bit number: a negative column offset borrows from the
        // row. The offsets rise with the column, so a row's addresses wrap at most once,
        // where they pass 0 or 65,535: the columns either side are walked with bases a
        // map apart, and no address needs its mask.
        const auto first = static_cast<int32_t>(
            (static_cast<uint32_t>(g.rowV) * 256u + static_cast<uint32_t>(mapOffset)) & mapAddressMask);
        int split = screenWidth;
        int32_t leftBase = first, rightBase = first;
        if (first + lowestColumnU < 0) {
            split = firstColumnFrom(g, -first);
            leftBase = first + mapSize;
        } else if (first + highestColumnU >= mapSize) {
            split = firstColumnFrom(g, mapSize - first);
            rightBase = first - mapSize;
        }
        walkGroundColumns(target, heightMap, colourMap, g, z, leftBase, 0, split);
        walkGroundColumns(target, heightMap, colourMap, g, z, rightBase, split, screenWidth);
    }
}
