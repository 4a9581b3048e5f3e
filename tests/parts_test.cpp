// The sequences' own pieces: the title zoom, the picture layer, the tunnel stages and the
// spline sampling.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/engine.h"
#include "parts/parts.h"
#include "toolkit/toolkit.h"

namespace {

struct LineSize { int width, height; };
// The eight title lines, in show order.
const LineSize titleSizes[] = {{101, 25}, {111, 21}, {69, 25}, {74, 21}, {115, 25}, {103, 24}, {81, 21}, {91, 20}};

// The narrowest line sets the tick count: copy 0 starts 240 wide and loses one pixel a tick, so it
// needs 171 ticks to reach 69. Running 400 goes well past that, so a copy that failed to stop
// would end up below its line's size.
TEST(OpeningTitles, ZoomCopiesStopExactlyAtEachLinesSize) {
    for (const LineSize& line : titleSizes) {
        TitleZoom zoom = startingTitleZoom();
        for (int tick = 0; tick < 400; ++tick) shrinkTitleZoom(zoom, line.width, line.height);
        for (int i = 0; i < titleZoomCopies; ++i) {
            EXPECT_EQ(zoom.width[i], line.width) << line.width << "x" << line.height << " copy " << i;
            // Widths are whole pixels, but heights are 16.16 fixed point, hence the shift.
            EXPECT_EQ(zoom.height[i], line.height << 16) << line.width << "x" << line.height << " copy " << i;
        }
    }
}

TEST(OpeningTitles, ZoomCopiesShrinkAPixelAndAQuarterPerTick) {
    TitleZoom zoom = startingTitleZoom();
    EXPECT_EQ(zoom.width[0], 240);
    EXPECT_EQ(zoom.height[3], 40 << 16);
    shrinkTitleZoom(zoom, 101, 25);
    EXPECT_EQ(zoom.width[0], 239);
    EXPECT_EQ(zoom.width[3], 119);
    // 0x4000 is a quarter of 1 << 16, the quarter pixel that a height loses per tick.
    EXPECT_EQ(zoom.height[0], (56 << 16) - 0x4000);
    // The widest copy reaches the line after 139 ticks; its height after 124 ticks.
    for (int tick = 1; tick < 124; ++tick) shrinkTitleZoom(zoom, 101, 25);
    // From 56 down to 25 is 31 pixels, or 124 quarter steps: the single tick above plus the 123 of
    // the loop. The width is then 116, still on its way to 101.
    EXPECT_EQ(zoom.height[0], 25 << 16);
    EXPECT_EQ(zoom.width[0], 240 - 124);
}

TEST(OpeningTitles, LayerStepsOneValueTowardThePicture) {
    std::vector<uint8_t> layer(64000, 0);
    std::vector<uint8_t> picture(64000, 0);
    layer[0] = 0;   picture[0] = 3;     // climbs
    // Read as a signed byte, 200 would be -56, below 10, and the layer would climb instead.
    layer[1] = 200; picture[1] = 10;    // sinks
    layer[2] = 7;   picture[2] = 7;     // stays
    layer[3] = 255; picture[3] = 254;   // compared unsigned
    stepToward(layer.data(), picture.data());
    EXPECT_EQ(layer[0], 1);
    EXPECT_EQ(layer[1], 199);
    EXPECT_EQ(layer[2], 7);
    EXPECT_EQ(layer[3], 254);
    // Two bytes differ by at most 255, so this many passes bring any layer to its picture; pixels
    // that arrive early must hold still.
    for (int pass = 0; pass < 255; ++pass) stepToward(layer.data(), picture.data());
    EXPECT_EQ(0, std::memcmp(layer.data(), picture.data(), layer.size()));
}

TEST(OpeningTitles, SpriteFadeLowersOnlyInk) {
    uint8_t sprite[] = {0, 1, 2, 255, 0};
    fadeSpriteBytes(sprite, 4);
    const uint8_t expected[] = {0, 0, 1, 254, 0};
    EXPECT_EQ(0, std::memcmp(sprite, expected, sizeof sprite));
}

// Compares bytes with no tolerance, which suits matrices that are copies or results of the same
// calculation.
bool sameMatrix(const Matrix4& a, const Matrix4& b) { return std::memcmp(a.m, b.m, sizeof a.m) == 0; }

TEST(TunnelFlight, OnlyOddStagesUpToNineTurnTheView) {
    Matrix4 start;
    matIdentity(start);
    struct Case { int stage; int after; bool turns; };
    // Stage 9 is the last to turn the view; 11 is odd too but lies past the limit, so it comes
    // back unchanged.
    const Case cases[] = {{0, 0, false}, {1, 2, true}, {2, 2, false}, {3, 4, true}, {9, 10, true},
                          {10, 10, false}, {11, 11, false}};
    for (const Case& c : cases) {
        Matrix4 rotation = start;
        EXPECT_EQ(advanceTunnelStage(c.stage, rotation), c.after) << c.stage;
        EXPECT_EQ(!sameMatrix(rotation, start), c.turns) << c.stage;
    }
}

TEST(TunnelFlight, TwoCuesInOnePassSkipTheEvenStage) {
    // Stage 0 -> two cues -> 2: the pass sees an even stage and keeps the old rotation;
    // the next cue makes it 3, whose rotation is the one set.
    Matrix4 rotation;
    matIdentity(rotation);
    const Matrix4 before = rotation;
    int stage = advanceTunnelStage(2, rotation);
    EXPECT_EQ(stage, 2);
    EXPECT_TRUE(sameMatrix(rotation, before));
    stage = advanceTunnelStage(stage + 1, rotation);
    EXPECT_EQ(stage, 4);
    // The reference goes straight to stage 3 from the identity, so equality shows that the skipped
    // stage 1 left no trace.
    Matrix4 third;
    matIdentity(third);
    advanceTunnelStage(3, third);
    EXPECT_TRUE(sameMatrix(rotation, third));
}

std::vector<int32_t> controlPointsOf(int32_t seed) {
    std::vector<int32_t> points(150);
    uint32_t state = uint32_t(seed);
    for (int32_t& p : points) {
        state = state * 1103515245u + 12345u;
        // The shift and mask give 0 to 32767, the remainder 0 to 299, so points run from -150 to
        // 149, the bounds the samples are checked against below.
        p = int32_t((state >> 16) & 0x7FFF) % 300 - 150;
    }
    return points;
}

TEST(SplineOfLight, SegmentsYieldTwentyOrFiftyOneSamples) {
    const std::vector<int32_t> control = controlPointsOf(1);
    std::vector<PointRecord> samples(2500);
    EXPECT_EQ(sampleSpline(control.data(), 20, samples.data(), 2500), 46 * 20);
    EXPECT_EQ(sampleSpline(control.data(), 50, samples.data(), 2500), 46 * 51);
    // 100 falls inside the second segment (51 + 49), so the limit must be checked for each sample,
    // not only between segments.
    EXPECT_EQ(sampleSpline(control.data(), 50, samples.data(), 100), 100) << "stops at the capacity";
}

TEST(SplineOfLight, SamplesAreWeightedMeansOfTheControlPoints) {
    const std::vector<int32_t> control = controlPointsOf(7);
    std::vector<PointRecord> samples(2500);
    const int n = sampleSpline(control.data(), 50, samples.data(), 2500);
    for (int i = 0; i < n; ++i) {
        // Weights that are not negative and add up to 1 cannot leave the range of the points, and
        // truncating toward zero cannot either.
        for (int32_t c : {samples[size_t(i)].x, samples[size_t(i)].y, samples[size_t(i)].z}) {
            EXPECT_GE(c, -150);
            EXPECT_LE(c, 149);
        }
    }
    // The first sample of segment 1 is (P0 + 4 P1 + P2) / 6 of each axis, truncated.
    const double x = (control[0] + 4.0 * control[1] + control[2]) * 0.1666666666666666;
    // The factor is slightly under 1/6, so a sum of 6 truncates to 0, where dividing by 6 would
    // give 1.
    EXPECT_EQ(samples[0].x, int32_t(x));
    EXPECT_EQ(samples[0].u, 0);
}

}  // namespace
