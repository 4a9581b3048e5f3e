// The final tunnel, the end of the show: the flight along the axis of a textured tunnel,
// the view rolling steadily about the flight so that the texture spins, with a
// full-screen picture laid over it. Cues flash the palette, black it out and fade it back
// in, or fade it out.
#include <cmath>

#include "data/data.h"
#include "engine/engine.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

// The show ends once the song is at position 99 past row 32.
constexpr SequenceEnd showEnd = {.position = 99, .pastRow = 32};
constexpr int flashLevels = 20;
constexpr int blackout = 64;
constexpr float flightStep = 4.0f;                    // units along the axis per tick
constexpr RotationAngles roll = {0.0, 0.0, 0.08};     // radians per rendered frame

struct FinalTunnel {
    TunnelView view;
};

void setUp(FinalTunnel& s) {
    startTunnelView(s.view, roll);
    fadeInFromBlack(paletteBank8);
    clearSyncFlags({1, 2, 3, 4});
}

void update(FinalTunnel& s) {
    fadeStep();
    if (takeFlag(syncFlag1)) flashPalette(flashLevels);
    if (takeFlag(syncFlag2)) {
        clearCurrentPalette();
        darkenFromTarget(blackout);
    }
    if (takeFlag(syncFlag3)) clearTargetPalette();
    s.view.origin.z += flightStep;
}

void render(FinalTunnel& s) {
    traceTunnelAndTurn(s.view);
    drawRayGrid(shadeTable18, texture18, backBuffer);
    mergeLayer(picture18, backBuffer);   // colour 0 lets the tunnel through
    presentFrame(backBuffer);
    clearFrame(backBuffer);
}

const Sequence<FinalTunnel> sequence{
    .name = "final tunnel",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = showEnd,
    .watches = {
        {"originZ", [](const FinalTunnel& s) -> int64_t { return int64_t(s.view.origin.z); }},
        // The top-left corner's direction: its angle about the axis and its depth.
        {"cornerAngleMicro", [](const FinalTunnel& s) -> int64_t {
             const Vec3& d = s.view.directions[0];
             return std::llround(std::atan2(double(d.y), double(d.x)) * 1e6);
         }},
        {"cornerZ", [](const FinalTunnel& s) -> int64_t { return std::llround(s.view.directions[0].z); }},
    },
};

}  // namespace

const ShowSequence finalTunnel = showSequence<FinalTunnel, sequence>();
