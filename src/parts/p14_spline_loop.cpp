// The spline loop with a travelling light: a closed loop of glowing dots, a B-spline
// through sixteen points, tumbles before a picture while a large soft light travels along
// it. Every beat gives the sixteen points new random places that they glide to, one unit
// a tick, so the loop keeps changing shape. From position 73 the light leaves trails.
#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint32_t endPosition = 75;
constexpr int32_t trailPosition = 73;     // from here the frame feeds the next
constexpr int sampleCapacity = 357;       // room the arrays have; 256 are used
constexpr int eyeDistance = 300;
constexpr int dotSize = 5;
constexpr int dotCeiling = 127;
constexpr int lightSize = 62;
constexpr int lightOffset = 32;           // the light's corner, up and left of its sample
constexpr int lightCeiling = 255;
constexpr float trailScale = 0.95f;
constexpr int trailBlurPasses = 1;

struct SplineLoop {
    std::array<ControlPoint, loopControlPoints> loopTargets{};
    std::array<ControlPoint, loopControlPoints> loopPoints{};
    std::vector<PointRecord> samples;
    std::vector<PointRecord> projected;
    uint32_t angleA = 0, angleB = 0, angleC = 0, lightPosition = 0;   // 16.16
};

bool trailing() { return songPosition >= trailPosition; }

int tableIndex(uint32_t accumulator) { return (int32_t(accumulator) >> 16) & 255; }

// One unit toward the goal, or none when there.
int32_t stepToward(int32_t value, int32_t goal) { return value < goal ? value + 1 : value > goal ? value - 1 : value; }

void setUp(SplineLoop& s) {
    s.samples.assign(sampleCapacity, PointRecord{});
    s.projected.assign(sampleCapacity, PointRecord{});
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    std::memset(displayMemory, 0, frameBytes);
    for (int i = 0; i < loopControlPoints; ++i) s.loopTargets[size_t(i)] = s.loopPoints[size_t(i)] = randomControlPoint();
    buildRotationTables();
    fadeInFromBlack(paletteBank3);
    clearSyncFlags({1, 2, 3});
}

void update(SplineLoop& s) {
    fadeStep();
    if (takeFlag(syncFlag3)) clearTargetPalette();
    if (takeFlag(syncFlag1))
        for (ControlPoint& goal : s.loopTargets) goal = randomControlPoint();
    for (int i = 0; i < loopControlPoints; ++i) {
        ControlPoint& p = s.loopPoints[size_t(i)];
        const ControlPoint& goal = s.loopTargets[size_t(i)];
        p.x = stepToward(p.x, goal.x);
        p.y = stepToward(p.y, goal.y);
        p.z = stepToward(p.z, goal.z);
    }
    s.angleA += loopTurnStep;
    s.angleB += loopTurnStep;
    s.angleC += loopTurnStep;
    s.lightPosition += loopTurnStep;
}

void render(SplineLoop& s) {
    projectClosedSpline(s.loopPoints.data(), s.samples.data(), s.projected.data(), tableIndex(s.angleA),
                        tableIndex(s.angleB), tableIndex(s.angleC), eyeDistance);
    blitPointsInFront(s.projected.data(), loopSamples, dotSize, dotSize, dotSprite, backBuffer, dotCeiling);
    // The light is drawn whatever the depth of its sample.
    const PointRecord& light = s.projected[size_t(tableIndex(s.lightPosition))];
    blitAdditive(light.x - lightOffset, light.y - lightOffset, lightSize, lightSize, blobSprite, backBuffer,
                 lightCeiling);
    if (trailing()) streamTrails(backBuffer, secondBuffer, trailScale, trailBlurPasses);
    remapThroughTable(backBuffer, picture14, secondBuffer, table14);
    presentFrame(secondBuffer);
    clearFrame(secondBuffer);
}

// Decided by the position the pass's poll reports: the first trailing pass builds on the
// last fresh frame.
void afterPoll(SplineLoop&) {
    if (!trailing()) clearFrame(backBuffer);
}

// The largest distance left between a point's coordinate and its goal.
int64_t largestGlide(const SplineLoop& s) {
    int64_t gap = 0;
    for (int i = 0; i < loopControlPoints; ++i) {
        const ControlPoint& p = s.loopPoints[size_t(i)];
        const ControlPoint& goal = s.loopTargets[size_t(i)];
        for (int32_t d : {p.x - goal.x, p.y - goal.y, p.z - goal.z}) gap = std::max<int64_t>(gap, std::abs(d));
    }
    return gap;
}

const Sequence<SplineLoop> sequence{
    .name = "spline loop with travelling light",
    .setUp = setUp,
    .update = update,
    .render = render,
    .afterPoll = afterPoll,
    .end = {.position = endPosition},
    .watches = {
        {"largestGlide", largestGlide},
        {"firstPointX", [](const SplineLoop& s) -> int64_t { return s.loopPoints[0].x; }},
        {"firstTargetX", [](const SplineLoop& s) -> int64_t { return s.loopTargets[0].x; }},
        {"lastTargetZ", [](const SplineLoop& s) -> int64_t { return s.loopTargets[loopControlPoints - 1].z; }},
        {"lightPosition", [](const SplineLoop& s) -> int64_t { return s.lightPosition; }},
        {"angleB", [](const SplineLoop& s) -> int64_t { return s.angleB; }},
    },
};

}  // namespace

const ShowSequence splineLoop = showSequence<SplineLoop, sequence>();
