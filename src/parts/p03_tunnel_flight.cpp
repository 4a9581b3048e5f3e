// The tunnel flight: the viewer flies along the axis of a textured, depth-shaded tunnel,
// drawn with the ray-cast block grid. The view turns steadily; five cues change the kind
// of turn, each with a black-out, and further cues show up to five overlay pictures.
#include <bit>

#include "data/data.h"
#include "engine/engine.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 24;
constexpr int flashLevels = 20;
constexpr int blackout = 64;
constexpr float flightStep = 4.0f;       // units along the axis per tick
constexpr int lastStageChange = 9;

constexpr RotationAngles startAngles = {-0.05, 0.01, 0.0};

// The rotation set when the stage counter has reached 1, 3, 5, 7, 9.
constexpr RotationAngles stageAngles[] = {
    {0.02, 0.0, -0.04},
    {0.0, 0.01, -0.04},
    {-0.02, -0.04, 0.0},
    {0.01, 0.01, 0.01},
    {-0.02, 0.0, 0.0},
};

struct Overlay { int offset, width, height, x, y; };

constexpr Overlay overlays[] = {
    {0, 227, 31, 10, 10},
    {7037, 198, 29, 10, 10},
    {12779, 160, 31, 10, 10},
    {17739, 195, 30, 10, 10},
    {23589, 247, 43, 36, 78},
};
constexpr int overlayCount = int(std::size(overlays));

struct TunnelFlight {
    TunnelView view;
    int stage = 0;
    int overlay = 0;
};

// An odd stage up to 9 sets its rotation on top of the last one (matRotateXYZ keeps the
// entries its z step leaves alone) and moves to the next, even stage. Two stage cues in
// one pass land on an even stage, whose rotation is skipped.
int advanceTunnelStage(int stage, Matrix4& rotation) {
    if (stage % 2 == 1 && stage <= lastStageChange) {
        matRotateByAngles(rotation, stageAngles[stage / 2]);
        return stage + 1;
    }
    return stage;
}

void setUp(TunnelFlight& s) {
    startTunnelView(s.view, startAngles);
    fadeInFromBlack(paletteBank4);
    clearSyncFlags({1, 2, 3, 4});
    s.stage = 0;
    s.overlay = 0;
}

void update(TunnelFlight& s) {
    fadeStep();
    if (takeFlag(syncFlag1)) flashPalette(flashLevels);
    if (takeFlag(syncFlag2)) {
        clearCurrentPalette();
        darkenFromTarget(blackout);
        ++s.stage;
    }
    if (takeFlag(syncFlag3)) clearTargetPalette();
    if (takeFlag(syncFlag4)) ++s.overlay;
    s.view.origin.z += flightStep;
}

void render(TunnelFlight& s) {
    s.stage = advanceTunnelStage(s.stage, s.view.rotation);
    traceTunnelAndTurn(s.view);
    drawRayGrid(tunnelShadeTable, tunnelTexture, backBuffer);
    if (s.overlay >= 1 && s.overlay <= overlayCount) {
        const Overlay& o = overlays[s.overlay - 1];
        blitTransparent(o.x, o.y, o.width, o.height, tunnelOverlays + o.offset, backBuffer);
    }
    presentFrame(backBuffer);
    clearFrame(backBuffer);
}

// The bits of one entry of the turn's upper 3 x 3, for the tests.
template <int row, int column>
int64_t turnEntry(const TunnelFlight& s) {
    return std::bit_cast<int32_t>(s.view.rotation.m[row * 4 + column]);
}

const Sequence<TunnelFlight> sequence{
    .name = "tunnel flight",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"stage", [](const TunnelFlight& s) -> int64_t { return s.stage; }},
        {"overlay", [](const TunnelFlight& s) -> int64_t { return s.overlay; }},
        {"originZ", [](const TunnelFlight& s) -> int64_t { return int64_t(s.view.origin.z); }},
        {"turn00", turnEntry<0, 0>}, {"turn01", turnEntry<0, 1>}, {"turn02", turnEntry<0, 2>},
        {"turn10", turnEntry<1, 0>}, {"turn11", turnEntry<1, 1>}, {"turn12", turnEntry<1, 2>},
        {"turn20", turnEntry<2, 0>}, {"turn21", turnEntry<2, 1>}, {"turn22", turnEntry<2, 2>},
    },
};

}  // namespace

const ShowSequence tunnelFlight = showSequence<TunnelFlight, sequence>();
