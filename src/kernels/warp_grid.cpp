// src/kernels/warp_grid.cpp — the grid texture warp: texture coordinates given at the
// corners of every 8x8 block, interpolated inside it with floored steps.
#include <cmath>

#include "gfx/gfx.h"
#include "kernels/kernels.h"

namespace {

constexpr int blockSize = 8;
constexpr int blockColumns = screenWidth / blockSize;   // 40
constexpr int blockRows = screenHeight / blockSize;     // 25

// (to - from) >> 3: the difference wraps, the shift floors.
uint32_t flooredEighth(int32_t to, int32_t from) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) >> 3);
}

}  // namespace

void drawWarpGrid(const WarpGrid& uGrid, const WarpGrid& vGrid, const uint8_t* texture,
                  uint8_t* target, int uOffset, int vOffset) {
    // Adding the offset to the whole part before the wrap equals adding it in the
    // 16.16 domain: only the low 8 bits of the sum are kept.
    const uint32_t uShift = static_cast<uint32_t>(uOffset) << 16;
    const uint32_t vShift = static_cast<uint32_t>(vOffset) << 16;
    for (int by = 0; by < blockRows; ++by) {
        const int32_t* uTop = uGrid.entry[by];
        const int32_t* uBottom = uGrid.entry[by + 1];
        const int32_t* vTop = vGrid.entry[by];
        const int32_t* vBottom = vGrid.entry[by + 1];
        for (int bx = 0; bx < blockColumns; ++bx) {
            uint32_t uL = static_cast<uint32_t>(uTop[bx]) + uShift;
            uint32_t uR = static_cast<uint32_t>(uTop[bx + 1]) + uShift;
            uint32_t vL = static_cast<uint32_t>(vTop[bx]) + vShift;
            uint32_t vR = static_cast<uint32_t>(vTop[bx + 1]) + vShift;
            const uint32_t duL = flooredEighth(uBottom[bx], uTop[bx]);
            const uint32_t duR = flooredEighth(uBottom[bx + 1], uTop[bx + 1]);
            const uint32_t dvL = flooredEighth(vBottom[bx], vTop[bx]);
            const uint32_t dvR = flooredEighth(vBottom[bx + 1], vTop[bx + 1]);
            uint8_t* row = target + by * blockSize * screenWidth + bx * blockSize;
            for (int r = 0; r < blockSize; ++r, row += screenWidth) {
                const uint32_t du = flooredEighth(static_cast<int32_t>(uR), static_cast<int32_t>(uL));
                const uint32_t dv = flooredEighth(static_cast<int32_t>(vR), static_cast<int32_t>(vL));
                uint32_t u = uL, v = vL;
                for (int c = 0; c < blockSize; ++c, u += du, v += dv) {
                    row[c] = texture[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
                }
                uL += duL;
                uR += duR;
                vL += dvL;
                vR += dvR;
            }
        }
    }
}

namespace {

struct WarpPoints {
    WarpPoint at[warpGridRows][warpGridColumns];
    WarpPoints() {
        for (int j = 0; j < warpGridRows; ++j)
            for (int i = 0; i < warpGridColumns; ++i) {
                WarpPoint& p = at[j][i];
                p.x = -164 + 8 * i;
                p.y = -104 + 8 * j;
                p.angle = std::atan2(double(p.y), double(p.x));
                p.distance = std::sqrt(double(p.x * p.x + p.y * p.y));
            }
    }
};

}  // namespace

const WarpPoint& warpPoint(int i, int j) {
    static const WarpPoints points;
    return points.at[j][i];
}

double tunnelColumn(const WarpPoint& point, double twist) {
    return 60.0 * std::cos(3.0 * point.angle + twist) + 5000.0 / point.distance;
}
