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

constexpr int occlusionShift = 2;   // the occlusion line is kept in height-byte units
constexpr int32_t scaledRow = 1 << occlusionShift;   // one row, in those units
constexpr int32_t scaledRowFraction = scaledRow - 1;

// The occlusion line, reset at the start of every call: for each column, four times the
// highest row drawn so far, and the map address that row was drawn from.
int32_t columnTop4[screenWidth] = {};
int32_t columnAddr[screenWidth] = {};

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
    // A ground point with height byte h shows when z + (h >> 2) < top, that is when
    // 4z + h < 4 top (a byte over 4 is below n exactly when the byte is below 4n): with
    // the line kept four times over, a hidden point costs a lookup, an add and a compare.
    // Most points share their neighbour's outcome, so the branch that skips a hidden one
    // is well predicted, and cheaper than doing its work without a branch.
    for (int z = nearestGroundRow; z >= farthestGroundRow; --z) {
        const GroundRow& g = groundRows.row[nearestGroundRow - z];
        // The address is one 16-bit number: a negative column offset borrows from the row.
        const uint32_t rowBase = static_cast<uint32_t>(g.rowV) * 256u + static_cast<uint32_t>(mapOffset);
        const int32_t z4 = z << occlusionShift;
        for (int x = 0; x < screenWidth; ++x) {
            const int32_t addr = static_cast<int32_t>(
                (rowBase + static_cast<uint32_t>(int32_t{g.columnU[x]})) & mapAddressMask);
            const int32_t y4 = z4 + heightMap[addr];   // four times the row, plus the dropped bits
            const int32_t top4 = columnTop4[x];
            if (y4 >= top4) {
                continue;
            }
            const int32_t row4 = y4 & ~scaledRowFraction;   // four times the row drawn at
            uint8_t* to = target + row4 * (screenWidth / scaledRow) + x;   // row × 320
            *to = colourMap[addr];
            // Most spans are one pixel long: the step, the distance to the previous
            // span's address over a fixed 5120 (not over the span's length), is only
            // worked out for the longer ones, those that leave a row below the line.
            if (row4 + scaledRow < top4) {
                const int32_t count = (top4 - row4) >> occlusionShift;
                const uint32_t step = static_cast<uint32_t>(voxelSpanStep(columnAddr[x] - addr));
                uint32_t a = static_cast<uint32_t>(addr);
                for (int32_t i = 1; i < count; ++i) {
                    a += step;
                    to += screenWidth;
                    *to = colourMap[a & mapAddressMask];
                }
            }
            columnTop4[x] = row4;
            columnAddr[x] = addr;
        }
    }
}
