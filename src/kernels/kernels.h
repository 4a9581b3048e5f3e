// src/kernels/kernels.h — the full-frame renderers shared by several sequences: the voxel
// landscape, the ray-cast block grid, the grid texture warp, the masked remaps and the
// plasma of light. Each draws into whatever 320x200 byte buffer the caller names and
// never presents a frame.
#pragma once
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/engine.h"

// ---------------------------------------------------------------------------------------
// Voxel landscape

// Renders the height field front to back, ground rows 200 down to 51, into target. Map
// addresses are 16-bit (high byte the row), mapOffset added to each before the wrap. Only
// rows 51..198 can be written, each pixel drawn at most once (blended runs may write a
// byte back as it was); the target is never cleared. The working arrays are static: two
// calls must not overlap.
void drawVoxelLandscape(uint8_t* target, const uint8_t* heightMap, const uint8_t* colourMap,
                        int32_t mapOffset);

// The two walks drawVoxelLandscape chooses between natively, for tests and benchmarks;
// both draw the same bytes. The plain one goes point by point; the grouped one takes
// sixteen columns at a time and needs a byte shuffle (SSSE3), which hasGroupedVoxelWalk
// reports. Asked for the grouped walk where there is none, drawVoxelLandscapeBy draws
// point by point. Neither sets extendedPrecision.
enum class VoxelWalk { pointByPoint, grouped };
bool hasGroupedVoxelWalk();
void drawVoxelLandscapeBy(VoxelWalk walk, uint8_t* target, const uint8_t* heightMap,
                          const uint8_t* colourMap, int32_t mapOffset);

// Set by the first drawVoxelLandscape. The landscape routine re-initialises the
// floating-point unit, so the show's float work runs in extended precision from then on
// and in double precision before; the spline of light samples its curve accordingly.
extern bool extendedPrecision;

// Nearest integer, ties to even, whatever the floating-point rounding mode; for values
// within the int32 range.
constexpr int32_t roundHalfToEven(long double value) {
    const auto whole = static_cast<int64_t>(value);   // toward zero
    const long double rest = value - static_cast<long double>(whole);   // exact
    if (rest > 0.5 || (rest == 0.5 && whole % 2 != 0)) {
        return static_cast<int32_t>(whole + 1);
    }
    if (rest < -0.5 || (rest == -0.5 && whole % 2 != 0)) {
        return static_cast<int32_t>(whole - 1);
    }
    return static_cast<int32_t>(whole);
}

// The texture step of a span: difference / 5120 rounded to nearest, ties to even.
int32_t voxelSpanStep(int32_t addressDifference);

// ---------------------------------------------------------------------------------------
// Ray-cast block grid

inline constexpr int rayGridColumns = 41;   // grid points at x = 0, 8, .., 320
inline constexpr int rayGridRows = 26;      // and y = 0, 8, .., 200
inline constexpr int rayGridPoints = rayGridColumns * rayGridRows;

// Point (i, j) at index i × 26 + j: column by column.
struct RayGrid {
    int32_t gridU[rayGridPoints] = {};   // texture column, 16.16
    int32_t gridV[rayGridPoints] = {};   // texture row, 16.16
    uint8_t gridShade[rayGridPoints] = {};   // 0..63, 63 nearest
};

// The one grid shared by every caller, for the whole run.
extern RayGrid rayGrid;

// Trace the ray from origin along direction (normalised here; only x, y, z read) for the
// grid point at screen (x, y), x a multiple of 8 in 0..320 and y in 0..200, and store its
// hit at point (x >> 3, y >> 3). A point outside the grid is not stored.
// The tunnel: a cylinder of radius 256 about the z axis, seen from inside.
void traceCylinderPoint(int x, int y, Vec3 origin, Vec3 direction);
// Floor and ceiling: the planes y = -250 and y = +250.
void tracePlanesPoint(int x, int y, Vec3 origin, Vec3 direction);
// The planes for every grid point at once, for a view that never turns: rays holds each
// point's direction already normalised (by vecNormalise), row by row (index row × 41 +
// column), and each point's hit is the one tracePlanesPoint stores for that direction.
void tracePlanesGrid(Vec3 origin, const Vec3* rays);

// Fills all 64,000 pixels of target from the grid: texture coordinates interpolated over
// each 8x8 block, the block shaded by its top-left point through
// shadeTable[texel × 256 + 2 × shade]. texture and shadeTable are 65,536 bytes.
void drawRayGrid(const uint8_t* shadeTable, const uint8_t* texture, uint8_t* target);

// The view of a flight along a tunnel's axis: one view direction per grid point, stored
// row by row (index row × 41 + column), the eye and the rotation that turns the view.
struct TunnelView {
    std::vector<Vec3> directions;
    Vec3 origin;
    Matrix4 rotation;
};
// Each direction starts as its grid point's screen position relative to the centre at a
// focal distance of 256, (-160 + 8i, -100 + 8j, 256); the eye at (0, 0, 0); the rotation
// the identity turned by the start angles.
void startTunnelView(TunnelView& view, const RotationAngles& start);
// Traces every grid point of the tunnel from the eye, row by row, and then turns that
// point's direction by the rotation (its translation row zero), so the view turns once
// per rendered frame. The directions are never renormalised; the tracer normalises a copy.
void traceTunnelAndTurn(TunnelView& view);

// ---------------------------------------------------------------------------------------
// Grid texture warp

inline constexpr int warpGridColumns = 41;   // used columns of each row
inline constexpr int warpGridRows = 26;
inline constexpr int warpGridStride = 64;

// Texture coordinates, 16.16, for screen pixel (8i, 8j) at entry[j][i]. Columns 41..63
// are never read.
struct WarpGrid {
    int32_t entry[warpGridRows][warpGridStride] = {};
};

// Fills all 64,000 pixels of target from a 256x256 texture through the two grids,
// interpolated over each 8x8 block; the offsets are added to the texel coordinates before
// they wrap at 256.
void drawWarpGrid(const WarpGrid& uGrid, const WarpGrid& vGrid, const uint8_t* texture,
                  uint8_t* target, int uOffset, int vOffset);

// A grid point as the warp sequences place it about the screen centre: x = −164 + 8i,
// never 0, so no point sits on the centre; y = −104 + 8j; its angle atan2(y, x) and its
// distance from the centre.
struct WarpPoint {
    int x = 0, y = 0;
    double angle = 0, distance = 0;
};
// Point (i, j), i = 0..40, j = 0..25; the angles and distances are worked out once.
const WarpPoint& warpPoint(int i, int j);

// Sets every used point of grid to texels(point), a coordinate in texels, as 16.16
// truncated toward zero.
template <class Texels>
void fillWarpGrid(WarpGrid& grid, Texels texels) {
    for (int j = 0; j < warpGridRows; ++j)
        for (int i = 0; i < warpGridColumns; ++i)
            grid.entry[j][i] = truncToInt32(texels(warpPoint(i, j)) * 65536.0);
}

// The values of a function of a whole squared distance n = m² + q², each worked out the
// first time its n is asked for. Rings about a point that sits at whole pixels from every
// grid point meet the same few thousand distances frame after frame, so a warp that would
// call sqrt and a sine per grid point per frame looks the result up instead: the function
// of the same n gives the same double whenever it is called.
struct DistanceMemo {
    std::vector<double> value;   // by n; NaN where not yet worked out
};

template <class Function>
double recall(DistanceMemo& memo, int squaredDistance, Function function) {
    const auto n = static_cast<size_t>(squaredDistance);
    if (n >= memo.value.size()) memo.value.resize(n + 1, std::numeric_limits<double>::quiet_NaN());
    double& v = memo.value[n];
    if (v != v) v = function(n);   // NaN: not met before
    return v;
}

// Fills grid as fillWarpGrid would with the texture column of an end-on tunnel with a
// turning three-lobed wobble, in texels: 60 cos(3θ + twist) + 5000 / r at each point.
void fillTunnelColumns(WarpGrid& grid, double twist);

// ---------------------------------------------------------------------------------------
// Masked remaps: 64,000-byte source, mask and destination (destination may be source),
// a 65,536-byte table whose row m holds the colour for each source colour.

// Where mask[p] != 0: destination[p] = table[mask[p] × 256 + source[p]]; elsewhere kept.
void remapMasked(const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                 const uint8_t* table);
// Where source[p] != 0: destination[p] = table[mask[p] × 256 + source[p]]; elsewhere kept.
void remapWhereSource(const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                      const uint8_t* table);

// ---------------------------------------------------------------------------------------
// Plasma of light

// Adds the glow map onto every pixel of an intensity image, capped at 255: pixel (x, y)
// takes the texel at column uOffset + x + cosTable[(sinTable[(phase + y) & 4095] + wobble)
// & 4095] and row vOffset + y + sinTable[(phase + x) & 4095], both wrapped at 256. phase
// and wobble are whole table indices.
void addPlasma(uint8_t* target, int phase, int wobble, int uOffset, int vOffset);

// One frame of the plasma streaming outward over a picture: added into backBuffer,
// magnified by 0.92 into secondBuffer, blurred once, copied back into backBuffer as the
// next frame's start, then coloured into secondBuffer through
// table[picture × 256 + intensity].
void streamPlasma(int phase, int wobble, int uOffset, int vOffset, const uint8_t* picture,
                  const uint8_t* table);
