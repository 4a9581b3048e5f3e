// The effect kernels: the voxel landscape's rounding, spans and address wrap; the ray
// grid's tracers and block filler; the warp grid's floored interpolation; the masked
// remaps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfenv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr uint8_t untouched = 0xEE;

Bytes noise(size_t size, uint32_t seed, int low = 0, int high = 255) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(low, high);
    Bytes b(size);
    for (uint8_t& v : b) {
        v = static_cast<uint8_t>(byte(random));
    }
    return b;
}

uint8_t pixel(const Bytes& frame, int x, int y) { return frame[y * screenWidth + x]; }

// Runs body under each floating-point rounding mode, restoring the default after.
template <typename Body>
void underEveryRoundingMode(Body body) {
    for (const int mode : {FE_TONEAREST, FE_UPWARD, FE_DOWNWARD, FE_TOWARDZERO}) {
        std::fesetround(mode);
        body(mode);
    }
    std::fesetround(FE_TONEAREST);
}

// ---------------------------------------------------------------------------------------
// Voxel landscape

// The map address that ground row z shows in screen column x, from the perspective
// rounded the library's way (nearest, ties to even, in the default mode).
int32_t groundAddress(int z, int x, int32_t mapOffset) {
    const double scale = 40.0 / z;
    const auto rowV = static_cast<int64_t>(std::nearbyintl(static_cast<long double>(z - 100) * scale));
    const auto columnU = static_cast<int64_t>(std::nearbyintl(static_cast<long double>(x - 159) * scale));
    return static_cast<int32_t>((static_cast<uint32_t>(rowV * 256 + columnU) + static_cast<uint32_t>(mapOffset)) & 0xFFFF);
}

// A colour map in which neighbouring addresses differ.
Bytes addressColours() {
    Bytes c(65536);
    for (int a = 0; a < 65536; ++a) {
        c[a] = static_cast<uint8_t>(a ^ (a >> 8) * 37);
    }
    return c;
}

// Smooth hills, so that spans of many pixels occur.
Bytes reliefMap() {
    Bytes h(65536);
    for (int r = 0; r < 256; ++r) {
        for (int c = 0; c < 256; ++c) {
            const double s = std::sin(r * 0.049) * std::cos(c * 0.073) + 0.5 * std::sin((r + 2 * c) * 0.11);
            h[r * 256 + c] = static_cast<uint8_t>(std::clamp(128.0 + 84.0 * s, 0.0, 255.0));
        }
    }
    return h;
}

TEST(VoxelRounding, TiesGoToEvenInEveryRoundingMode) {
    struct Round {
        double value;
        int32_t expected;
    };
    const Round rounds[] = {{0.5, 0},    {1.5, 2},   {2.5, 2},       {-0.5, 0},  {-1.5, -2},
                            {-2.5, -2},  {2.4999999, 2}, {2.5000001, 3}, {-38.43, -38}, {125.49, 125}};
    struct Step {
        int32_t difference, expected;
    };
    const Step steps[] = {{2560, 0},  {7680, 2},   {-2560, 0}, {-7680, -2}, {2561, 1},   {-2561, -1},
                          {12800, 2}, {5119, 1},   {0, 0},     {-65535, -13}, {65535, 13}};
    underEveryRoundingMode([&](int mode) {
        for (const Round& r : rounds) {
            volatile double v = r.value;   // evaluated at run time, in this mode
            EXPECT_EQ(roundHalfToEven(v), r.expected) << r.value << " in mode " << mode;
        }
        for (const Step& s : steps) {
            volatile int32_t d = s.difference;
            EXPECT_EQ(voxelSpanStep(d), s.expected) << s.difference << " in mode " << mode;
        }
    });
}

TEST(VoxelLandscape, FlatGroundDrawsOnePixelPerColumnPerRow) {
    // Constant heights lift every ground row by the same amount; each draws one pixel.
    const Bytes colours = addressColours();
    const int32_t mapOffset = -1000;   // many addresses wrap below 0
    for (const int heightByte : {0, 100, 255}) {
        const int lift = heightByte >> 2;
        const Bytes heights(65536, static_cast<uint8_t>(heightByte));
        Bytes frame(frameBytes, untouched);
        drawVoxelLandscape(frame.data(), heights.data(), colours.data(), mapOffset);
        Bytes expected(frameBytes, untouched);
        for (int y = 51 + lift; y <= 198; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                expected[y * screenWidth + x] = colours[groundAddress(y - lift, x, mapOffset)];
            }
        }
        EXPECT_EQ(frame, expected) << "height byte " << heightByte;
    }
}

TEST(VoxelLandscape, TheFirstSpanStepsFromItsAddressTowardZero) {
    // Map rows 11 and more ahead of the offset's row stand 63 high and hide ground rows
    // 136..200 (rowV 11 and up); the flat ground behind them opens at row 135 with a span
    // of 64 pixels, the first of its column, from address 10 × 256 + offset. Column 159
    // looks straight along the map row.
    struct Case {
        int32_t spanAddress, step;
        const char* why;
    };
    const Case cases[] = {
        {47744, -9, "round(-9.325)"},
        {2560, 0, "-0.5 ties to 0"},
        {7680, -2, "-1.5 ties to -2"},
        {12800, -2, "-2.5 ties to -2"},
    };
    Bytes colours(65536);
    for (int a = 0; a < 65536; ++a) {
        colours[a] = static_cast<uint8_t>(a);
    }
    for (const Case& c : cases) {
        const int32_t mapOffset = c.spanAddress - 10 * 256;
        Bytes heights(65536);
        for (int a = 0; a < 65536; ++a) {
            const auto ahead = static_cast<int8_t>((a >> 8) - (mapOffset >> 8));
            heights[a] = ahead >= 11 && ahead < 100 ? 255 : 0;
        }
        Bytes frame(frameBytes, untouched);
        drawVoxelLandscape(frame.data(), heights.data(), colours.data(), mapOffset);
        ASSERT_EQ(groundAddress(135, 159, mapOffset), c.spanAddress);
        EXPECT_EQ(pixel(frame, 159, 134), colours[groundAddress(134, 159, mapOffset)]) << c.why;
        for (int i = 0; i < 64; ++i) {
            ASSERT_EQ(pixel(frame, 159, 135 + i), colours[(c.spanAddress + i * c.step) & 0xFFFF])
                << c.why << ", row " << 135 + i;
        }
    }
}

TEST(VoxelLandscape, DependsOnlyOnItsArgumentsAndLeavesTheSkyAlone) {
    const Bytes heights = reliefMap(), colours = addressColours();
    Bytes reference(frameBytes, untouched);
    drawVoxelLandscape(reference.data(), heights.data(), colours.data(), 80 * 256 + 128);
    for (int y = 0; y < screenHeight; ++y) {
        if (y <= 50 || y == 199) {
            for (int x = 0; x < screenWidth; ++x) {
                ASSERT_EQ(pixel(reference, x, y), untouched) << x << "," << y;
            }
        }
    }
    underEveryRoundingMode([&](int mode) {
        Bytes scratch(frameBytes, 0);
        drawVoxelLandscape(scratch.data(), colours.data(), heights.data(), 3);   // different state
        Bytes frame(frameBytes, untouched);
        drawVoxelLandscape(frame.data(), heights.data(), colours.data(), 80 * 256 + 128);
        EXPECT_EQ(frame, reference) << "mode " << mode;
    });
}

TEST(VoxelLandscape, OffsetsWrapAtSixteenBits) {
    const Bytes heights = reliefMap(), colours = addressColours();
    Bytes reference(frameBytes, untouched);
    drawVoxelLandscape(reference.data(), heights.data(), colours.data(), -200);
    for (const int32_t same : {65336, -200 - 5 * 65536, INT32_MIN + 65336, INT32_MAX - 199}) {
        Bytes frame(frameBytes, untouched);
        drawVoxelLandscape(frame.data(), heights.data(), colours.data(), same);
        EXPECT_EQ(frame, reference) << same;
    }
}

// The landscape by its plain definition, one screen column at a time: each ground row,
// nearest first, shows its point from the row its height lifts it to up to the highest
// row drawn so far, the first pixel from the point's address and each one above a step
// further, the step taken from the column's previous span.
Bytes plainLandscape(const Bytes& heights, const Bytes& colours, int32_t mapOffset) {
    Bytes frame(frameBytes, untouched);
    for (int x = 0; x < screenWidth; ++x) {
        int top = 199;
        int32_t lastAddr = 0;
        for (int z = 200; z >= 51; --z) {
            const int32_t addr = groundAddress(z, x, mapOffset);
            const int y = z + heights[addr] / 4;
            if (y >= top) {
                continue;
            }
            const int32_t step = voxelSpanStep(lastAddr - addr);
            for (int row = y; row < top; ++row) {
                frame[row * screenWidth + x] = colours[(addr + (row - y) * step) & 0xFFFF];
            }
            top = y;
            lastAddr = addr;
        }
    }
    return frame;
}

TEST(VoxelLandscape, MatchesThePlainColumnByColumnWalk) {
    // Offsets whose ground rows wrap below address 0 (row 0 of the map seen from rows
    // ahead of it) and above 65,535, on smooth hills (long spans) and on noise (steep
    // steps, spans of every length).
    const Bytes colours = addressColours();
    const Bytes maps[] = {reliefMap(), noise(65536, 7)};
    const int32_t offsets[] = {128, 0, 37, -200, 65500, 65535, 80 * 256 + 128, 255 * 256 + 1};
    for (size_t m = 0; m < std::size(maps); ++m) {
        for (const int32_t offset : offsets) {
            Bytes frame(frameBytes, untouched);
            drawVoxelLandscape(frame.data(), maps[m].data(), colours.data(), offset);
            ASSERT_EQ(frame, plainLandscape(maps[m], colours, offset)) << "map " << m << ", offset " << offset;
        }
    }
}

// What a map and offset ask of the grouped walk, counted by the plain definition: spans
// of two pixels or more whose colour steps (drawn a pixel at a time there), and groups of
// sixteen columns whose map cells run round the end of the map (drawn point by point).
struct GroupedWalkCases {
    int steppingSpans = 0;
    int wrappedGroups = 0;
};

GroupedWalkCases groupedWalkCases(const Bytes& heights, int32_t mapOffset) {
    GroupedWalkCases cases;
    for (int x = 0; x < screenWidth; ++x) {
        int top = 199;
        int32_t lastAddr = 0;
        for (int z = 200; z >= 51; --z) {
            const int32_t addr = groundAddress(z, x, mapOffset);
            if (x % 16 == 0 && addr > 65536 - 16) {
                ++cases.wrappedGroups;
            }
            const int y = z + heights[addr] / 4;
            if (y >= top) {
                continue;
            }
            if (top - y >= 2 && voxelSpanStep(lastAddr - addr) != 0) {
                ++cases.steppingSpans;
            }
            top = y;
            lastAddr = addr;
        }
    }
    return cases;
}

// Deep pits (height byte 255, drawn lowest) among tall ground: long spans, many of them
// stepping, where a column sees far ground over a pit.
Bytes pittedMap() {
    Bytes h = noise(65536, 11, 0, 40);
    for (size_t a = 0; a < h.size(); a += 23) {
        h[a] = 255;
    }
    return h;
}

// Tall spikes (height byte 0) on low ground.
Bytes spikedMap() {
    Bytes h = noise(65536, 12, 200, 255);
    for (size_t a = 0; a < h.size(); a += 41) {
        h[a] = 0;
    }
    return h;
}

TEST(VoxelLandscape, GroupedWalkMatchesThePointByPointWalk) {
    if (!hasGroupedVoxelWalk()) {
        GTEST_SKIP() << "no byte shuffle on this machine";
    }
    const Bytes colours = addressColours();
    struct Map {
        const char* name;
        Bytes heights;
    };
    const Map maps[] = {{"relief", reliefMap()}, {"noise", noise(65536, 7)}, {"pits", pittedMap()},
                        {"spikes", spikedMap()}, {"flat", Bytes(65536, 90)}};
    // Offsets at the map's end make groups wrap (the last ones of rows near 255 and 0).
    const int32_t offsets[] = {128, 0, -200, 65500, 65535 - 150, 255 * 256 + 1, 80 * 256 + 128, INT32_MIN + 7};
    GroupedWalkCases seen;
    for (const Map& map : maps) {
        for (const int32_t offset : offsets) {
            Bytes plain(frameBytes, untouched), grouped(frameBytes, untouched);
            drawVoxelLandscapeBy(VoxelWalk::pointByPoint, plain.data(), map.heights.data(), colours.data(), offset);
            drawVoxelLandscapeBy(VoxelWalk::grouped, grouped.data(), map.heights.data(), colours.data(), offset);
            ASSERT_EQ(grouped, plain) << map.name << " map, offset " << offset;
            const GroupedWalkCases cases = groupedWalkCases(map.heights, offset);
            seen.steppingSpans += cases.steppingSpans;
            seen.wrappedGroups += cases.wrappedGroups;
        }
    }
    // The fixture reaches the grouped walk's rarer paths.
    EXPECT_GT(seen.steppingSpans, 100);
    EXPECT_GT(seen.wrappedGroups, 10);
}

// ---------------------------------------------------------------------------------------
// Ray-cast block grid

int gridPoint(int i, int j) { return i * rayGridRows + j; }

void clearRayGrid() { rayGrid = RayGrid{}; }

TEST(RayGridTrace, ShadeIsBrightestNearAndFallsAsTwentyThousandOverT) {
    struct Case {
        float originY, directionY;
        int expected;
        const char* why;
    };
    const Case cases[] = {
        {0, 1, 63, "t = 250"},
        {-67, 1, 63, "t = 317: just nearer than 317.46"},
        {-68, 1, 62, "t = 318: 62.89 truncated"},
        {-750, 1, 20, "t = 1000"},
        {-19750, 1, 1, "t = 20000"},
        {-39750, 1, 0, "t = 40000"},
        {100, -1, 57, "downward to the floor at -250: t = 350"},
    };
    for (const Case& c : cases) {
        tracePlanesPoint(16, 24, Vec3{0, c.originY, 0}, Vec3{0, c.directionY, 0});
        EXPECT_EQ(rayGrid.gridShade[gridPoint(2, 3)], c.expected) << c.why;
    }
    traceCylinderPoint(0, 0, Vec3{-200, 0, 0}, Vec3{1, 0, 0});   // t = 456 less the guard
    EXPECT_EQ(rayGrid.gridShade[0], 43);
    traceCylinderPoint(0, 0, Vec3{0, 0, 0}, Vec3{1, 0, 1});      // t = 362
    EXPECT_EQ(rayGrid.gridShade[0], 55);
    EXPECT_NEAR(rayGrid.gridU[0], 256 * 0.6 * 65536, 64) << "0.6 texels per unit along the axis";
}

TEST(RayGridTrace, TextureCoordinatesAreMirrored) {
    const Vec3 origin{0, 0, 0};
    const Vec3 directions[] = {{1, 0.5f, 0.3f}, {-1, 0.25f, -2}, {0.1f, 3, 1}};
    for (const Vec3& d : directions) {
        traceCylinderPoint(8, 0, origin, d);
        const int32_t u = rayGrid.gridU[gridPoint(1, 0)], v = rayGrid.gridV[gridPoint(1, 0)];
        traceCylinderPoint(8, 0, origin, Vec3{d.x, -d.y, d.z});
        EXPECT_EQ(rayGrid.gridV[gridPoint(1, 0)], v) << "py and -py";
        EXPECT_EQ(rayGrid.gridU[gridPoint(1, 0)], u);
    }
    traceCylinderPoint(0, 8, origin, Vec3{0, 1, 0});
    EXPECT_NEAR(rayGrid.gridV[1], 128 * 65536, 1) << "a quarter turn is 128 texels";
    traceCylinderPoint(0, 8, origin, Vec3{-1, 0, 0});
    EXPECT_NEAR(rayGrid.gridV[1], 256 * 65536, 1) << "a half turn is 256 texels";

    tracePlanesPoint(320, 200, Vec3{-100, 0, 40}, Vec3{0, 1, 0});
    const int last = rayGridPoints - 1;
    EXPECT_EQ(rayGrid.gridU[last], 1966080) << "100 units at 0.3 texels";
    EXPECT_EQ(rayGrid.gridV[last], 786432) << "40 units at 0.3 texels";
    tracePlanesPoint(320, 200, Vec3{100, 0, -40}, Vec3{0, 1, 0});
    EXPECT_EQ(rayGrid.gridU[last], 1966080);
    EXPECT_EQ(rayGrid.gridV[last], 786432);
}

TEST(RayGridTrace, DegenerateRaysGiveDefinedValuesAndStrayPointsAreDropped) {
    struct Case {
        bool planes;
        Vec3 origin, direction;
        int32_t u, v;
        int shade;
        const char* why;
    };
    const Case cases[] = {
        {true, {0, 0, 0}, {1, 0, 0}, INT32_MIN, INT32_MIN, 0, "level ray: t = -infinity"},
        {true, {0, -250, 0}, {0, 0, 0}, INT32_MIN, INT32_MIN, 63, "no direction on the plane: t = NaN"},
        {false, {1000, 0, 0}, {0, 1, 0}, INT32_MIN, INT32_MIN, 63, "outside the tunnel: no root"},
    };
    for (const Case& c : cases) {
        clearRayGrid();
        (c.planes ? tracePlanesPoint : traceCylinderPoint)(40, 40, c.origin, c.direction);
        const int k = gridPoint(5, 5);
        EXPECT_EQ(rayGrid.gridU[k], c.u) << c.why;
        EXPECT_EQ(rayGrid.gridV[k], c.v) << c.why;
        EXPECT_EQ(rayGrid.gridShade[k], c.shade) << c.why;
    }

    clearRayGrid();
    const RayGrid before = rayGrid;
    const int strays[][2] = {{328, 0}, {0, 208}, {-8, 0}, {0, -1}};
    for (const auto& xy : strays) {
        traceCylinderPoint(xy[0], xy[1], Vec3{0, 0, 0}, Vec3{1, 0, 1});
        tracePlanesPoint(xy[0], xy[1], Vec3{0, 0, 0}, Vec3{0, 1, 1});
    }
    EXPECT_EQ(std::memcmp(&before, &rayGrid, sizeof(RayGrid)), 0);
}

bool sameGrid(const RayGrid& a, const RayGrid& b) {
    return std::memcmp(a.gridU, b.gridU, sizeof a.gridU) == 0 && std::memcmp(a.gridV, b.gridV, sizeof a.gridV) == 0 &&
           std::memcmp(a.gridShade, b.gridShade, sizeof a.gridShade) == 0;
}

// The whole-grid tracers against the point tracers they stand for, on a turned view with
// an eye off the axis, a ray along the axis and one with no direction (and for the planes
// a level ray).
TEST(RayGridTrace, GridTracersStoreWhatThePointTracersStore) {
    TunnelView view;
    startTunnelView(view, RotationAngles{0.3, -0.2, 0.5});
    view.origin = Vec3{30, -45, 1000};
    view.directions[5 * rayGridColumns + 7] = Vec3{0, 0, 3};
    view.directions[6 * rayGridColumns + 7] = Vec3{0, 0, 0};
    const std::vector<Vec3> directions = view.directions;
    clearRayGrid();
    for (int j = 0; j < rayGridRows; ++j)
        for (int i = 0; i < rayGridColumns; ++i)
            traceCylinderPoint(8 * i, 8 * j, view.origin, directions[size_t(j * rayGridColumns + i)]);
    const RayGrid tunnel = rayGrid;
    clearRayGrid();
    traceTunnelAndTurn(view);
    EXPECT_TRUE(sameGrid(rayGrid, tunnel)) << "the tunnel";
    for (size_t n = 0; n < directions.size(); ++n) {
        Vec3 turned;
        transformPoint(directions[n], view.rotation, turned);
        ASSERT_EQ(std::memcmp(&turned, &view.directions[n], sizeof turned), 0) << "direction " << n << " turned";
    }

    std::vector<Vec3> rays = directions;
    rays[3 * rayGridColumns + 2] = Vec3{0.5f, 0, 1};
    const Vec3 eye{17, -30, 500};
    clearRayGrid();
    for (int j = 0; j < rayGridRows; ++j)
        for (int i = 0; i < rayGridColumns; ++i) tracePlanesPoint(8 * i, 8 * j, eye, rays[size_t(j * rayGridColumns + i)]);
    const RayGrid planes = rayGrid;
    for (Vec3& d : rays) vecNormalise(d);
    clearRayGrid();
    tracePlanesGrid(eye, rays.data());
    EXPECT_TRUE(sameGrid(rayGrid, planes)) << "the planes";
    clearRayGrid();
}

// Shade table that passes the texel through, whatever the shade.
Bytes texelShades() {
    Bytes t(65536);
    for (int i = 0; i < 65536; ++i) {
        t[i] = static_cast<uint8_t>(i >> 8);
    }
    return t;
}

Bytes asymmetricTexture() {
    Bytes t(65536);
    for (int v = 0; v < 256; ++v) {
        for (int u = 0; u < 256; ++u) {
            t[v * 256 + u] = static_cast<uint8_t>(u * 3 + v * 7 + 1);
        }
    }
    return t;
}

TEST(DrawRayGrid, InterpolatesEachBlockBetweenItsCorners) {
    clearRayGrid();
    for (int i = 0; i < rayGridColumns; ++i) {
        for (int j = 0; j < rayGridRows; ++j) {
            rayGrid.gridU[gridPoint(i, j)] = i * 8 * 65536;
            rayGrid.gridV[gridPoint(i, j)] = j * 8 * 65536;
        }
    }
    const Bytes texture = asymmetricTexture(), shades = texelShades();
    Bytes frame(frameBytes, untouched);
    drawRayGrid(shades.data(), texture.data(), frame.data());
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            ASSERT_EQ(pixel(frame, x, y), texture[(y & 255) * 256 + (x & 255)]) << x << "," << y;
        }
    }
}

TEST(DrawRayGrid, CoordinatesWrapAndStepsTruncateTowardZero) {
    const Bytes shades = texelShades();
    Bytes texture(65536, 9);
    texture[0] = 7;      // (0, 0)
    texture[255] = 5;    // column 255 of row 0
    clearRayGrid();
    for (int k = 0; k < rayGridPoints; ++k) {
        rayGrid.gridU[k] = 256 * 65536;
        rayGrid.gridV[k] = 256 * 65536;
    }
    Bytes frame(frameBytes, untouched);
    drawRayGrid(shades.data(), texture.data(), frame.data());
    EXPECT_EQ(frame, Bytes(frameBytes, 7)) << "256.0 reads column and row 0, every pixel written";

    // Corners 7 units (of 1/65536) below their neighbours: a floored step would walk
    // into column 255 inside the first block; a truncated one stays at column 0.
    clearRayGrid();
    rayGrid.gridU[gridPoint(0, 1)] = -7;
    rayGrid.gridU[gridPoint(1, 0)] = -7;
    rayGrid.gridU[gridPoint(1, 1)] = -7;
    drawRayGrid(shades.data(), texture.data(), frame.data());
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 8; ++x) {
            ASSERT_EQ(pixel(frame, x, y), 7) << x << "," << y;
        }
    }
}

TEST(DrawRayGrid, EachBlockTakesTheShadeOfItsTopLeftPoint) {
    Bytes shadeColumns(65536);
    for (int i = 0; i < 65536; ++i) {
        shadeColumns[i] = static_cast<uint8_t>(i);   // the column 2 × shade
    }
    const Bytes texture(65536, 0);
    clearRayGrid();
    rayGrid.gridShade[gridPoint(0, 0)] = 5;
    rayGrid.gridShade[gridPoint(0, 1)] = 9;
    rayGrid.gridShade[gridPoint(1, 0)] = 9;
    rayGrid.gridShade[gridPoint(1, 1)] = 9;
    Bytes frame(frameBytes, untouched);
    drawRayGrid(shadeColumns.data(), texture.data(), frame.data());
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const int expected = x < 8 && y < 8 ? 10 : 18;   // 2 × 5, else 2 × 9
            ASSERT_EQ(pixel(frame, x, y), expected) << x << "," << y;
        }
    }

    // A shade past 127 (a hit behind the eye) stays inside the table.
    const Bytes lastRow(65536, 255);
    for (int k = 0; k < rayGridPoints; ++k) {
        rayGrid.gridShade[k] = 200;
    }
    drawRayGrid(shadeColumns.data(), lastRow.data(), frame.data());
    EXPECT_EQ(frame, Bytes(frameBytes, static_cast<uint8_t>((255 * 256 + 400) & 0xFFFF)));
    clearRayGrid();
}

// The block filler as written out plainly: each pixel looked up in the shade table at its
// texel's row and its block's column.
Bytes rayGridLiterally(const uint8_t* shades, const uint8_t* texture) {
    Bytes frame(frameBytes, untouched);
    auto eighth = [](int32_t to, int32_t from) { return int32_t(uint32_t(to) - uint32_t(from)) / 8; };
    for (int by = 0; by < 25; ++by) {
        for (int bx = 0; bx < 40; ++bx) {
            const int k = gridPoint(bx, by);
            const int32_t* u = rayGrid.gridU;
            const int32_t* v = rayGrid.gridV;
            for (int r = 0; r < 8; ++r) {
                const uint32_t uL = uint32_t(u[k]) + uint32_t(r * eighth(u[k + 1], u[k]));
                const uint32_t vL = uint32_t(v[k]) + uint32_t(r * eighth(v[k + 1], v[k]));
                const int right = gridPoint(bx + 1, by);
                const uint32_t uR = uint32_t(u[right]) + uint32_t(r * eighth(u[right + 1], u[right]));
                const uint32_t vR = uint32_t(v[right]) + uint32_t(r * eighth(v[right + 1], v[right]));
                for (int c = 0; c < 8; ++c) {
                    const uint32_t tu = uL + uint32_t(c * eighth(int32_t(uR), int32_t(uL)));
                    const uint32_t tv = vL + uint32_t(c * eighth(int32_t(vR), int32_t(vL)));
                    const uint8_t texel = texture[((tv >> 16) & 255) * 256 + ((tu >> 16) & 255)];
                    frame[(by * 8 + r) * screenWidth + bx * 8 + c] =
                        shades[(texel * 256 + 2 * rayGrid.gridShade[k]) & 0xFFFF];
                }
            }
        }
    }
    return frame;
}

TEST(DrawRayGrid, MatchesThePlainLookupWhateverTheTablesAndShades) {
    // Shades of every size (past 127 too), and calls in a row with other tables: no
    // column of one call's table may show in the next.
    std::mt19937 random(11);
    for (int call = 0; call < 3; ++call) {
        for (int k = 0; k < rayGridPoints; ++k) {
            rayGrid.gridU[k] = int32_t(random());
            rayGrid.gridV[k] = int32_t(random());
            rayGrid.gridShade[k] = uint8_t(call == 2 ? 200 + random() % 56 : random() % 64);
        }
        const Bytes shades = noise(65536, 20 + call), texture = noise(65536, 30 + call);
        Bytes frame(frameBytes, untouched);
        drawRayGrid(shades.data(), texture.data(), frame.data());
        ASSERT_EQ(frame, rayGridLiterally(shades.data(), texture.data())) << "call " << call;
    }
    // The same table changed in place, in a column the last call used: one byte, early in
    // the table and in its last row, is enough to be seen.
    for (const uint8_t texel : {3, 255}) {
        Bytes shades = noise(65536, 40), frame(frameBytes);
        const Bytes texture(65536, texel);
        drawRayGrid(shades.data(), texture.data(), frame.data());
        shades[texel * 256 + 2 * rayGrid.gridShade[0]] ^= 0xFF;
        drawRayGrid(shades.data(), texture.data(), frame.data());
        ASSERT_EQ(frame, rayGridLiterally(shades.data(), texture.data())) << "the table changed in row " << int(texel);
    }
    clearRayGrid();
}

// ---------------------------------------------------------------------------------------
// Grid texture warp

std::unique_ptr<WarpGrid> filledGrid(int32_t value) {
    auto g = std::make_unique<WarpGrid>();
    for (auto& row : g->entry) {
        for (int i = 0; i < warpGridColumns; ++i) {
            row[i] = value;
        }
    }
    return g;
}

TEST(DrawWarpGrid, ConstantGridsFillTheFrameWithOneWrappedTexel) {
    struct Case {
        int32_t u, v;
        int uOffset, vOffset;
        int column, row;
        const char* why;
    };
    const Case cases[] = {
        {3 << 16, 5 << 16, 0, 0, 3, 5, "the texel the grid names"},
        {3 << 16, 5 << 16, 250, 260, 253, 9, "offsets are added, then wrap"},
        {-65536, 0, 0, 0, 255, 0, "-1.0 reads column 255"},
        {0, 0, -1, -2, 255, 254, "negative offsets wrap"},
        {(3 << 16) + 65535, 0, 0, 0, 3, 0, "the fraction is dropped"},
    };
    const Bytes texture = asymmetricTexture();
    for (const Case& c : cases) {
        const auto u = filledGrid(c.u), v = filledGrid(c.v);
        Bytes frame(frameBytes, untouched);
        drawWarpGrid(*u, *v, texture.data(), frame.data(), c.uOffset, c.vOffset);
        EXPECT_EQ(frame, Bytes(frameBytes, texture[c.row * 256 + c.column])) << c.why;
    }
}

TEST(DrawWarpGrid, InterpolatesBetweenCornersWithFlooredSteps) {
    const Bytes texture = asymmetricTexture();
    auto u = std::make_unique<WarpGrid>(), v = std::make_unique<WarpGrid>();
    for (int j = 0; j < warpGridRows; ++j) {
        for (int i = 0; i < warpGridColumns; ++i) {
            u->entry[j][i] = i * 8 * 65536;
            v->entry[j][i] = j * 8 * 65536;
        }
    }
    Bytes frame(frameBytes, untouched);
    drawWarpGrid(*u, *v, texture.data(), frame.data(), 0, 0);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            ASSERT_EQ(pixel(frame, x, y), texture[(y & 255) * 256 + (x & 255)]) << x << "," << y;
        }
    }

    // A fall of 1 (in 1/65536) to the next corner steps by -1 per pixel, not 0.
    u = filledGrid(0);
    v = filledGrid(0);
    u->entry[0][1] = -1;
    v->entry[1][0] = -1;
    drawWarpGrid(*u, *v, texture.data(), frame.data(), 0, 0);
    for (int x = 0; x < 8; ++x) {
        EXPECT_EQ(pixel(frame, x, 0), texture[x == 0 ? 0 : 255]) << "row 0, pixel " << x;
    }
    for (int y = 1; y < 8; ++y) {
        EXPECT_EQ(pixel(frame, 0, y), texture[255 * 256]) << "column 0, row " << y;
    }
}

// The warp by its definition, pixel by pixel: row r of a block starts at r floored
// eighths down each edge, pixel c is c floored eighths along the row; all mod 2^32.
uint8_t warpedTexel(const WarpGrid& uGrid, const WarpGrid& vGrid, const Bytes& texture, int x, int y,
                    int uOffset, int vOffset) {
    const int i = x / 8, j = y / 8, c = x % 8, r = y % 8;
    const auto along = [&](const WarpGrid& g, int offset) {
        const auto eighth = [](uint32_t to, uint32_t from) { return uint32_t(int32_t(to - from) >> 3); };
        const uint32_t shift = uint32_t(offset) << 16;
        const uint32_t left = uint32_t(g.entry[j][i]) + shift + uint32_t(r) * eighth(g.entry[j + 1][i], g.entry[j][i]);
        const uint32_t right =
            uint32_t(g.entry[j][i + 1]) + shift + uint32_t(r) * eighth(g.entry[j + 1][i + 1], g.entry[j][i + 1]);
        return ((left + uint32_t(c) * eighth(right, left)) >> 16) & 255;
    };
    return texture[along(vGrid, vOffset) * 256 + along(uGrid, uOffset)];
}

TEST(DrawWarpGrid, EveryPixelIsItsDefinitionOnRandomGrids) {
    struct Case {
        uint32_t seed;
        int32_t spread;   // how far a corner strays from its neighbours, in 16.16
        int uOffset, vOffset;
    };
    const Case cases[] = {
        {21, 0, 0, 0},            // corners anywhere: steps of every size and sign, wrapping
        {22, 40 << 16, 7, -300},  // a gentle warp, as the sequences make
        {23, 3, 255, 256},        // steps smaller than an eighth: floored to 0 or -1
    };
    const Bytes texture = asymmetricTexture();
    for (const Case& k : cases) {
        std::mt19937 random(k.seed);
        auto u = std::make_unique<WarpGrid>(), v = std::make_unique<WarpGrid>();
        for (int j = 0; j < warpGridRows; ++j) {
            for (int i = 0; i < warpGridColumns; ++i) {
                const auto stray = [&] {
                    return k.spread == 0 ? int32_t(random()) : int32_t(random() % uint32_t(2 * k.spread + 1)) - k.spread;
                };
                u->entry[j][i] = (i * 8 << 16) + stray();
                v->entry[j][i] = (j * 8 << 16) + stray();
            }
        }
        Bytes frame(frameBytes, untouched);
        drawWarpGrid(*u, *v, texture.data(), frame.data(), k.uOffset, k.vOffset);
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                ASSERT_EQ(pixel(frame, x, y), warpedTexel(*u, *v, texture, x, y, k.uOffset, k.vOffset))
                    << x << "," << y << " seed " << k.seed;
            }
        }
    }
}

TEST(DrawWarpGrid, ColumnsPastFortyAreNeverRead) {
    const Bytes texture = asymmetricTexture();
    auto u = std::make_unique<WarpGrid>(), v = std::make_unique<WarpGrid>();
    std::mt19937 random(11);
    for (int j = 0; j < warpGridRows; ++j) {
        for (int i = 0; i < warpGridColumns; ++i) {
            u->entry[j][i] = static_cast<int32_t>(random());
            v->entry[j][i] = static_cast<int32_t>(random());
        }
    }
    Bytes clean(frameBytes, untouched);
    drawWarpGrid(*u, *v, texture.data(), clean.data(), 17, -3);
    for (int j = 0; j < warpGridRows; ++j) {
        for (int i = warpGridColumns; i < warpGridStride; ++i) {
            u->entry[j][i] = static_cast<int32_t>(random());
            v->entry[j][i] = static_cast<int32_t>(random());
        }
    }
    Bytes garbage(frameBytes, 0);
    drawWarpGrid(*u, *v, texture.data(), garbage.data(), 17, -3);
    EXPECT_EQ(garbage, clean);
}

// The tunnel's columns, each angle's cosine shared by the points on its ray, against the
// plain formula at every point: at the sequences' early and late twists, and far out.
TEST(TunnelColumns, EveryPointIsItsFormula) {
    auto grid = std::make_unique<WarpGrid>();
    for (const double twist : {0.0, -0.03, -33.27, -4917.0, 1.0e6}) {
        fillTunnelColumns(*grid, twist);
        for (int j = 0; j < warpGridRows; ++j)
            for (int i = 0; i < warpGridColumns; ++i) {
                const WarpPoint& p = warpPoint(i, j);
                const double texels = 60.0 * std::cos(3.0 * p.angle + twist) + 5000.0 / p.distance;
                ASSERT_EQ(grid->entry[j][i], truncToInt32(texels * 65536.0)) << i << ", " << j << " at twist " << twist;
            }
    }
}

// ---------------------------------------------------------------------------------------
// Masked remaps

// Table whose entry names its row and column: row m, column s gives m ^ (s * 3).
Bytes namedTable() {
    Bytes t(65536);
    for (int m = 0; m < 256; ++m) {
        for (int s = 0; s < 256; ++s) {
            t[m * 256 + s] = static_cast<uint8_t>(m ^ (s * 3));
        }
    }
    return t;
}

TEST(Remap, ZeroSelectorsLeaveTheDestinationAlone) {
    const Bytes table = namedTable(), picture = noise(frameBytes, 12), zeros(frameBytes, 0);
    Bytes destination = noise(frameBytes, 13);
    const Bytes before = destination;
    remapMasked(picture.data(), zeros.data(), destination.data(), table.data());
    EXPECT_EQ(destination, before) << "all-zero mask";
    remapWhereSource(zeros.data(), picture.data(), destination.data(), table.data());
    EXPECT_EQ(destination, before) << "all-zero source";
}

TEST(Remap, SelectsRowByMaskAndColumnBySource) {
    const Bytes table = namedTable();
    const Bytes source = noise(frameBytes, 14, 0, 3), mask = noise(frameBytes, 15, 0, 3);
    const Bytes initial = noise(frameBytes, 16);
    Bytes masked = initial, whereSource = initial;
    remapMasked(source.data(), mask.data(), masked.data(), table.data());
    remapWhereSource(source.data(), mask.data(), whereSource.data(), table.data());
    for (int p = 0; p < frameBytes; ++p) {
        const uint8_t remapped = table[mask[p] * 256 + source[p]];
        ASSERT_EQ(masked[p], mask[p] != 0 ? remapped : initial[p]) << p;
        ASSERT_EQ(whereSource[p], source[p] != 0 ? remapped : initial[p]) << "mask 0 is row 0, at " << p;
    }
}

TEST(Remap, WorksInPlaceAndReachesTheLastRow) {
    const Bytes table = namedTable();
    Bytes frame = noise(frameBytes, 17);
    const Bytes original = frame;
    Bytes mask(frameBytes, 0);
    for (int p = 0; p < frameBytes; p += 3) {
        mask[p] = 255;
    }
    remapMasked(frame.data(), mask.data(), frame.data(), table.data());
    for (int p = 0; p < frameBytes; ++p) {
        ASSERT_EQ(frame[p], mask[p] != 0 ? table[65280 + original[p]] : original[p]) << p;
    }
}

// Runs of zero and non-zero selectors, 1 to 24 long, so that words of eight pixels come
// all zero, all selected and mixed, at every alignment.
Bytes selectorRuns(uint32_t seed) {
    std::mt19937 random(seed);
    Bytes selectors(frameBytes);
    bool selected = false;
    for (int p = 0; p < frameBytes;) {
        const int end = std::min(frameBytes, p + 1 + int(random() % 24));
        for (; p < end; ++p) selectors[p] = selected ? uint8_t(1 + random() % 255) : 0;
        selected = !selected;
    }
    return selectors;
}

TEST(Remap, RunsOfSelectedPixelsAreRemappedInPlaceAndApart) {
    const Bytes table = namedTable();
    struct Case {
        bool bySource;   // remapWhereSource, else remapMasked
        bool inPlace;    // the destination is the source
    };
    for (const Case c : {Case{false, false}, Case{false, true}, Case{true, false}, Case{true, true}}) {
        const Bytes runs = selectorRuns(18), other = noise(frameBytes, 19);
        const Bytes& source = c.bySource ? runs : other;
        const Bytes& mask = c.bySource ? other : runs;
        Bytes destination = c.inPlace ? source : noise(frameBytes, 20);
        const Bytes before = destination;
        const uint8_t* from = c.inPlace ? destination.data() : source.data();
        (c.bySource ? remapWhereSource : remapMasked)(from, mask.data(), destination.data(), table.data());
        for (int p = 0; p < frameBytes; ++p) {
            ASSERT_EQ(destination[p], runs[p] != 0 ? table[mask[p] * 256 + source[p]] : before[p])
                << p << (c.bySource ? " by source" : " by mask") << (c.inPlace ? ", in place" : "");
        }
    }
}

// ---------------------------------------------------------------------------------------
// Plasma of light

// The plasma's three tables pointed at a test's own while it runs: values that differ
// from entry to entry, so that a wrong index shows.
class PlasmaTables {
public:
    explicit PlasmaTables(uint32_t seed)
        : sine_(sinTableEntries), cosine_(sinTableEntries), glow_(noise(65536, seed)) {
        std::mt19937 random(seed);
        std::uniform_int_distribution<int> level(0, 100);
        for (int i = 0; i < sinTableEntries; ++i) {
            sine_[i] = level(random);
            cosine_[i] = level(random);
        }
        sinTable = sine_.data();
        cosTable = cosine_.data();
        glowMap = glow_.data();
    }
    ~PlasmaTables() {
        sinTable = savedSine_;
        cosTable = savedCosine_;
        glowMap = savedGlow_;
    }
    PlasmaTables(const PlasmaTables&) = delete;
    PlasmaTables& operator=(const PlasmaTables&) = delete;

private:
    int32_t* savedSine_ = sinTable;
    int32_t* savedCosine_ = cosTable;
    uint8_t* savedGlow_ = glowMap;
    std::vector<int32_t> sine_, cosine_;
    Bytes glow_;
};

TEST(AddPlasma, AddsTheWobbledGlowMapCappedAt255) {
    const PlasmaTables tables(31);
    struct Case { int phase, wobble, u, v; };
    const Case cases[] = {
        {0, 0, 0, 0},
        {4000, -7, 200, -3},             // a column of u past 255 early in every row
        {-5, 32767, -1000001, 999999},   // offsets far from 0, both signs
        {4095, 4095, 255, 255},
        {123, -32768, 56, 1},
    };
    for (const Case& c : cases) {
        const Bytes before = noise(frameBytes, 32, 0, 255);
        Bytes frame = before;
        addPlasma(frame.data(), c.phase, c.wobble, c.u, c.v);
        for (int y = 0; y < screenHeight; ++y) {
            for (int x = 0; x < screenWidth; ++x) {
                const int u = c.u + x + cosTable[(sinTable[(c.phase + y) & 4095] + c.wobble) & 4095];
                const int v = c.v + y + sinTable[(c.phase + x) & 4095];
                const int sum = pixel(before, x, y) + glowMap[(v & 255) * 256 + (u & 255)];
                ASSERT_EQ(pixel(frame, x, y), std::min(255, sum)) << x << "," << y << " phase " << c.phase;
            }
        }
    }
}

}  // namespace
