// The swirl warp: a texture laid out in rings and spokes. Its columns follow the distance
// from a point that wanders about the screen centre on a Lissajous path, its rows the
// angle about the centre with a four-lobed wobble; the texture scrolls diagonally a texel
// per tick.
#include <cmath>
#include <cstring>
#include <numbers>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 65;
constexpr double phaseStep = 0.03;
constexpr double swingX = 140.0;            // the wandering point's reach, in pixels
constexpr double swingY = 80.0;
constexpr double texelsPerPixel = 14.0;     // of distance, over ringPixels
constexpr double ringPixels = 24.0;
constexpr double lobeTexels = 70.0;
constexpr double texelsPerRadian = 256.0;   // over pi: a half turn is 256 texture rows
constexpr int offsetMask = 255;

struct SwirlWarp {
    WarpGrid u;
    WarpGrid v;
    int n = 0;       // ticks
    double a = 0;    // phase of the wandering point
    DistanceMemo rings;   // the column at each squared distance from it
};

// The rows never change: the angle about the centre, ±π mapped to ±256, plus the wobble.
// Left of the centre the centre row has θ = π and the row above it nearly −π, so the
// band between them sweeps through some 512 rows: a seam, kept.
void fillSpokeRows(WarpGrid& v) {
    fillWarpGrid(v, [](const WarpPoint& p) {
        return lobeTexels * std::cos(4.0 * p.angle) + p.angle * texelsPerRadian * (1.0 / std::numbers::pi);
    });
}

void setUp(SwirlWarp& s) {
    clearFrame(backBuffer);
    std::memset(displayMemory, 0, frameBytes);
    fadeInFromBlack(paletteBank7);
    clearSyncFlags({3});
    fillSpokeRows(s.v);
}

void update(SwirlWarp& s) {
    fadeStep();
    if (syncFlag3) clearTargetPalette();   // left raised: the fade-out holds to the end
    s.a += phaseStep;
    ++s.n;
}

// backBuffer is not cleared: the warp writes every pixel.
void render(SwirlWarp& s) {
    const double dx = swingX * std::sin(2.0 * s.a);
    const double dy = swingY * std::cos(s.a);
    fillWarpGrid(s.u, [&](const WarpPoint& p) {
        const double m = std::trunc(p.x + dx), q = std::trunc(p.y + dy);
        return recall(s.rings, int(m * m + q * q), [](size_t n) {
            const double d = std::sqrt(double(n));   // 0 on the point itself: no division
            return d * (1.0 / ringPixels) * texelsPerPixel + std::cos(d);
        });
    });
    drawWarpGrid(s.u, s.v, map12, backBuffer, s.n & offsetMask, s.n & offsetMask);
    presentFrame(backBuffer);
}

const Sequence<SwirlWarp> sequence{
    .name = "swirl warp",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"ticks", [](const SwirlWarp& s) -> int64_t { return s.n; }},
        {"uColumn3Row6", [](const SwirlWarp& s) -> int64_t { return s.u.entry[6][3]; }},
        {"vCentreRowLeft", [](const SwirlWarp& s) -> int64_t { return s.v.entry[13][0]; }},
        {"vRowAboveLeft", [](const SwirlWarp& s) -> int64_t { return s.v.entry[12][0]; }},
    },
};

}  // namespace

const ShowSequence swirlWarp = showSequence<SwirlWarp, sequence>();
