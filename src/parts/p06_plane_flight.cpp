// The plane flight: the viewer flies forward between a textured floor and ceiling that
// darken with distance, always looking along the flight, while the eye weaves sideways
// and up and down on a nine-petalled rose curve. Drawn with the ray-cast block grid.
#include <cmath>
#include <cstring>

#include "data/data.h"
#include "engine/engine.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 36;
constexpr double phaseStep = 0.005;      // radians of the rose per tick
constexpr float flightStep = 5.0f;       // units along the flight per tick
constexpr double roseRadius = 200.0;
constexpr double rosePetals = 9.0;
constexpr double viewScale = 120.0;      // screen pixels per unit of direction across

struct PlaneFlight {
    Vec3 origin;
    float phase = 0.0f;
    Vec3 rays[rayGridPoints];   // viewDirection of each grid point, normalised once
};

// The eye on the rose r = 200 cos 9a, each coordinate truncated to a whole unit.
void placeEye(PlaneFlight& s) {
    const double a = s.phase;
    const double r = roseRadius * std::cos(rosePetals * a);
    s.origin.x = float(truncToInt32(r * std::cos(a)));
    s.origin.y = float(truncToInt32(r * std::sin(a)));
}

// The view never turns: the same direction for each grid point in every frame. No grid
// row is level (8j - 100 is never 0), so every ray meets a plane.
Vec3 viewDirection(int i, int j) {
    Vec3 d;
    d.x = float((8 * i - screenWidth / 2) / viewScale);
    d.y = float((8 * j - screenHeight / 2) / viewScale);
    d.z = 1.0f;
    return d;
}

// The directions are the same in every frame, so they are normalised once, not per frame.
void aimRays(PlaneFlight& s) {
    for (int j = 0; j < rayGridRows; ++j)
        for (int i = 0; i < rayGridColumns; ++i) {
            Vec3& d = s.rays[j * rayGridColumns + i];
            d = viewDirection(i, j);
            vecNormalise(d);
        }
}

void setUp(PlaneFlight& s) {
    clearFrame(backBuffer);
    std::memset(displayMemory, 0, frameBytes);
    fadeInFromBlack(paletteBank5);
    clearSyncFlags({3});
    s.origin = Vec3{};
    s.phase = 0.0f;
    aimRays(s);
}

void update(PlaneFlight& s) {
    fadeStep();
    // Kept set on purpose: every later tick fades toward black again.
    if (syncFlag3.load(std::memory_order_relaxed)) clearTargetPalette();
    s.phase = float(s.phase + phaseStep);
    s.origin.z += flightStep;
}

void render(PlaneFlight& s) {
    placeEye(s);
    tracePlanesGrid(s.origin, s.rays);
    drawRayGrid(shadeTable6, texture6, backBuffer);
    // Presented on the retrace: copied at once, the flight would run at the speed of the
    // machine, not of the clock.
    presentFrame(backBuffer);
    clearFrame(backBuffer);
}

const Sequence<PlaneFlight> sequence{
    .name = "plane flight",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"originX", [](const PlaneFlight& s) -> int64_t { return int64_t(s.origin.x); }},
        {"originY", [](const PlaneFlight& s) -> int64_t { return int64_t(s.origin.y); }},
        {"originZ", [](const PlaneFlight& s) -> int64_t { return int64_t(s.origin.z); }},
    },
};

}  // namespace

const ShowSequence planeFlight = showSequence<PlaneFlight, sequence>();
