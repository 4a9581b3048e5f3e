// src/toolkit/splines.cpp — the closed sixteen-point loop: its random control points, its
// samples, and the tumbling, projected, sprite-drawn form two sequences show.
#include "show/show.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int randomSpan = 300;      // coordinates -150 .. 149
constexpr int randomOffset = 150;
constexpr double loopStep = 1.0 / loopSamplesPerSegment;   // exact

int32_t randomCoordinate() { return nextRandom() % randomSpan - randomOffset; }

}  // namespace

ControlPoint randomControlPoint() {
    ControlPoint p;
    p.x = randomCoordinate();
    p.y = randomCoordinate();
    p.z = randomCoordinate();
    return p;
}

void sampleClosedSpline(const ControlPoint* points, PointRecord* samples) {
    constexpr int wrap = loopControlPoints - 1;
    int n = 0;
    for (int s = 0; s < loopControlPoints; ++s) {
        const ControlPoint& p0 = points[(s - 1) & wrap];
        const ControlPoint& p1 = points[s];
        const ControlPoint& p2 = points[(s + 1) & wrap];
        const ControlPoint& p3 = points[(s + 2) & wrap];
        for (int j = 0; j < loopSamplesPerSegment; ++j, ++n) {
            const SplineWeights<double> w = splineWeights(j * loopStep);
            samples[n].x = splineCoordinate(w, p0.x, p1.x, p2.x, p3.x);
            samples[n].y = splineCoordinate(w, p0.y, p1.y, p2.y, p3.y);
            samples[n].z = splineCoordinate(w, p0.z, p1.z, p2.z, p3.z);
        }
    }
}

void projectClosedSpline(const ControlPoint* points, PointRecord* samples, PointRecord* projected,
                         int angleA, int angleB, int angleC, int zOffset) {
    sampleClosedSpline(points, samples);
    rotatePoints(samples, projected, 0, loopSamples, angleA, angleB, angleC);
    projectPoints(projected, loopSamples, zOffset);
}

void blitPointsInFront(const PointRecord* points, int count, int width, int height,
                       const uint8_t* sprite, uint8_t* target, int ceiling) {
    for (int i = 0; i < count; ++i)
        if (points[i].z > 1) blitAdditive(points[i].x, points[i].y, width, height, sprite, target, ceiling);
}
