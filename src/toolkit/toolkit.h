// src/toolkit/toolkit.h — the object toolkit: integer point sets with their rotation and
// projection, the mesh point loader, and the full-frame feedback filters.
#pragma once
#include <cstdint>
#include <vector>

#include "gfx/gfx.h"

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>
#endif

// ---------------------------------------------------------------------------------------
// Point sets

struct PointRecord {
    int32_t x = 0, y = 0, z = 0;
    int32_t u = 0, v = 0;        // carried for the mesh point loader; never rotated
};

struct FaceIndices {
    int32_t a = 0, b = 0, c = 0;
};

// Reads a 3DS file's vertex positions (truncated to integers, unscaled) and triangle
// indices (plus indexBase) into points[firstVertex ..] and faces[firstFace ..]; list
// entries beyond the given counts are read and dropped. A missing file prints
// "\ncan't open %s\n" and exits with 255.
void loadMeshPoints(const char* path, int firstVertex, int vertexCount, PointRecord* points,
                    int indexBase, int firstFace, int faceCount, FaceIndices* faces);
// The same over a file's bytes.
void loadMeshPointsBytes(const std::vector<uint8_t>& bytes, int firstVertex, int vertexCount, PointRecord* points,
                         int indexBase, int firstFace, int faceCount, FaceIndices* faces);
// The start-up's look at a file that loadMeshPoints reads later: one that gives no vertex
// at all (cut short, not a 3DS file, no mesh) prints "%s is damaged\n", a missing one the
// loader's "\ncan't open %s\n"; both then exit with 255. One with a vertex or more passes:
// the loader leaves the vertices it does not find at the origin.
void requireMeshPoints(const char* path);

// The 256-step rotation tables, 16.16: entry i is trunc(65536 × sin(i × π / 128)) and the
// same for the cosine. Zero until buildRotationTables has run: the set-ups of the spline of
// light and the spline loop build them, and the blob loop and the wire outline, which follow
// those in the show, turn with them as left.
extern int32_t sinTable256[256];
extern int32_t cosTable256[256];

void buildRotationTables();

// dst[i] = src[i] turned by angleB in x-z, then angleC in x-y, then angleA in y-z, for
// first <= i < end; the angles are table indices (taken modulo 256). Writes only x, y, z;
// a rotated z of 0 becomes 1. Coordinates within ±32767 keep every product in 32 bits.
void rotatePoints(const PointRecord* src, PointRecord* dst, int first, int end, int angleA,
                  int angleB, int angleC);

// The perspective step every caller applies after rotatePoints, on points[0 .. count):
// z += zOffset (0 becomes 1), then x = x × 256 / z + 160, y = y × 256 / z + 100, the
// divisions truncating. z keeps the offset depth.
void projectPoints(PointRecord* points, int count, int zOffset);

// ---------------------------------------------------------------------------------------
// Cubic B-splines through integer control points

// The uniform cubic B-spline weights at t; they sum to 6.
template <class Real>
struct SplineWeights {
    Real w0, w1, w2, w3;
};

template <class Real>
SplineWeights<Real> splineWeights(Real t) {
    const Real t2 = t * t;
    const Real t3 = t2 * t;
    return {1 - 3 * t + 3 * t2 - t3, 4 - 6 * t2 + 3 * t3, 1 + 3 * t + 3 * t2 - 3 * t3, t3};
}

// One coordinate of a sample: the weighted sum of four control values times a sixth,
// truncated toward zero. The sixth is the show's 0.1666666666666666, a hair short of 1/6,
// so a sum that is an exact multiple of 6 lands one short of its quotient (toward zero).
template <class Real>
int32_t splineCoordinate(const SplineWeights<Real>& w, int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
    constexpr Real sixth = Real(0.1666666666666666L);
    return int32_t((w.w0 * p0 + w.w1 * p1 + w.w2 * p2 + w.w3 * p3) * sixth);
}

// The spline sampled in extended precision (64-bit significands) without the extended
// type, whose width differs between machines: t summed from 0 by steps of 1/n while it
// stays below 1, each sample as splineCoordinate<long double> gives it, for control values
// within ±150 and n in 1 .. maxExtendedSteps.
inline constexpr int maxExtendedSteps = 63;

// How many samples a segment gets: n, or n + 1 where the sum of n steps of 1/n stays just
// below 1.
int extendedSegmentSamples(int n);

// Sample j of a segment of n steps (j < extendedSegmentSamples(n)), in integers: at t = j/n
// the weights times n³ are integers, so the weighted sum times n³ is an integer A and the
// coordinate is A / 6n³ truncated. Extended precision carries the sum within 1e-15 of
// A / n³, far closer than a quotient ever comes to an integer (1 / 6n³) unless A is a
// multiple of 6n³: there the sixth, 4e-16 short of 1/6, leaves the product just below the
// whole number, and the truncation takes one step toward zero.
int32_t extendedSplineCoordinate(int j, int n, int32_t p0, int32_t p1, int32_t p2, int32_t p3);

// The closed loop of sixteen control points that two sequences tumble: segment s runs on
// points s - 1 .. s + 2 (modulo 16) and gives 16 samples, at t = 0, 1/16, .., 15/16.
inline constexpr int loopControlPoints = 16;
inline constexpr int loopSamplesPerSegment = 16;
inline constexpr int loopSamples = loopControlPoints * loopSamplesPerSegment;   // 256
// Their three angles (and the light on the loop) advance by 20578.304 a tick, truncated:
// exactly 20578 for the non-negative accumulators.
inline constexpr uint32_t loopTurnStep = 20578;

struct ControlPoint {
    int32_t x = 0, y = 0, z = 0;
};

// A random control point: x, y and z in that order, each nextRandom() % 300 - 150.
ControlPoint randomControlPoint();

// The 256 samples of the closed loop into samples[0 .. 255] (x, y, z only), in double.
// Every t is a multiple of 1/16 and every control value an integer of at most ±2^20, so
// each weighted sum is exact and the one rounding, of the product by the sixth, can never
// reach the next integer: the samples are the same in any precision the unit was left in.
void sampleClosedSpline(const ControlPoint* points, PointRecord* samples);

// The loop sampled, turned by the three angles (table indices) and projected at zOffset:
// samples gets the model points and projected their screen positions and depths.
void projectClosedSpline(const ControlPoint* points, PointRecord* samples, PointRecord* projected,
                         int angleA, int angleB, int angleC, int zOffset);

// An additive blit of sprite, its top-left corner on each projected point in front of the
// eye (offset depth above 1); the points at or behind it draw nothing.
void blitPointsInFront(const PointRecord* points, int count, int width, int height,
                       const uint8_t* sprite, uint8_t* target, int ceiling);

// ---------------------------------------------------------------------------------------
// Feedback filters: 320x200 byte images unless said otherwise.

// Resamples source turned by −angle and stepped by scale (below 1 magnifies about the
// screen centre) into destination. A pixel is written only where its sample lies strictly
// inside the source (column 0 and row 0 are never sampled) and differs from keyColour
// (−1 copies every valid sample).
void zoomFeedback(float scale, float angle, const uint8_t* source, uint8_t* destination,
                  int keyColour);

// The same stepping over the window rows [rowStart, rowEnd) × columns [colStart, colEnd)
// of destination, sampling a wrapping 256x256 texture; texel (128, 128) lands at window
// offset (128, 128). Texels of 0 are not drawn. Window pixels outside the screen are
// skipped.
void drawRotatedTexture(float scale, float angle, uint8_t* destination, const uint8_t* texture,
                        int rowStart, int rowEnd, int colStart, int colEnd);

// destination[i] = table[high[i] × 256 + low[i]] for all 64,000 pixels.
void remapThroughTable(const uint8_t* low, const uint8_t* high, uint8_t* destination,
                       const uint8_t* table);

#if defined(__wasm_simd128__)
// Byte `byte` of bytes replaced by the one at the address in 32-bit lane `lane` of
// addresses: the extract and the load8_lane that gather bytes on the page.
template <int byte, int lane>
v128_t withByteFrom(v128_t bytes, v128_t addresses) {
    const uint32_t address = static_cast<uint32_t>(wasm_i32x4_extract_lane(addresses, lane));
    return wasm_v128_load8_lane(reinterpret_cast<const void*>(static_cast<uintptr_t>(address)), bytes, byte);
}

// Bytes 4q to 4q + 3 loaded from the four addresses, the other bytes 0. Each insert waits
// for the one before it into the same vector, so sixteen bytes are gathered as four such
// quarters, which overlap, and or-ed together.
template <int q>
v128_t quarterFrom(v128_t addresses) {
    v128_t bytes = wasm_i8x16_splat(0);
    bytes = withByteFrom<4 * q, 0>(bytes, addresses);
    bytes = withByteFrom<4 * q + 1, 1>(bytes, addresses);
    bytes = withByteFrom<4 * q + 2, 2>(bytes, addresses);
    bytes = withByteFrom<4 * q + 3, 3>(bytes, addresses);
    return bytes;
}

// table[high[k] × 256 + low[k]] for the sixteen lanes k, as one vector: the table lookup
// of the remaps and the plasma on the page. WebAssembly has no gather, so each byte is
// still one load, but done as a load and a byte store per pixel V8 spends more on moving
// the indices out of the vectors than on the loads. Here each index leaves its vector as
// a 32-bit lane with the table's address already added (one extract), and its byte is
// loaded straight into its lane of the result (v128.load8_lane: one insert from memory),
// so the sixteen cost about three instructions each and one store. The same table entries
// are read, so the bytes are the same.
inline v128_t lookUpSixteen(const uint8_t* table, v128_t low, v128_t high) {
    // Low byte first: WebAssembly is little-endian.
    const v128_t first = wasm_i8x16_shuffle(low, high, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    const v128_t second = wasm_i8x16_shuffle(low, high, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    const v128_t base = wasm_i32x4_splat(static_cast<int32_t>(reinterpret_cast<uintptr_t>(table)));
    const v128_t at[4] = {
        wasm_i32x4_add(wasm_u32x4_extend_low_u16x8(first), base),
        wasm_i32x4_add(wasm_u32x4_extend_high_u16x8(first), base),
        wasm_i32x4_add(wasm_u32x4_extend_low_u16x8(second), base),
        wasm_i32x4_add(wasm_u32x4_extend_high_u16x8(second), base),
    };
    return wasm_v128_or(wasm_v128_or(quarterFrom<0>(at[0]), quarterFrom<1>(at[1])),
                        wasm_v128_or(quarterFrom<2>(at[2]), quarterFrom<3>(at[3])));
}
#endif

// One in-place pass from offset 63,678 down to 321: each byte becomes the average of its
// four neighbours less 3, at least 0. Running backwards, the right and lower neighbours
// are already new. The first and last 321 bytes are left alone.
void blurDecay(uint8_t* image);

// The trail step of the glowing sequences: image resampled by zoomFeedback(scale, angle 0,
// every sample copied) into scratch, blurDecay `blurPasses` times on scratch, and the
// result copied back into image, where the next frame's light is added to it.
void streamTrails(uint8_t* image, uint8_t* scratch, float scale, int blurPasses);
