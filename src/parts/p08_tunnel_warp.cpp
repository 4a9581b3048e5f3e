// The tunnel warp: a texture mapped as a tunnel seen end-on. Its columns follow the depth
// 5000 / r with a three-lobed wobble that turns against the clock; its rows follow r + y,
// so each texture row lies along a parabola about the screen centre, opening upward. Both
// texture offsets drift a texel per tick.
#include <cmath>
#include <cstring>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 44;
constexpr double twistStep = -0.03;   // the wobble turns against the clock

struct TunnelWarp {
    WarpGrid u;
    WarpGrid v;
    int n = 0;        // ticks, also both texture offsets
    double w = 0;     // twist of the wobble
};

// The rows never change: the distance from the centre plus the screen row, with a ripple
// of one texel from cos r.
void fillParabolaRows(WarpGrid& v) {
    fillWarpGrid(v, [](const WarpPoint& p) { return p.distance + p.y + std::cos(p.distance); });
}

// No flag is cleared here: a fade cue raised after the last tick of the sequence before
// fades this one out from its first tick.
void setUp(TunnelWarp& s) {
    std::memset(displayMemory, 0, frameBytes);
    clearFrame(backBuffer);
    fadeInFromBlack(paletteBank8 + 768);
    fillParabolaRows(s.v);
}

void update(TunnelWarp& s) {
    fadeStep();
    if (syncFlag3) clearTargetPalette();   // left raised: the fade-out holds to the end
    s.w += twistStep;
    ++s.n;
}

// backBuffer is not cleared: the warp writes every pixel.
void render(TunnelWarp& s) {
    fillTunnelColumns(s.u, s.w);
    drawWarpGrid(s.u, s.v, map8, backBuffer, s.n, s.n);
    presentFrame(backBuffer);
}

const Sequence<TunnelWarp> sequence{
    .name = "tunnel warp",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"ticks", [](const TunnelWarp& s) -> int64_t { return s.n; }},
        {"twistMilli", [](const TunnelWarp& s) -> int64_t { return std::lround(s.w * 1000.0); }},
        {"uNextToCentre", [](const TunnelWarp& s) -> int64_t { return s.u.entry[13][20]; }},
        {"vAboveCentre", [](const TunnelWarp& s) -> int64_t { return s.v.entry[0][20]; }},
        {"vBelowCentre", [](const TunnelWarp& s) -> int64_t { return s.v.entry[25][20]; }},
    },
};

}  // namespace

const ShowSequence tunnelWarp = showSequence<TunnelWarp, sequence>();
