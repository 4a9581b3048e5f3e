// The loop of light blobs: 256 large soft blobs sit along a closed B-spline through
// sixteen random points and tumble close before the eye, their light adding up where
// they overlap; the intensities are the colours, through the palette of valo-x.pcx.
// After position 37 the loop recedes and leaves streaming, fading trails.
#include <array>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint32_t endPosition = 40;
constexpr int32_t lastFreshPosition = 37;   // above it: the loop recedes and trails
constexpr int sampleCapacity = 357;         // room the arrays have; 256 are used
constexpr int startEye = 100;
constexpr int blobSize = 62;
constexpr int blobCeiling = 255;
constexpr float trailScale = 0.85f;
constexpr int trailBlurPasses = 1;

struct BlobLoop {
    std::array<ControlPoint, loopControlPoints> loopPoints{};
    std::vector<PointRecord> samples;
    std::vector<PointRecord> projected;
    uint32_t angleA = 0, angleB = 0, angleC = 0;   // 16.16
    int eyeDistance = startEye;
};

int tableAngle(uint32_t accumulator) { return (int32_t(accumulator) >> 16) & 255; }

bool trailing() { return songPosition > lastFreshPosition; }

void setUp(BlobLoop& s) {
    s.samples.assign(sampleCapacity, PointRecord{});
    s.projected.assign(sampleCapacity, PointRecord{});
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    std::memset(displayMemory, 0, frameBytes);
    for (ControlPoint& p : s.loopPoints) p = randomControlPoint();
    fadeInFromBlack(paletteBank6 + 768);   // the palette of valo-x.pcx
    s.eyeDistance = startEye;
    clearSyncFlags({1, 2, 3});
}

void update(BlobLoop& s) {
    fadeStep();
    if (takeFlag(syncFlag3)) clearTargetPalette();
    if (trailing()) ++s.eyeDistance;
    s.angleA += loopTurnStep;
    s.angleB += loopTurnStep;
    s.angleC += loopTurnStep;
}

void render(BlobLoop& s) {
    // The turn reads sinTable256 and cosTable256 as the spline of light's set-up built them.
    projectClosedSpline(s.loopPoints.data(), s.samples.data(), s.projected.data(), tableAngle(s.angleA),
                        tableAngle(s.angleB), tableAngle(s.angleC), s.eyeDistance);
    blitPointsInFront(s.projected.data(), loopSamples, blobSize, blobSize, blobSprite, backBuffer, blobCeiling);
    if (trailing()) streamTrails(backBuffer, secondBuffer, trailScale, trailBlurPasses);
    presentFrame(backBuffer);
    clearFrame(secondBuffer);
}

// Decided by the position the pass's poll reports: the first trailing pass builds on the
// last fresh frame.
void afterPoll(BlobLoop&) {
    if (!trailing()) clearFrame(backBuffer);   // each frame drawn afresh
}

const Sequence<BlobLoop> sequence{
    .name = "loop of light blobs",
    .setUp = setUp,
    .update = update,
    .render = render,
    .afterPoll = afterPoll,
    .end = {.position = endPosition},
    .watches = {
        {"eyeDistance", [](const BlobLoop& s) -> int64_t { return s.eyeDistance; }},
        {"angleA", [](const BlobLoop& s) -> int64_t { return s.angleA; }},
        {"angleC", [](const BlobLoop& s) -> int64_t { return s.angleC; }},
        {"firstPointX", [](const BlobLoop& s) -> int64_t { return s.loopPoints[0].x; }},
        {"lastPointZ", [](const BlobLoop& s) -> int64_t { return s.loopPoints[loopControlPoints - 1].z; }},
    },
};

}  // namespace

const ShowSequence blobLoop = showSequence<BlobLoop, sequence>();
