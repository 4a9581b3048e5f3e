// src/kernels/ray_grid.cpp — the ray-cast block grid: one ray per corner of each 8x8
// block, traced against a tunnel or a pair of planes, and the block filler that
// interpolates the hits' texture coordinates between the corners.
#include <algorithm>
#include <cmath>
#include <cstring>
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

// The distance along the normalised ray d from origin to the tunnel wall ahead.
float wallDistance(const Vec3& origin, const Vec3& d) {
    const double dx = d.x, dy = d.y, ox = origin.x, oy = origin.y;
    const double a = dx * dx + dy * dy;
    const double b = 2.0 * (ox * dx + oy * dy);
    const double c = ox * ox + oy * oy - tunnelRadiusSquared;
    const double s = std::sqrt(b * b - 4.0 * a * c);
    const double inv = 1.0 / (2.0 * a + rootGuard);
    const float t1 = static_cast<float>((s - b) * inv);
    const float t2 = static_cast<float>((-b - s) * inv);
    return t1 > t2 ? t1 : t2;   // the wall ahead of a viewer inside
}

// The hit's texture column along the axis and its shade.
void storeCylinderDepth(int k, const Vec3& hit, float t) {
    rayGrid.gridU[k] = fixedTexels(hit.z, tunnelTexelsPerUnit);
    rayGrid.gridShade[k] = shadeAt(t);
}

// The distance along the normalised ray d from origin to the floor or the ceiling. A
// level ray gives an infinite or NaN distance; the conversions after it stay defined.
float planeDistance(const Vec3& origin, const Vec3& d) {
    const float plane = d.y > 0.0f ? planeHeight : -planeHeight;
    return static_cast<float>((static_cast<double>(plane) - origin.y) / d.y);
}

void storePlaneHit(int k, const Vec3& hit, float t) {
    rayGrid.gridU[k] = fixedTexels(hit.x, planeTexelsPerUnit);
    rayGrid.gridV[k] = fixedTexels(hit.z, planeTexelsPerUnit);
    rayGrid.gridShade[k] = shadeAt(t);
}

// The texture row around the tunnel. The absolute angle folds the two halves of the
// tunnel onto each other.
int32_t tunnelAngleTexels(const Vec3& p) {
    const double angle = std::atan2(static_cast<double>(p.y), static_cast<double>(p.x));
    return truncToInt32(std::fabs(angle * halfTurnsToTexels * (1.0 / std::numbers::pi)) * fixedOne);
}

// A block's colours are one column of the shade table, a texel a row: read across the
// table, a block's 64 lookups would touch as many cache lines. So each column in use is
// copied out into 256 bytes in a row; the copy is the table's own entries, the wrap of a
// shade beyond 127 included. The copies are kept from call to call for as long as the
// table's bytes stay the same (checked against a copy of them, far cheaper than copying
// the columns again), and a column is copied when a frame first uses it, walking the
// table row by row for all such columns at once rather than a cache line for every
// byte. This is static storage, so two calls must never overlap (only one caller runs
// at a time).
constexpr int shadeColumnCount = 2 * 255 + 1;
constexpr int shadeTableBytes = 65536;

struct ShadeColumns {
    uint8_t table[shadeTableBytes] = {};   // the table the columns were copied from
    bool copied[shadeColumnCount] = {};
    uint8_t column[shadeColumnCount][256];
};
ShadeColumns shadeColumns;

// The column a block reads: twice its top-left point's shade.
uint32_t shadeColumnOf(const RayGrid& g, int bx, int by) { return 2u * g.gridShade[bx * rayGridRows + by]; }

// Whether two shade tables hold the same bytes. Sixteen bytes at a time in the compiler's
// vector type, their differences gathered by OR over 256 bytes before one test: as fast
// as the C library's memcmp natively, where it is vectorised, and several times faster
// on the page, whose memcmp compares a word at a time.
typedef uint8_t TableBytes __attribute__((vector_size(16)));
constexpr int tableBytesPerTest = 256;

bool sameShadeTable(const uint8_t* a, const uint8_t* b) {
    for (int at = 0; at < shadeTableBytes; at += tableBytesPerTest) {
        TableBytes differ = {};
        for (int n = at; n < at + tableBytesPerTest; n += sizeof(TableBytes)) {
            TableBytes x, y;
            std::memcpy(&x, a + n, sizeof x);
            std::memcpy(&y, b + n, sizeof y);
            differ |= x ^ y;
        }
        uint64_t halves[2];
        std::memcpy(halves, &differ, sizeof halves);
        if ((halves[0] | halves[1]) != 0) return false;
    }
    return true;
}

void copyUsedShadeColumns(const RayGrid& g, const uint8_t* shadeTable) {
    ShadeColumns& s = shadeColumns;
    if (!sameShadeTable(s.table, shadeTable)) {
        std::memcpy(s.table, shadeTable, shadeTableBytes);
        std::fill(std::begin(s.copied), std::end(s.copied), false);
    }
    uint16_t columns[shadeColumnCount];
    int count = 0;
    for (int bx = 0; bx < blockColumns; ++bx)
        for (int by = 0; by < blockRows; ++by) {
            const uint32_t column = shadeColumnOf(g, bx, by);
            if (!s.copied[column]) {
                s.copied[column] = true;
                columns[count++] = static_cast<uint16_t>(column);
            }
        }
    for (uint32_t texel = 0; texel < 256; ++texel)
        for (int n = 0; n < count; ++n) {
            const uint32_t column = columns[n];
            s.column[column][texel] = s.table[(texel * 256 + column) & 0xFFFF];
        }
}

// Eight 32-bit lanes, one for each pixel row of a block. The block filler steps all
// eight rows at once, a column at a time: the lanes hold (u, v) of one pixel column, so
// the step across is one vector add and no lane needs a multiplication. Every lane
// operation is the scalar one (wrapping adds, a truncating division by 8, logical
// shifts), so the coordinates are those of stepping each row on its own.
typedef uint32_t RowLanes __attribute__((vector_size(32)));
typedef int32_t SignedRowLanes __attribute__((vector_size(32)));
constexpr RowLanes rowNumbers = {0, 1, 2, 3, 4, 5, 6, 7};

// (u, v) in 16.16 on each of a block's eight pixel rows, for one pixel column; also the
// step from one column to the next. (Kept in a record: vectors this wide are passed in
// memory either way, and a record says so without an ABI warning.)
struct RowCoordinates {
    RowLanes u, v;
};

// One vertical block edge: (u, v) on each pixel row from grid point k down to the point
// below it, stepped by an eighth of the difference per row.
RowCoordinates blockEdge(const RayGrid& g, int k) {
    const uint32_t u = static_cast<uint32_t>(g.gridU[k]), v = static_cast<uint32_t>(g.gridV[k]);
    const uint32_t du = static_cast<uint32_t>(eighth(g.gridU[k + 1], g.gridU[k]));
    const uint32_t dv = static_cast<uint32_t>(eighth(g.gridV[k + 1], g.gridV[k]));
    return {u + rowNumbers * du, v + rowNumbers * dv};
}

// Each lane divided by 8 as a signed value, truncating toward zero as eighth() does.
// Written as shifts, as a compiler divides one value by 8 (a vector it divides lane by
// lane): a negative lane is raised by 7 before the arithmetic shift, so that the shift's
// floor lands on the truncation.
void divideByEight(RowLanes& lanes) {
    const SignedRowLanes s = reinterpret_cast<SignedRowLanes>(lanes);
    lanes = reinterpret_cast<RowLanes>((s + ((s >> 31) & (blockSize - 1))) >> 3);
}

// Each row's step across: an eighth of the wrapping difference between the edges.
RowCoordinates stepsAcross(const RowCoordinates& left, const RowCoordinates& right) {
    RowCoordinates step = {right.u - left.u, right.v - left.v};
    divideByEight(step.u);
    divideByEight(step.v);
    return step;
}

// Fills one 8x8 block between its left and right edges. The texture offsets (v row,
// u column) are formed first, eight rows at a time, then each pixel is two table reads:
// texel, then shade.
void fillBlock(const RowCoordinates& left, const RowCoordinates& right, const uint8_t* texture,
               const uint8_t* shades, uint8_t* topLeft) {
    const RowCoordinates step = stepsAcross(left, right);
    RowLanes u = left.u, v = left.v;
    uint32_t offsets[blockSize][blockSize];   // [column][row]
    for (int c = 0; c < blockSize; ++c, u += step.u, v += step.v) {
        // ((v >> 16) & 255) × 256 + ((u >> 16) & 255), the row's byte shifted in place.
        const RowLanes column = ((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF);
        std::memcpy(offsets[c], &column, sizeof column);
    }
    for (int r = 0; r < blockSize; ++r) {
        uint8_t* row = topLeft + r * screenWidth;
        for (int c = 0; c < blockSize; ++c) row[c] = shades[texture[offsets[c][r]]];
    }
}

}  // namespace

void traceCylinderPoint(int x, int y, Vec3 origin, Vec3 direction) {
    const int k = gridIndex(x, y);
    if (k < 0) {
        return;
    }
    Vec3 d = direction;
    vecNormalise(d);
    const float t = wallDistance(origin, d);
    const Vec3 hit = pointAlong(origin, d, t);
    storeCylinderDepth(k, hit, t);
    rayGrid.gridV[k] = tunnelAngleTexels(hit);
}

void tracePlanesPoint(int x, int y, Vec3 origin, Vec3 direction) {
    const int k = gridIndex(x, y);
    if (k < 0) {
        return;
    }
    Vec3 d = direction;
    vecNormalise(d);
    const float t = planeDistance(origin, d);
    storePlaneHit(k, pointAlong(origin, d, t), t);
}

// Two passes, the distances and then the hits, for the same reason as the tunnel's.
void tracePlanesGrid(Vec3 origin, const Vec3* rays) {
    float distances[rayGridPoints];
    for (int k = 0; k < rayGridPoints; ++k) distances[k] = planeDistance(origin, rays[k]);
    for (int j = 0; j < rayGridRows; ++j)
        for (int i = 0; i < rayGridColumns; ++i) {
            const int k = j * rayGridColumns + i;
            storePlaneHit(i * rayGridRows + j, pointAlong(origin, rays[k], distances[k]), distances[k]);
        }
}

void drawRayGrid(const uint8_t* shadeTable, const uint8_t* texture, uint8_t* target) {
    const RayGrid& g = rayGrid;
    copyUsedShadeColumns(g, shadeTable);
    for (int by = 0; by < blockRows; ++by) {
        // A block's right edge is the next block's left edge: each edge is formed once.
        RowCoordinates left = blockEdge(g, by);
        for (int bx = 0; bx < blockColumns; ++bx) {
            const RowCoordinates right = blockEdge(g, (bx + 1) * rayGridRows + by);
            // The whole block takes its top-left shade; the column's copy keeps a shade
            // beyond 127 (from a hit behind the eye) inside the table.
            fillBlock(left, right, texture, shadeColumns.column[shadeColumnOf(g, bx, by)],
                      target + by * blockSize * screenWidth + bx * blockSize);
            left = right;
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

// The arithmetic of traceCylinderPoint for every point, in passes over the whole grid:
// the normalised rays, their distances, the hits with their columns and shades, their
// angles, and last the turn. Each pass is a short chain per point, so the processor
// overlaps many points' square roots, divisions and arc tangents; traced one by one, each
// point would wait on its whole chain before the next could start.
void traceTunnelAndTurn(TunnelView& view) {
    Vec3 rays[rayGridPoints], hits[rayGridPoints];
    float distances[rayGridPoints];
    for (int j = 0; j < rayGridRows; ++j)
        for (int i = 0; i < rayGridColumns; ++i) {
            Vec3& d = rays[i * rayGridRows + j];
            d = view.directions[static_cast<size_t>(j * rayGridColumns + i)];
            vecNormalise(d);
        }
    for (int k = 0; k < rayGridPoints; ++k) distances[k] = wallDistance(view.origin, rays[k]);
    for (int k = 0; k < rayGridPoints; ++k) {
        hits[k] = pointAlong(view.origin, rays[k], distances[k]);
        storeCylinderDepth(k, hits[k], distances[k]);
    }
    for (int k = 0; k < rayGridPoints; ++k) rayGrid.gridV[k] = tunnelAngleTexels(hits[k]);
    transformPoints(view.directions.data(), view.directions.size(), view.rotation);
}
