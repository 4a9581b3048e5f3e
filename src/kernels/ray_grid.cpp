// src/kernels/ray_grid.cpp — the ray-cast block grid: one ray per corner of each 8x8
// block, traced against a tunnel or a pair of planes, and the block filler that
// interpolates the hits' texture coordinates between the corners.
#include <cmath>
#include <numbers>

#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "toolkit/toolkit.h"

RayGrid rayGrid;

namespace {

constexpr double tunnelRadiusSquared = 65536.0;   // radius 256
constexpr double rootGuard = 0.000001;            // keeps 1 / 2A finite along the axis
constexpr double tunnelTexelsPerUnit = 0.6;
constexpr double planeTexelsPerUnit = 0.3;
constexpr float planeHeight = 250.0f;
constexpr double shadeDistance = 20000.0;
constexpr double brightestShade = 63.0;
constexpr double fixedOne = 65536.0;
constexpr double halfTurnsToTexels = 256.0;
constexpr float focalDistance = 256.0f;
constexpr int blockSize = 8;
constexpr int blockColumns = screenWidth / blockSize;   // 40
constexpr int blockRows = screenHeight / blockSize;     // 25

// Grid index of the point at screen (x, y), or -1 when it lies outside the grid.
int gridIndex(int x, int y) {
    const int i = x >> 3, j = y >> 3;
    if (i < 0 || i >= rayGridColumns || j < 0 || j >= rayGridRows) {
        return -1;
    }
    return i * rayGridRows + j;
}

// Nearer than 20000 / 63 the shade is the brightest; a NaN distance is too.
uint8_t shadeAt(float t) {
    const double shade = shadeDistance / t;
    return static_cast<uint8_t>(shade <= brightestShade ? truncToInt32(shade) : 63);
}

// origin + t × d, each component rounded once to a float.
Vec3 pointAlong(const Vec3& origin, const Vec3& d, float t) {
    Vec3 p;
    p.x = static_cast<float>(origin.x + static_cast<double>(t) * d.x);
    p.y = static_cast<float>(origin.y + static_cast<double>(t) * d.y);
    p.z = static_cast<float>(origin.z + static_cast<double>(t) * d.z);
    return p;
}

int32_t fixedTexels(float coordinate, double texelsPerUnit) {
    return truncToInt32(std::fabs(static_cast<double>(coordinate)) * texelsPerUnit * fixedOne);
}

// 16.16 difference over 8, truncating toward zero, the subtraction wrapping.
int32_t eighth(int32_t to, int32_t from) {
    return static_cast<int32_t>(static_cast<uint32_t>(to) - static_cast<uint32_t>(from)) / blockSize;
}

uint32_t texelAt(uint32_t u, uint32_t v) { return ((v >> 16) & 255) * 256 + ((u >> 16) & 255); }

// A block's colours are one column of the shade table, a texel a row: read across the
// table, a block's 64 lookups would touch as many cache lines. Each column a frame uses
// is copied out once, on first use, into 256 bytes in a row; the copy is the table's
// own entries, the wrap of a shade beyond 127 included. The copies are static storage,
// so two calls must never overlap (only one caller runs at a time).
constexpr int shadeColumnCount = 2 * 255 + 1;
uint8_t shadeColumns[shadeColumnCount][256];

const uint8_t* shadeColumn(const uint8_t* shadeTable, uint32_t column, bool* copied) {
    uint8_t* out = shadeColumns[column];
    if (!copied[column]) {
        for (uint32_t texel = 0; texel < 256; ++texel) out[texel] = shadeTable[(texel * 256 + column) & 0xFFFF];
        copied[column] = true;
    }
    return out;
}

}  // namespace

void traceCylinderPoint(int x, int y, Vec3 origin, Vec3 direction) {
    const int k = gridIndex(x, y);
    if (k < 0) {
        return;
    }
    Vec3 d = direction;
    vecNormalise(d);
    const double dx = d.x, dy = d.y, ox = origin.x, oy = origin.y;
    const double a = dx * dx + dy * dy;
    const double b = 2.0 * (ox * dx + oy * dy);
    const double c = ox * ox + oy * oy - tunnelRadiusSquared;
    const double s = std::sqrt(b * b - 4.0 * a * c);
    const double inv = 1.0 / (2.0 * a + rootGuard);
    const float t1 = static_cast<float>((s - b) * inv);
    const float t2 = static_cast<float>((-b - s) * inv);
    const float t = t1 > t2 ? t1 : t2;   // the wall ahead of a viewer inside
    const Vec3 p = pointAlong(origin, d, t);

    rayGrid.gridU[k] = fixedTexels(p.z, tunnelTexelsPerUnit);
    // The absolute angle folds the two halves of the tunnel onto each other.
    const double angle = std::atan2(static_cast<double>(p.y), static_cast<double>(p.x));
    rayGrid.gridV[k] = truncToInt32(std::fabs(angle * halfTurnsToTexels * (1.0 / std::numbers::pi)) * fixedOne);
    rayGrid.gridShade[k] = shadeAt(t);
}

void tracePlanesPoint(int x, int y, Vec3 origin, Vec3 direction) {
    const int k = gridIndex(x, y);
    if (k < 0) {
        return;
    }
    Vec3 d = direction;
    vecNormalise(d);
    const float plane = d.y > 0.0f ? planeHeight : -planeHeight;
    // A level ray gives an infinite or NaN distance; the conversions below stay defined.
    const float t = static_cast<float>((static_cast<double>(plane) - origin.y) / d.y);
    const Vec3 p = pointAlong(origin, d, t);

    rayGrid.gridU[k] = fixedTexels(p.x, planeTexelsPerUnit);
    rayGrid.gridV[k] = fixedTexels(p.z, planeTexelsPerUnit);
    rayGrid.gridShade[k] = shadeAt(t);
}

void drawRayGrid(const uint8_t* shadeTable, const uint8_t* texture, uint8_t* target) {
    const RayGrid& g = rayGrid;
    bool copied[shadeColumnCount] = {};
    for (int by = 0; by < blockRows; ++by) {
        for (int bx = 0; bx < blockColumns; ++bx) {
            const int k = bx * rayGridRows + by;
            uint32_t uL = static_cast<uint32_t>(g.gridU[k]);
            uint32_t vL = static_cast<uint32_t>(g.gridV[k]);
            uint32_t uR = static_cast<uint32_t>(g.gridU[k + rayGridRows]);
            uint32_t vR = static_cast<uint32_t>(g.gridV[k + rayGridRows]);
            const uint32_t duL = static_cast<uint32_t>(eighth(g.gridU[k + 1], g.gridU[k]));
            const uint32_t dvL = static_cast<uint32_t>(eighth(g.gridV[k + 1], g.gridV[k]));
            const uint32_t duR = static_cast<uint32_t>(eighth(g.gridU[k + rayGridRows + 1], g.gridU[k + rayGridRows]));
            const uint32_t dvR = static_cast<uint32_t>(eighth(g.gridV[k + rayGridRows + 1], g.gridV[k + rayGridRows]));
            // The whole block takes its top-left shade; the column's copy keeps a shade
            // beyond 127 (from a hit behind the eye) inside the table.
            const uint8_t* shades = shadeColumn(shadeTable, 2u * g.gridShade[k], copied);
            uint8_t* row = target + by * blockSize * screenWidth + bx * blockSize;
            for (int r = 0; r < blockSize; ++r, row += screenWidth) {
                const uint32_t du = static_cast<uint32_t>(eighth(static_cast<int32_t>(uR), static_cast<int32_t>(uL)));
                const uint32_t dv = static_cast<uint32_t>(eighth(static_cast<int32_t>(vR), static_cast<int32_t>(vL)));
                uint32_t u = uL, v = vL;
                for (int c = 0; c < blockSize; ++c, u += du, v += dv) {
                    const uint32_t texel = texture[texelAt(u, v)];
                    row[c] = shades[texel];
                }
                uL += duL;
                vL += dvL;
                uR += duR;
                vR += dvR;
            }
        }
    }
}

void startTunnelView(TunnelView& view, const RotationAngles& start) {
    view.directions.assign(rayGridPoints, Vec3{});
    for (int j = 0; j < rayGridRows; ++j)
        for (int i = 0; i < rayGridColumns; ++i) {
            Vec3& d = view.directions[static_cast<size_t>(j * rayGridColumns + i)];
            d.x = static_cast<float>(-screenWidth / 2 + blockSize * i);
            d.y = static_cast<float>(-screenHeight / 2 + blockSize * j);
            d.z = focalDistance;
        }
    view.origin = Vec3{};
    matIdentity(view.rotation);
    matRotateByAngles(view.rotation, start);
}

void traceTunnelAndTurn(TunnelView& view) {
    for (int j = 0; j < rayGridRows; ++j)
        for (int i = 0; i < rayGridColumns; ++i) {
            Vec3& d = view.directions[static_cast<size_t>(j * rayGridColumns + i)];
            traceCylinderPoint(blockSize * i, blockSize * j, view.origin, d);
            const Vec3 before = d;
            transformPoint(before, view.rotation, d);
        }
}
