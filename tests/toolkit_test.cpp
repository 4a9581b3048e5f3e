// The object toolkit: the rotation tables, the integer rotation with its sign handling,
// the perspective step, and the feedback filters.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

#include "gfx/gfx.h"
#include "show/show.h"
#include "toolkit/toolkit.h"

namespace {

using Frame = std::vector<uint8_t>;

Frame noiseFrame(uint32_t seed, int low = 0, int high = 255) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> byte(low, high);
    Frame f(frameBytes);
    for (uint8_t& b : f) {
        b = static_cast<uint8_t>(byte(random));
    }
    return f;
}

uint8_t& at(Frame& f, int x, int y) { return f[y * screenWidth + x]; }

// ---------------------------------------------------------------------------------------
// Point sets

TEST(RotationTables, HoldTruncatedQuarterTurns) {
    buildRotationTables();
    struct Entry {
        int index;
        int32_t sine, cosine;
    };
    const Entry entries[] = {
        {0, 0, 65536}, {64, 65536, 0}, {128, 0, -65536}, {192, -65536, 0},
        {32, 46340, 46340},          // 46340.95: truncated, not rounded
        {160, -46340, -46340},       // truncated toward zero on the negative side too
        {1, 1608, 65516},
    };
    for (const Entry& e : entries) {
        EXPECT_EQ(sinTable256[e.index], e.sine) << e.index;
        EXPECT_EQ(cosTable256[e.index], e.cosine) << e.index;
    }
}

TEST(RotatePoints, TurnsInTheFixedOrderWithTheShiftsOnTheSums) {
    buildRotationTables();
    struct Case {
        int a, b, c;
        PointRecord in;
        int32_t x, y, z;
        const char* why;
    };
    const Case cases[] = {
        {0, 0, 0, {123, -456, 789}, 123, -456, 789, "no turn keeps the point"},
        {0, 0, 0, {-32767, 32767, 0}, -32767, 32767, 1, "a rotated z of 0 becomes 1"},
        {0, 64, 0, {100, 0, 0}, 0, 0, 100, "a quarter turn in x-z takes x to z"},
        {0, 0, 64, {100, 0, 0}, 0, 100, 1, "a quarter turn in x-y takes x to y"},
        {64, 0, 0, {0, 100, 0}, 0, 0, -100, "a quarter turn in y-z takes y to -z"},
        {0, 0, 32, {1, 1, 1}, 0, 2, 1,
         "the negated y is shifted as a sum: (-92680) >> 16 is -2, not -(92680 >> 16)"},
        {128, 128, 128, {7, -9, 11}, 7, -9, 11, "three half turns come back"},
    };
    for (const Case& c : cases) {
        PointRecord src[1] = {c.in};
        src[0].u = 5;
        src[0].v = 6;
        PointRecord dst[1] = {};
        dst[0].u = 77;
        dst[0].v = 88;
        rotatePoints(src, dst, 0, 1, c.a, c.b, c.c);
        EXPECT_EQ(dst[0].x, c.x) << c.why;
        EXPECT_EQ(dst[0].y, c.y) << c.why;
        EXPECT_EQ(dst[0].z, c.z) << c.why;
        EXPECT_EQ(dst[0].u, 77) << "u and v are never written";
        EXPECT_EQ(dst[0].v, 88);
    }
}

TEST(RotatePoints, WritesOnlyTheGivenRange) {
    buildRotationTables();
    std::vector<PointRecord> src(6), dst(6);
    for (int i = 0; i < 6; ++i) {
        src[i] = {i + 1, 2 * i, 3 * i + 1};
        dst[i] = {-1, -1, -1};
    }
    rotatePoints(src.data(), dst.data(), 2, 4, 0, 0, 0);
    for (int i = 0; i < 6; ++i) {
        const bool inside = i >= 2 && i < 4;
        EXPECT_EQ(dst[i].x, inside ? src[i].x : -1) << i;
        EXPECT_EQ(dst[i].z, inside ? src[i].z : -1) << i;
    }
}

TEST(ProjectPoints, DividesByTheOffsetDepthTruncating) {
    struct Case {
        PointRecord in;
        int zOffset;
        int32_t x, y, z;
        const char* why;
    };
    const Case cases[] = {
        {{10, -20, 0}, 300, 168, 83, 300, "2560 / 300 = 8, -5120 / 300 = -17 toward zero"},
        {{3, -4, -300}, 300, 928, -924, 1, "a depth of -zOffset divides by 1"},
        {{10, 10, -400}, 300, 135, 75, -100, "behind the eye the signs turn, still toward zero"},
        {{-8388608, 0, -301}, 300, INT_MIN + 160, 100, -1, "-2^31 / -1 wraps instead of trapping"},
    };
    for (const Case& c : cases) {
        PointRecord p = c.in;
        projectPoints(&p, 1, c.zOffset);
        EXPECT_EQ(p.x, c.x) << c.why;
        EXPECT_EQ(p.y, c.y) << c.why;
        EXPECT_EQ(p.z, c.z) << c.why;
    }
}

TEST(BlitPointsInFront, PointsAtOrBehindTheEyeDrawNothing) {
    const uint8_t sprite[1] = {10};
    const PointRecord points[] = {{5, 5, 2}, {6, 5, 1}, {7, 5, 0}, {8, 5, -40}};
    Frame target(frameBytes, 0);
    blitPointsInFront(points, 4, 1, 1, sprite, target.data(), 255);
    EXPECT_EQ(at(target, 5, 5), 10) << "a depth of 2 is in front";
    EXPECT_EQ(at(target, 6, 5), 0) << "a depth of 1 is not";
    EXPECT_EQ(at(target, 7, 5), 0);
    EXPECT_EQ(at(target, 8, 5), 0);
}

// ---------------------------------------------------------------------------------------
// The closed loop

using Loop = std::vector<ControlPoint>;

Loop loopOf(ControlPoint p) { return Loop(loopControlPoints, p); }

std::vector<PointRecord> samplesOf(const Loop& loop) {
    std::vector<PointRecord> samples(loopSamples);
    sampleClosedSpline(loop.data(), samples.data());
    return samples;
}

TEST(ClosedSpline, AConstantLoopLandsOneShortTowardZero) {
    // Every sum is six times the point, and the show's sixth is a hair short of 1/6.
    const Loop loop = loopOf({150, -150, 1});
    for (const PointRecord& p : samplesOf(loop)) {
        ASSERT_EQ(p.x, 149);
        ASSERT_EQ(p.y, -149);
        ASSERT_EQ(p.z, 0);
    }
}

TEST(ClosedSpline, TheLastPointShapesTheFirstSegmentAndTheLastThree) {
    Loop loop = loopOf({0, 0, 0});
    loop[15] = {60, 0, 0};
    const std::vector<PointRecord> samples = samplesOf(loop);
    EXPECT_EQ(samples[0].x, 9) << "segment 0 starts on 60 x 1/6, point 15 its first";
    EXPECT_EQ(samples[224].x, 9) << "segment 14 starts on 60 x 1/6";
    EXPECT_EQ(samples[240].x, 39) << "segment 15 starts on 60 x 4/6";
    EXPECT_EQ(samples[208].x, 0) << "segment 13 starts where point 15 weighs nothing";
    for (int i = 16; i < 208; ++i) ASSERT_EQ(samples[size_t(i)].x, 0) << "segments 1..12 never see it, at " << i;
}

// The loop is sampled in double; the same loops in extended precision give the same
// samples, so the precision the landscape leaves the unit in changes nothing here.
TEST(ClosedSpline, ExtendedPrecisionGivesTheSameSamples) {
    randomState = 1;
    for (int shape = 0; shape < 300; ++shape) {
        Loop loop(loopControlPoints);
        for (ControlPoint& p : loop) p = randomControlPoint();
        const std::vector<PointRecord> samples = samplesOf(loop);
        for (int s = 0; s < loopControlPoints; ++s)
            for (int j = 0; j < loopSamplesPerSegment; ++j) {
                const SplineWeights<long double> w = splineWeights<long double>(j / 16.0L);
                const ControlPoint& p0 = loop[size_t((s + 15) % 16)];
                const ControlPoint& p1 = loop[size_t(s)];
                const ControlPoint& p2 = loop[size_t((s + 1) % 16)];
                const ControlPoint& p3 = loop[size_t((s + 2) % 16)];
                const PointRecord& got = samples[size_t(s * 16 + j)];
                ASSERT_EQ(got.x, splineCoordinate(w, p0.x, p1.x, p2.x, p3.x)) << shape << " " << s << " " << j;
                ASSERT_EQ(got.y, splineCoordinate(w, p0.y, p1.y, p2.y, p3.y)) << shape << " " << s << " " << j;
                ASSERT_EQ(got.z, splineCoordinate(w, p0.z, p1.z, p2.z, p3.z)) << shape << " " << s << " " << j;
            }
    }
}

// The spline in extended precision, as splineCoordinate<long double> gives it on a unit
// with 64-bit significands: t summed from 0 by steps of 1/n while below 1.
std::vector<long double> extendedSteps(int n) {
    std::vector<long double> steps;
    const long double step = 1.0L / n;
    for (long double t = 0; t < 1; t += step) steps.push_back(t);
    return steps;
}

int32_t extendedReference(long double t, int32_t p0, int32_t p1, int32_t p2, int32_t p3) {
    return splineCoordinate(splineWeights(t), p0, p1, p2, p3);
}

// n³ times the weights at t = j/n, which the integer form sums.
std::array<int64_t, 4> exactWeights(int j, int n) {
    const int64_t jj = j, n3 = int64_t(n) * n * n;
    return {(n - jj) * (n - jj) * (n - jj), 4 * n3 - 6 * n * jj * jj + 3 * jj * jj * jj,
            n3 + 3 * int64_t(n) * n * jj + 3 * n * jj * jj - 3 * jj * jj * jj, jj * jj * jj};
}

constexpr bool extendedUnit = std::numeric_limits<long double>::digits == 64;
constexpr int32_t controlLimit = 150;

TEST(ExtendedSpline, SegmentsGetTheSamplesTheExtendedSumGives) {
    if (!extendedUnit) GTEST_SKIP() << "long double here is not the 64-bit-significand kind";
    for (int n = 1; n <= maxExtendedSteps; ++n)
        ASSERT_EQ(extendedSegmentSamples(n), int(extendedSteps(n).size())) << n << " steps";
    EXPECT_EQ(extendedSegmentSamples(20), 20);
    EXPECT_EQ(extendedSegmentSamples(50), 51);
}

// Every sample of the spline of light's own curve (its control values are the generator's
// first 150 draws), at every step count from its sparse 20 to its dense 50; and for every
// n and j the constant segments (sums exactly six times the value, which land one short)
// and random ones over the whole ±150.
TEST(ExtendedSpline, IntegerSamplesAreTheExtendedOnes) {
    if (!extendedUnit) GTEST_SKIP() << "long double here is not the 64-bit-significand kind";
    randomState = 1;
    std::vector<int32_t> curve(150);
    for (int32_t& value : curve) value = nextRandom() % 300 - 150;
    for (int n = 20; n <= 50; ++n) {
        const std::vector<long double> steps = extendedSteps(n);
        for (int j = 0; j < int(steps.size()); ++j)
            for (size_t k = 0; k + 3 < curve.size(); ++k) {
                const int32_t* c = &curve[k];
                ASSERT_EQ(extendedSplineCoordinate(j, n, c[0], c[1], c[2], c[3]),
                          extendedReference(steps[size_t(j)], c[0], c[1], c[2], c[3]))
                    << "n " << n << " j " << j << " from value " << k;
            }
    }
    std::mt19937 random(4);
    std::uniform_int_distribution<int32_t> value(-controlLimit, controlLimit);
    for (int n = 1; n <= maxExtendedSteps; ++n) {
        const std::vector<long double> steps = extendedSteps(n);
        for (int j = 0; j < int(steps.size()); ++j) {
            const long double t = steps[size_t(j)];
            for (int32_t v = -controlLimit; v <= controlLimit; ++v)
                ASSERT_EQ(extendedSplineCoordinate(j, n, v, v, v, v), extendedReference(t, v, v, v, v))
                    << "n " << n << " j " << j << " constant " << v;
            for (int i = 0; i < 2000; ++i) {
                const int32_t p[4] = {value(random), value(random), value(random), value(random)};
                ASSERT_EQ(extendedSplineCoordinate(j, n, p[0], p[1], p[2], p[3]),
                          extendedReference(t, p[0], p[1], p[2], p[3]))
                    << "n " << n << " j " << j << " values " << p[0] << " " << p[1] << " " << p[2] << " " << p[3];
            }
        }
    }
}

// Why the integer form holds for every control value within ±150, not only those tried:
// for each n and j, the extended sum lies within `error` of the exact A / n³, where error
// bounds both the weights' distance from the exact ones (times 150) and the seven
// roundings of the products and sums (each at most 2^-64 of what it rounds). A quotient
// A / 6n³ that is not a whole number is at least 1 / 6n³ from one, so the truncation
// agrees; one that is a whole number k ≠ 0 (A = 6n³k) gives the product
// (6k + e) × sixth, below |k| in size as long as |e| < (1 / sixth − 6) × |k|, which
// holds for every k when it holds for k = 1.
TEST(ExtendedSpline, TheExtendedErrorNeverReachesTheTruncation) {
    if (!extendedUnit) GTEST_SKIP() << "long double here is not the 64-bit-significand kind";
    const long double sixth = 0.1666666666666666L;
    const long double unit = std::ldexp(1.0L, -64);
    const long double sixthShortfall = 1 / sixth - 6;   // about 2.4e-15
    long double worst = 0;
    for (int n = 1; n <= maxExtendedSteps; ++n) {
        const std::vector<long double> steps = extendedSteps(n);
        const long double n3 = static_cast<long double>(int64_t(n) * n * n);
        for (int j = 0; j < int(steps.size()); ++j) {
            const SplineWeights<long double> w = splineWeights(steps[size_t(j)]);
            const long double got[4] = {w.w0, w.w1, w.w2, w.w3};
            const std::array<int64_t, 4> exact = exactWeights(j, n);
            long double weightError = 0, weightSize = 0;
            for (int i = 0; i < 4; ++i) {
                const long double wanted = static_cast<long double>(exact[size_t(i)]) / n3;
                // the difference as computed, plus what its two roundings may have lost
                weightError += std::fabs(got[i] - wanted) + 2 * unit * std::fabs(wanted);
                weightSize += std::fabs(got[i]);
            }
            const long double error = controlLimit * weightError + 7 * unit * controlLimit * weightSize * 1.01L;
            worst = std::max(worst, error);
            ASSERT_LT(error, sixthShortfall / 2) << "n " << n << " j " << j;
        }
    }
    // The other case: the product's distance from A / 6n³ (the sixth's shortfall on sums
    // up to 900, the error, one rounding) against 1 / 6n³ at the largest n.
    const long double largestN3 = static_cast<long double>(maxExtendedSteps) * maxExtendedSteps * maxExtendedSteps;
    EXPECT_LT(6 * controlLimit * std::fabs(sixth - 1.0L / 6) + worst + controlLimit * unit, 1 / (6 * largestN3));
}

// ---------------------------------------------------------------------------------------
// Feedback filters

TEST(ZoomFeedback, ScaleOneCopiesButNeverSamplesRowOrColumnZero) {
    const Frame source = noiseFrame(1);
    Frame destination = noiseFrame(2);
    Frame expected = destination;
    for (int y = 1; y < screenHeight; ++y) {
        for (int x = 1; x < screenWidth; ++x) {
            at(expected, x, y) = source[y * screenWidth + x];
        }
    }
    zoomFeedback(1.0f, 0.0f, source.data(), destination.data(), -1);
    EXPECT_EQ(destination, expected);
}

TEST(ZoomFeedback, KeyColourSamplesAreNotCopied) {
    const Frame source = noiseFrame(3, 0, 3);   // a quarter of it 0
    Frame destination = noiseFrame(4);
    Frame expected = destination;
    for (int y = 1; y < screenHeight; ++y) {
        for (int x = 1; x < screenWidth; ++x) {
            const uint8_t s = source[y * screenWidth + x];
            if (s != 0) {
                at(expected, x, y) = s;
            }
        }
    }
    zoomFeedback(1.0f, 0.0f, source.data(), destination.data(), 0);
    EXPECT_EQ(destination, expected);
}

// The show's scales are single floats; their steps truncate: 0.92 gives 60293, 0.95
// 62259, 0.85 55705, 0.97 63569. A source whose bytes name their own column (or row)
// shows which source pixel each destination pixel took.
TEST(ZoomFeedback, ShowScalesStepByTheirTruncatedFixedPointValues) {
    struct Case {
        float scale;
        int64_t dc;
    };
    const Case cases[] = {{0.92f, 60293}, {0.95f, 62259}, {0.85f, 55705}, {0.97f, 63569}};
    Frame columns(frameBytes), rows(frameBytes);
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            at(columns, x, y) = static_cast<uint8_t>(x);
            at(rows, x, y) = static_cast<uint8_t>(y);
        }
    }
    for (const Case& c : cases) {
        Frame sampledColumns(frameBytes, 0), sampledRows(frameBytes, 0);
        zoomFeedback(c.scale, 0.0f, columns.data(), sampledColumns.data(), -1);
        zoomFeedback(c.scale, 0.0f, rows.data(), sampledRows.data(), -1);
        for (int y = 0; y < screenHeight; ++y) {
            const int64_t sv = (100 * 65536 - 100 * c.dc + y * c.dc) >> 16;
            for (int x = 0; x < screenWidth; ++x) {
                const int64_t su = (160 * 65536 - 160 * c.dc + x * c.dc) >> 16;
                ASSERT_EQ(at(sampledColumns, x, y), static_cast<uint8_t>(su)) << c.scale << " at " << x << "," << y;
                ASSERT_EQ(at(sampledRows, x, y), static_cast<uint8_t>(sv)) << c.scale << " at " << x << "," << y;
            }
        }
    }
}

TEST(ZoomFeedback, AQuarterTurnSamplesAlongTheColumns) {
    // A scale just above 1 makes the quarter turn's steps exactly dc = 0, ds = -65536:
    // destination (x, y) takes source (320 - y, x).
    const Frame source = noiseFrame(5);
    Frame destination(frameBytes, 0);
    zoomFeedback(1.00001f, static_cast<float>(std::numbers::pi / 2), source.data(), destination.data(), -1);
    for (int y = 1; y < screenHeight; ++y) {
        for (int x = 0; x < screenWidth; ++x) {
            const uint8_t expected = x > 0 && x < screenHeight ? source[x * screenWidth + 320 - y] : 0;
            ASSERT_EQ(at(destination, x, y), expected) << x << "," << y;
        }
    }
    for (int x = 0; x < screenWidth; ++x) {
        EXPECT_EQ(at(destination, x, 0), 0) << "row 0 samples source column 320";
    }
}

// A texture whose texel (u, v) differs from (v, u), with some transparent texels.
std::vector<uint8_t> patternTexture() {
    std::vector<uint8_t> t(65536);
    for (int v = 0; v < 256; ++v) {
        for (int u = 0; u < 256; ++u) {
            t[v * 256 + u] = static_cast<uint8_t>(u * 3 + v * 7);
        }
    }
    return t;
}

TEST(DrawRotatedTexture, ScaleOneAngleZeroShowsTheTextureUnturned) {
    const std::vector<uint8_t> texture = patternTexture();
    Frame destination = noiseFrame(6);
    Frame expected = destination;
    for (int y = 0; y < screenHeight; ++y) {
        for (int x = 0; x < 256; ++x) {
            if (texture[y * 256 + x] != 0) {
                at(expected, x, y) = texture[y * 256 + x];
            }
        }
    }
    drawRotatedTexture(1.0f, 0.0f, destination.data(), texture.data(), 0, 200, 0, 256);
    EXPECT_EQ(destination, expected);
}

TEST(DrawRotatedTexture, AWindowPartlyOffScreenDrawsOnlyItsVisiblePart) {
    const std::vector<uint8_t> texture = patternTexture();
    // Three frames side by side: anything written outside the middle one is a fault.
    Frame frames(3 * frameBytes, 0x5A);
    uint8_t* destination = frames.data() + frameBytes;
    drawRotatedTexture(1.0f, 0.0f, destination, texture.data(), -10, 20, 300, 340);
    for (int i = 0; i < 3 * frameBytes; ++i) {
        const int f = i - frameBytes, x = f % screenWidth, y = f / screenWidth;
        const bool inWindow = f >= 0 && f < frameBytes && y < 20 && x >= 300;
        const uint8_t texel = inWindow ? texture[(y + 10) * 256 + (x - 300)] : 0;
        ASSERT_EQ(frames[i], inWindow && texel != 0 ? texel : 0x5A) << "offset " << f;
    }
}

// drawRotatedTexture stepped pixel by pixel as written down, for a window on the screen.
void rotatedLiterally(float scale, float angle, Frame& destination, const std::vector<uint8_t>& texture,
                      int rowStart, int rowEnd, int colStart, int colEnd) {
    const uint32_t dc = static_cast<uint32_t>(truncToInt32(std::cos(-static_cast<double>(angle)) * 65536.0 * scale));
    const uint32_t ds = static_cast<uint32_t>(truncToInt32(std::sin(-static_cast<double>(angle)) * 65536.0 * scale));
    const uint32_t u0 = 128u * 65536u - 128u * (dc + ds), v0 = 128u * 65536u - 128u * (dc - ds);
    for (int y = rowStart; y < rowEnd; ++y) {
        uint32_t u = u0 + static_cast<uint32_t>(y - rowStart) * ds, v = v0 + static_cast<uint32_t>(y - rowStart) * dc;
        for (int x = colStart; x < colEnd; ++x, u += dc, v -= ds) {
            const uint8_t texel = texture[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
            if (texel != 0) at(destination, x, y) = texel;
        }
    }
}

TEST(DrawRotatedTexture, TurnedWindowsMatchThePixelByPixelStepping) {
    std::vector<uint8_t> texture = patternTexture();
    for (size_t i = 0; i < texture.size(); i += 7) texture[i] = 0;   // holes
    struct Case { float scale, angle; int rowStart, rowEnd, colStart, colEnd; };
    const Case cases[] = {
        {1.3f, 0.785398163f, 3, 200, 96, 263},   // the city's window and turn
        {0.6f, 0.785398163f, 3, 200, 96, 263},
        {2.7f, -1.1f, 0, 200, 0, 320},           // stepping that wraps the texture many times
        {1.0f, 3.0f, 10, 13, 50, 53},            // three columns: no block of four
        {0.9f, 0.3f, 20, 40, 17, 38},            // a block of four short at the end
    };
    for (const Case& c : cases) {
        Frame fast = noiseFrame(25), literal = fast;
        drawRotatedTexture(c.scale, c.angle, fast.data(), texture.data(), c.rowStart, c.rowEnd, c.colStart, c.colEnd);
        rotatedLiterally(c.scale, c.angle, literal, texture, c.rowStart, c.rowEnd, c.colStart, c.colEnd);
        EXPECT_EQ(fast, literal) << "scale " << c.scale << ", angle " << c.angle;
    }
}

TEST(RemapThroughTable, RowsComeFromTheHighImageColumnsFromTheLow) {
    const Frame low = noiseFrame(7), high = noiseFrame(8);
    std::vector<uint8_t> pickLow(65536), pickHigh(65536);
    for (int h = 0; h < 256; ++h) {
        for (int l = 0; l < 256; ++l) {
            pickLow[h * 256 + l] = static_cast<uint8_t>(l);
            pickHigh[h * 256 + l] = static_cast<uint8_t>(h);
        }
    }
    Frame destination(frameBytes, 0);
    remapThroughTable(low.data(), high.data(), destination.data(), pickLow.data());
    EXPECT_EQ(destination, low);
    remapThroughTable(low.data(), high.data(), destination.data(), pickHigh.data());
    EXPECT_EQ(destination, high);
}

TEST(BlurDecay, SpreadsASingleByteLopsidedly) {
    Frame image(frameBytes, 0);
    at(image, 160, 100) = 255;
    blurDecay(image.data());
    Frame expected(frameBytes, 0);
    at(expected, 160, 100) = 27;
    at(expected, 161, 100) = 60;
    at(expected, 160, 101) = 60;
    at(expected, 161, 99) = 12;
    at(expected, 159, 101) = 12;
    at(expected, 159, 100) = 6;
    at(expected, 160, 99) = 6;
    EXPECT_EQ(image, expected);
}

TEST(BlurDecay, DarkensEverywhereAndLeavesTheEndsAlone) {
    Frame full(frameBytes, 255);
    blurDecay(full.data());
    for (int i = 321; i <= 63678; ++i) {
        ASSERT_LE(full[i], 252) << i;
    }

    Frame dim(frameBytes, 3);
    blurDecay(dim.data());
    for (int i = 0; i < frameBytes; ++i) {
        ASSERT_EQ(dim[i], i <= 320 || i >= 63679 ? 3 : 0) << "an average of 3 or less becomes 0, at " << i;
    }

    const Frame before = noiseFrame(9);
    Frame noisy = before;
    blurDecay(noisy.data());
    for (int i = 0; i < frameBytes; ++i) {
        if (i <= 320 || i >= 63679) {
            ASSERT_EQ(noisy[i], before[i]) << i;
        } else {
            ASSERT_LE(noisy[i], 252) << i;
        }
    }
}

// The pass as written down, pixel by pixel: the oracle for the fast one.
void blurDecayLiterally(Frame& p) {
    for (int i = 63678; i >= 321; --i) {
        p[i] = static_cast<uint8_t>(std::max(0, ((p[i - 1] + p[i - 320] + p[i + 1] + p[i + 320]) >> 2) - 3));
    }
}

TEST(BlurDecay, IsTheBackwardInPlacePassOnAnyImage) {
    for (uint32_t seed : {21u, 22u}) {
        Frame fast = noiseFrame(seed, 0, seed == 21 ? 255 : 16);   // bright, and near the floor
        Frame literal = fast;
        for (int pass = 0; pass < 3; ++pass) {
            blurDecay(fast.data());
            blurDecayLiterally(literal);
            ASSERT_EQ(fast, literal) << "seed " << seed << ", pass " << pass;
        }
    }
}

// Flat images are the hard case for a chain cut into runs: where a row's three other
// neighbours sum to 3k + 12, both k - 1 and k repeat themselves, so a run started from a
// wrong guess never forgets it. Stripes and single bright columns put such rows and the
// runs' borders in many places.
TEST(BlurDecay, FlatAndStripedImagesGiveTheBackwardPass) {
    std::vector<Frame> images;
    for (int value : {1, 5, 6, 7, 9, 40, 41, 42, 128, 200, 255}) images.push_back(Frame(frameBytes, static_cast<uint8_t>(value)));
    for (int period : {3, 40, 41}) {
        Frame stripes(frameBytes);
        for (int i = 0; i < frameBytes; ++i) stripes[i] = static_cast<uint8_t>((i / period) % 2 ? 9 : 201);
        images.push_back(stripes);
    }
    for (int column : {0, 39, 40, 279, 280, 319}) {
        Frame lit(frameBytes, 6);
        for (int y = 0; y < screenHeight; ++y) at(lit, column, y) = 255;
        images.push_back(lit);
    }
    for (size_t n = 0; n < images.size(); ++n) {
        Frame fast = images[n], literal = images[n];
        for (int pass = 0; pass < 4; ++pass) {
            blurDecay(fast.data());
            blurDecayLiterally(literal);
            ASSERT_EQ(fast, literal) << "image " << n << ", pass " << pass;
        }
    }
}

// zoomFeedback stepped sample by sample as written down.
void zoomLiterally(float scale, const Frame& source, Frame& destination, int keyColour) {
    const uint32_t dc = static_cast<uint32_t>(truncToInt32(std::cos(-0.0) * 65536.0 * scale));
    const uint32_t u0 = 160u * 65536u - 160u * dc, v0 = 100u * 65536u - 100u * dc;
    for (int y = 0; y < screenHeight; ++y) {
        uint32_t u = u0;
        const int32_t sv = static_cast<int32_t>(v0 + static_cast<uint32_t>(y) * dc) >> 16;
        for (int x = 0; x < screenWidth; ++x, u += dc) {
            const int32_t su = static_cast<int32_t>(u) >> 16;
            if (su > 0 && su < screenWidth && sv > 0 && sv < screenHeight && source[sv * screenWidth + su] != keyColour) {
                destination[y * screenWidth + x] = source[sv * screenWidth + su];
            }
        }
    }
}

TEST(ZoomFeedback, UnturnedMatchesTheSampleBySampleSteppingForAnyScaleAndKey) {
    const Frame source = noiseFrame(23, 0, 3);   // plenty of each value, so keys bite
    struct Case { float scale; int key; };
    // The show's scales; 0.8, where some blocks of sixteen columns need more source loads
    // than a block takes and go byte by byte; a shrinking one; a mirrored one; one whose
    // stepping wraps, so that its valid columns fall apart (32, 160 and 288); one that
    // samples a single column.
    const Case cases[] = {{0.92f, -1}, {0.85f, 0}, {0.97f, 3}, {0.8f, -1}, {0.8f, 1}, {1.3f, 2},
                          {-0.9f, -1}, {512.0f, -1}, {0.0f, 1}};
    for (const Case& c : cases) {
        Frame fast = noiseFrame(24), literal = fast;
        zoomFeedback(c.scale, 0.0f, source.data(), fast.data(), c.key);
        zoomLiterally(c.scale, source, literal, c.key);
        EXPECT_EQ(fast, literal) << "scale " << c.scale << ", key " << c.key;
    }
}

}  // namespace
