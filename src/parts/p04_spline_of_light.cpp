// The spline of light: a curve of glowing dots, a cubic B-spline through fifty random
// control points, tumbles in front of a picture, each dot leaving a trail that streams
// outward and fades through the feedback chain. At position 26 the curve gives way to a
// moving plasma of light while the eye comes closer and the curve grows denser; from 27
// both show together.
#include <cstring>
#include <vector>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint32_t endPosition = 28;
constexpr int32_t plasmaPosition = 26;        // curve hidden, plasma on, eye closer
constexpr int controlPointCount = 50;
constexpr int splineSegments = 46;            // control point 49 is never used
constexpr int sampleCapacity = 2500;
constexpr int dotSize = 5;
constexpr int dotCeiling = 127;
constexpr int flashLevels = 15;
constexpr int farEye = 300;
constexpr int nearEye = 200;
constexpr int sparseSamples = 20;
constexpr int denseSamples = 50;
constexpr float feedbackScale = 0.92f;
constexpr int blurPasses = 2;

// The seven accumulators, 16.16, and their steps per tick.
enum Accumulator { angleA, angleB, angleC, plasmaPhase, plasmaWobble, plasmaU, plasmaV, accumulatorCount };
constexpr int32_t accumulatorStep[accumulatorCount] = {0x8000, 0x8000, 0x3FE6, 0x8000, 0xC096, 0x8000, 0x8000};

struct SplineOfLight {
    std::vector<int32_t> controlPoints;   // x in 0..49, y in 50..99, z in 100..149
    std::vector<PointRecord> samples;
    std::vector<PointRecord> projected;
    int32_t accumulators[accumulatorCount] = {};
    int eyeDistance = farEye;
    int samplesPerSegment = sparseSamples;
    int sampleCount = 0;   // samples of the curve last drawn
};

int whole(const SplineOfLight& s, Accumulator a) { return s.accumulators[a] >> 16; }

void setUp(SplineOfLight& s) {
    s.controlPoints.assign(3 * controlPointCount, 0);
    s.samples.assign(sampleCapacity, PointRecord{});
    s.projected.assign(sampleCapacity, PointRecord{});
    std::memset(displayMemory, 0, frameBytes);
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    setTargetPalette(paletteBank1 + 768);
    flashPalette(63);   // the shown palette turns white, then fades down to the picture
    buildRotationTables();
    for (int32_t& value : s.controlPoints) value = nextRandom() % 300 - 150;
    fadeStep();
    clearSyncFlags({1, 2, 3});
}

void update(SplineOfLight& s) {
    fadeStepIfChanged();
    if (takeFlag(syncFlag1)) flashPalette(flashLevels);
    if (takeFlag(syncFlag2)) invertFromTarget();
    if (takeFlag(syncFlag3)) clearTargetPalette();
    for (int a = 0; a < accumulatorCount; ++a)
        s.accumulators[a] = wrapAdd(s.accumulators[a], accumulatorStep[a]);
    if (songPosition == plasmaPosition) {
        s.eyeDistance = nearEye;
        if (s.samplesPerSegment < denseSamples) ++s.samplesPerSegment;
    }
}

// Sample n of the curve: segment k's coordinates, each from the four control values
// k - 1 .. k + 2 of its axis.
template <class CoordinateOf>
void storeSample(const int32_t* controlPoints, int k, PointRecord& sample, CoordinateOf coordinateOf) {
    int32_t coordinate[3] = {};
    for (int axis = 0; axis < 3; ++axis) {
        const int32_t* c = controlPoints + axis * controlPointCount;
        coordinate[axis] = coordinateOf(c[k - 1], c[k], c[k + 1], c[k + 2]);
    }
    sample.x = coordinate[0];
    sample.y = coordinate[1];
    sample.z = coordinate[2];
}

// Samples the uniform cubic B-spline of segments 1..46 into `samples`, at most
// `capacity`; returns how many. t is accumulated by repeated addition, so a segment
// yields samplesPerSegment samples or one more where the sum stays just below 1: in
// extended precision 20 at 20 and 51 at 50, in double 20 and 50.
int sampleDoubleSpline(const int32_t* controlPoints, int samplesPerSegment, PointRecord* samples, int capacity) {
    const double step = 1.0 / samplesPerSegment;
    int n = 0;
    for (int k = 1; k <= splineSegments; ++k) {
        for (double t = 0; t < 1.0; t += step) {
            if (n >= capacity) return n;
            const SplineWeights<double> w = splineWeights(t);
            storeSample(controlPoints, k, samples[n++], [&w](int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
                return splineCoordinate(w, p0, p1, p2, p3);
            });
        }
    }
    return n;
}

// The same in extended precision, computed in integers: the same samples on every machine,
// whatever its long double is (extendedSplineCoordinate).
int sampleExtendedSpline(const int32_t* controlPoints, int samplesPerSegment, PointRecord* samples, int capacity) {
    const int perSegment = extendedSegmentSamples(samplesPerSegment);
    int n = 0;
    for (int k = 1; k <= splineSegments; ++k) {
        for (int j = 0; j < perSegment; ++j) {
            if (n >= capacity) return n;
            storeSample(controlPoints, k, samples[n++], [=](int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
                return extendedSplineCoordinate(j, samplesPerSegment, p0, p1, p2, p3);
            });
        }
    }
    return n;
}

int sampleCurve(SplineOfLight& s) {
    if (extendedPrecision)
        return sampleExtendedSpline(s.controlPoints.data(), s.samplesPerSegment, s.samples.data(), sampleCapacity);
    return sampleDoubleSpline(s.controlPoints.data(), s.samplesPerSegment, s.samples.data(), sampleCapacity);
}

void drawCurve(SplineOfLight& s) {
    const int n = sampleCurve(s);
    s.sampleCount = n;
    rotatePoints(s.samples.data(), s.projected.data(), 0, n, whole(s, angleA) & 255, whole(s, angleB) & 255,
                 whole(s, angleC) & 255);
    projectPoints(s.projected.data(), n, s.eyeDistance);
    for (int i = 0; i < n; ++i)
        blitAdditive(s.projected[size_t(i)].x, s.projected[size_t(i)].y, dotSize, dotSize, dotSprite, backBuffer,
                     dotCeiling);
}

void render(SplineOfLight& s) {
    if (songPosition != plasmaPosition) drawCurve(s);
    if (songPosition >= plasmaPosition)
        addPlasma(backBuffer, whole(s, plasmaPhase), whole(s, plasmaWobble), whole(s, plasmaU), whole(s, plasmaV));
    zoomFeedback(feedbackScale, 0.0f, backBuffer, secondBuffer, -1);
    for (int pass = 0; pass < blurPasses; ++pass) blurDecay(secondBuffer);
    std::memcpy(backBuffer, secondBuffer, frameBytes);   // the faded image seeds the next frame
    remapThroughTable(backBuffer, picture4, secondBuffer, table4);
    presentFrame(secondBuffer);
}

const Sequence<SplineOfLight> sequence{
    .name = "spline of light",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"eyeDistance", [](const SplineOfLight& s) -> int64_t { return s.eyeDistance; }},
        {"samplesPerSegment", [](const SplineOfLight& s) -> int64_t { return s.samplesPerSegment; }},
        {"sampleCount", [](const SplineOfLight& s) -> int64_t { return s.sampleCount; }},
        {"angleA", [](const SplineOfLight& s) -> int64_t { return s.accumulators[angleA]; }},
        {"angleC", [](const SplineOfLight& s) -> int64_t { return s.accumulators[angleC]; }},
        {"plasmaWobble", [](const SplineOfLight& s) -> int64_t { return s.accumulators[plasmaWobble]; }},
        {"firstSampleX", [](const SplineOfLight& s) -> int64_t { return s.samples.empty() ? 0 : s.samples[0].x; }},
        {"firstControlPoint", [](const SplineOfLight& s) -> int64_t { return s.controlPoints.empty() ? 0 : s.controlPoints[0]; }},
    },
};

}  // namespace

const ShowSequence splineOfLight = showSequence<SplineOfLight, sequence>();
