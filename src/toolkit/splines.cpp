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

int extendedSegmentSamples(int n) {
    // The n in 1 .. 63 whose n steps of 1/n, each sum rounded to 64 significant bits, stay
    // below 1; for the rest the sum reaches 1 or passes it.
    constexpr int oneStepShort[] = {7,  12, 13, 14, 23, 31, 33, 35, 36, 37, 39, 40, 41, 42, 44,
                                    45, 46, 48, 49, 50, 52, 53, 55, 56, 58, 59, 60, 61, 62, 63};
    for (const int m : oneStepShort)
        if (m == n) return n + 1;
    return n;
}

int32_t extendedSplineCoordinate(int j, int n, int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
    // n³ times the weights 1 - 3t + 3t² - t³, 4 - 6t² + 3t³, 1 + 3t + 3t² - 3t³ and t³
    // at t = j/n. In 32 bits: with n up to 63 and values within ±150 the sum stays within
    // 6 × 63³ × 150, below 2^28.
    const int32_t j2 = j * j, j3 = j2 * j, n2 = n * n, n3 = n2 * n;
    const int32_t back = n - j;
    const int32_t weighted = back * back * back * p0 + (4 * n3 - 6 * n * j2 + 3 * j3) * p1 +
                             (n3 + 3 * n2 * j + 3 * n * j2 - 3 * j3) * p2 + j3 * p3;
    const int32_t whole = 6 * n3;
    int32_t quotient = weighted / whole;   // toward zero
    if (weighted != 0 && weighted % whole == 0) quotient -= weighted > 0 ? 1 : -1;
    return quotient;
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
