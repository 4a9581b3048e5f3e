// The spline loop, stepped: its first shape kept without a beat, the glide of the points
// to new goals one unit a tick, and the frames shown through the table that trail from
// position 73.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <vector>

#include "data/data.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int64_t turnStep = 20578;

TEST(SplineLoop, KeepsItsFirstShapeWithoutABeat) {
    SequenceSteps s = stepsFor(splineLoop, 69);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank3)) << "its own palette";
    EXPECT_TRUE(fadedInBy(1));
    EXPECT_EQ(s.value("firstPointX"), 16838 % 300 - 150);
    EXPECT_EQ(s.value("firstTargetX"), 16838 % 300 - 150);
    for (int tick = 0; tick < 100; ++tick) s.update();
    EXPECT_EQ(s.value("largestGlide"), 0);
    EXPECT_EQ(s.value("firstPointX"), 16838 % 300 - 150);
    EXPECT_EQ(s.value("lightPosition"), 100 * turnStep);
    EXPECT_EQ(s.value("angleB"), 100 * turnStep);
}

TEST(SplineLoop, ABeatSendsThePointsGlidingOneUnitATickAndANewBeatRedirectsThem) {
    SequenceSteps s = stepsFor(splineLoop, 69);
    s.setUp();
    const uint32_t afterShape = randomState;
    raiseFlag(1);
    s.update();
    EXPECT_EQ(syncFlag1.load(), 0);
    randomState = afterShape;
    EXPECT_EQ(s.value("firstTargetX"), nextRandom() % 300 - 150) << "the next draws are the new goals";
    int64_t gap = s.value("largestGlide");
    ASSERT_GT(gap, 1);
    for (int64_t left = gap - 1; left >= 0; --left) {
        s.update();
        ASSERT_EQ(s.value("largestGlide"), left) << "one unit a tick until every point has arrived";
    }
    s.update();
    EXPECT_EQ(s.value("largestGlide"), 0);

    raiseFlag(1);
    s.update();
    for (int tick = 0; tick < 5; ++tick) s.update();
    const int64_t from = s.value("firstPointX");
    const int64_t oldGoal = s.value("firstTargetX");
    raiseFlag(1);
    s.update();
    const int64_t newGoal = s.value("firstTargetX");
    ASSERT_NE(newGoal, oldGoal);
    EXPECT_EQ(s.value("firstPointX"), from + (newGoal > from ? 1 : newGoal < from ? -1 : 0))
        << "heads for the new goal from where it was";
}

TEST(SplineLoop, TheGlowIsShownThroughTheTableAndTrailsOnceThePollReportsSeventyThree) {
    SequenceSteps s = stepsFor(splineLoop, 72);
    s.setUp();
    playPass(s, 72);
    EXPECT_TRUE(allZero(secondBuffer));
    EXPECT_TRUE(allZero(backBuffer)) << "the poll reported 72: cleared for a fresh frame";

    playPass(s, 73);
    ASSERT_FALSE(allZero(backBuffer)) << "the last fresh glow stays for the first trailing pass";
    playPass(s, 73);
    ASSERT_FALSE(allZero(backBuffer)) << "the glow stays for the next frame";
    for (int i = 0; i < frameBytes; ++i)
        ASSERT_EQ(displayMemory[i], table14[picture14[i] * 256 + backBuffer[i]]) << "row: picture, column: glow";
}

// The first frame, drawn on its own: the loop of the first sixteen draws, unturned (the
// angles are still below one step of the table), 300 before the eye, a 5 x 5 dot on every
// sample in front of it up to 127, and the 62 x 62 light centred on sample 0 up to 255.
// Rendered at 73 instead, the same glow is streamed once, zoom 0.95 and one blur pass.
TEST(SplineLoop, TheFirstFrameIsTheLoopOfDotsWithTheLightOnItsFirstSampleAndTrailsByPointNineFive) {
    randomState = 1;
    ControlPoint points[loopControlPoints];
    for (ControlPoint& p : points) p = randomControlPoint();
    std::vector<uint8_t> want(frameBytes, 0);
    for (int32_t position : {72, 73}) {
        SequenceSteps s = stepsFor(splineLoop, 72);
        s.setUp();
        if (position == 72) {   // the set-up has built the rotation tables
            std::vector<PointRecord> samples(loopSamples), projected(loopSamples);
            projectClosedSpline(points, samples.data(), projected.data(), 0, 0, 0, 300);
            blitPointsInFront(projected.data(), loopSamples, 5, 5, dotSprite, want.data(), 127);
            blitAdditive(projected[0].x - 32, projected[0].y - 32, 62, 62, blobSprite, want.data(), 255);
        }
        s.update();
        songPosition = position;
        s.render();
        if (position == 73) {
            std::vector<uint8_t> scratch(frameBytes);
            streamTrails(want.data(), scratch.data(), 0.95f, 1);
        }
        EXPECT_TRUE(std::equal(want.begin(), want.end(), backBuffer)) << "at position " << position;
    }
}

}  // namespace
