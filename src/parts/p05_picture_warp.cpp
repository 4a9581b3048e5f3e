// The picture warp: a texture pulled through a tunnel-like mapping, its columns running
// toward the centre as 5000 / r with a turning three-lobed wobble, its rows rippling with
// two interfering sets of rings, one about the centre and one about a wandering point.
// The warp is softened by one blur and shown through a picture: each lit warp pixel takes
// the colour a table gives for the picture's colour there and the warp's. A cue collapses
// the ripple to a narrow band that opens again over about a hundred ticks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint32_t endPosition = 32;
constexpr double startRipple = 0.01;
constexpr double cueRipple = 0.1;         // a cue collapses the ripple to this
constexpr double fullRipple = 1.0;
constexpr double rippleStep = 0.01;
constexpr double phaseStep = 0.009;
constexpr double twistStep = 0.05;
constexpr uint8_t reservedColour = 255;   // the picture never selects the table's last row
constexpr uint8_t replacementColour = 254;

struct PictureWarp {
    WarpGrid u;
    WarpGrid v;
    double centreRings[warpGridRows][warpGridColumns] = {};   // 10 cos(r / 15) × 10, fixed
    DistanceMemo wanderingRings;   // sin(d / 15) at each squared distance d² from the wandering point
    int n = 0;              // ticks, also both texture offsets
    double a = 0;           // phase of the wandering ring centre
    double w = 0;           // twist of the wobble
    double k = startRipple;   // ripple scale
};

void setUp(PictureWarp& s) {
    std::memset(displayMemory, 0, frameBytes);
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    setTargetPalette(paletteBank4 + 768);
    clearCurrentPalette();
    fadeUpStep();
    for (int p = 0; p < frameBytes; ++p)
        if (picture5[p] == reservedColour) picture5[p] = replacementColour;
    clearSyncFlags({1, 3});
    for (int j = 0; j < warpGridRows; ++j)
        for (int i = 0; i < warpGridColumns; ++i)
            s.centreRings[j][i] = 10.0 * std::cos(warpPoint(i, j).distance / 15.0) * 10.0;
}

void update(PictureWarp& s) {
    fadeStep();
    if (takeFlag(syncFlag1)) s.k = cueRipple;
    if (syncFlag3) clearTargetPalette();   // left raised: the fade-out holds to the end
    if (s.k < fullRipple) s.k += rippleStep;
    s.a += phaseStep;
    s.w += twistStep;
    ++s.n;
}

void render(PictureWarp& s) {
    // The second ring centre, as whole pixels from the screen centre.
    const int mx = int(std::ceil(100.0 * std::sin(2.0 * s.a)));
    const int qy = int(std::ceil(80.0 * std::cos(s.a)));
    fillTunnelColumns(s.u, s.w);
    // Rings about the centre times rings about the wandering point.
    for (int j = 0; j < warpGridRows; ++j)
        for (int i = 0; i < warpGridColumns; ++i) {
            const WarpPoint& p = warpPoint(i, j);
            const int m = p.x + mx, q = p.y + qy;
            const double wanderingRings =
                recall(s.wanderingRings, m * m + q * q, [](size_t n) { return std::sin(std::sqrt(double(n)) / 15.0); });
            s.v.entry[j][i] = truncToInt32((p.y + s.centreRings[j][i] * wanderingRings) * s.k * 65536.0);
        }
    drawWarpGrid(s.u, s.v, map5, backBuffer, s.n, s.n);
    blurDecay(backBuffer);
    remapWhereSource(backBuffer, picture5, secondBuffer, table5);
    presentFrame(secondBuffer);
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
}

const Sequence<PictureWarp> sequence{
    .name = "picture warp",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"ticks", [](const PictureWarp& s) -> int64_t { return s.n; }},
        {"ripplePercent", [](const PictureWarp& s) -> int64_t { return std::lround(s.k * 100.0); }},
        {"phaseMillionths", [](const PictureWarp& s) -> int64_t { return std::lround(s.a * 1e6); }},
        {"twistMillionths", [](const PictureWarp& s) -> int64_t { return std::lround(s.w * 1e6); }},
        {"uNextToCentre", [](const PictureWarp& s) -> int64_t { return s.u.entry[13][20]; }},
        {"widestV", [](const PictureWarp& s) -> int64_t {
             int64_t widest = 0;
             for (const auto& row : s.v.entry)
                 for (int i = 0; i < warpGridColumns; ++i) widest = std::max(widest, std::abs(int64_t(row[i])));
             return widest;
         }},
    },
};

}  // namespace

const ShowSequence pictureWarp = showSequence<PictureWarp, sequence>();
