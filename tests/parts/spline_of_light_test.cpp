// The spline of light, stepped: the white start, the three cues, the accumulators, the
// change at position 26 and the curve's sampling in either precision.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <vector>

#include "data/data.h"
#include "kernels/kernels.h"
#include "toolkit/toolkit.h"

namespace {

TEST(SplineOfLight, StartsWhiteAndFadesDownToThePicture) {
    SequenceSteps s = stepsFor(splineOfLight, 24);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank1 + 768)) << "its own palette";
    for (int entry = 0; entry < 256; ++entry)
        ASSERT_EQ(shown(entry, 2), std::max(target(entry, 2), 62)) << "white, one step down";
    for (int tick = 0; tick < 62; ++tick) s.update();
    EXPECT_TRUE(shownEqualsTarget());
    EXPECT_EQ(s.value("firstControlPoint"), 16838 % 300 - 150) << "the first draw of the generator";
}

TEST(SplineOfLight, CuesFlashInvertAndFadeOut) {
    SequenceSteps s = stepsFor(splineOfLight, 24);
    s.setUp();
    for (int tick = 0; tick < 62; ++tick) s.update();
    raiseFlag(1);
    s.update();
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(shown(entry, 0), std::min(63, target(entry, 0) + 15));
    for (int tick = 0; tick < 15; ++tick) s.update();
    raiseFlag(2);
    s.update();
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(shown(entry, 1), 63 - target(entry, 1));
    raiseFlag(3);
    s.update();
    EXPECT_EQ(target(200, 0), 0);
    EXPECT_FALSE(anyFlagRaised());
}

TEST(SplineOfLight, AccumulatorsStepEveryTick) {
    SequenceSteps s = stepsFor(splineOfLight, 24);
    s.setUp();
    for (int tick = 0; tick < 3; ++tick) s.update();
    EXPECT_EQ(s.value("angleA"), 3 * 0x8000);
    EXPECT_EQ(s.value("angleC"), 3 * 0x3FE6);
    EXPECT_EQ(s.value("plasmaWobble"), 3 * 0xC096);
}

TEST(SplineOfLight, AtPositionTwentySixTheEyeComesCloserAndTheCurveGrowsDenser) {
    SequenceSteps s = stepsFor(splineOfLight, 25);
    s.setUp();
    s.update();
    EXPECT_EQ(s.value("eyeDistance"), 300);
    EXPECT_EQ(s.value("samplesPerSegment"), 20);
    songPosition = 26;
    for (int tick = 0; tick < 40; ++tick) s.update();
    EXPECT_EQ(s.value("eyeDistance"), 200);
    EXPECT_EQ(s.value("samplesPerSegment"), 50) << "stops at 50";
    songPosition = 27;
    s.update();
    EXPECT_EQ(s.value("samplesPerSegment"), 50);
}

// t is summed step by step: in extended precision the sum of fifty fiftieths stays just
// below 1 and the segment gets a 51st sample; in double it does not. The show runs in
// double until the landscape has first been drawn, so with the landscape off (-mjusica)
// the curve has 50 samples a segment.
TEST(SplineOfLight, SamplesPerSegmentFollowThePrecisionTheLandscapeLeft) {
    struct Case { bool extended; int perSegment; int samples; };
    const Case cases[] = {{true, 20, 46 * 20}, {true, 50, 46 * 51}, {false, 20, 46 * 20}, {false, 50, 46 * 50}};
    for (const Case& c : cases) {
        SequenceSteps s = stepsFor(splineOfLight, c.perSegment == 20 ? 24 : 26);
        s.setUp();
        for (int tick = 0; tick < 40; ++tick) s.update();
        songPosition = 27;   // the curve and the plasma both show
        extendedPrecision = c.extended;
        s.render();
        EXPECT_EQ(s.value("samplesPerSegment"), c.perSegment);
        EXPECT_EQ(s.value("sampleCount"), c.samples) << (c.extended ? "extended" : "double");
    }
}

// At position 26 the frame is the plasma alone, streamed by a zoom of 0.92 with two blur
// passes, and shown through the picture's table (row: picture, column: light).
TEST(SplineOfLight, ThePlasmaAloneAtTwentySixStreamsByPointNineTwoWithTwoBlurs) {
    SequenceSteps s = stepsFor(splineOfLight, 26);
    s.setUp();
    for (int tick = 0; tick < 8; ++tick) s.update();
    s.render();
    // Eight ticks: phase and both offsets 8 x 0x8000, wobble 8 x 0xC096, in whole units.
    std::vector<uint8_t> light(frameBytes, 0), want(frameBytes);
    addPlasma(light.data(), 4, 6, 4, 4);
    zoomFeedback(0.92f, 0.0f, light.data(), want.data(), -1);
    blurDecay(want.data());
    blurDecay(want.data());
    EXPECT_TRUE(std::equal(want.begin(), want.end(), backBuffer)) << "the light that seeds the next frame";
    for (int i = 0; i < frameBytes; ++i)
        ASSERT_EQ(displayMemory[i], table4[picture4[i] * 256 + want[size_t(i)]]) << "pixel " << i;
}

}  // namespace
