// The loop of light blobs, stepped: its random shape, the one cue it hears, the eye that
// recedes after position 37, and the frames that start to trail from position 38.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <vector>

#include "data/data.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int64_t turnStep = 20578;

TEST(BlobLoop, DrawsFortyEightCoordinatesFadesInAndHearsOnlyFlagThree) {
    SequenceSteps s = stepsFor(blobLoop, 36);
    raiseFlag(1);
    raiseFlag(2);
    raiseFlag(3);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank6 + 768)) << "its own palette";
    EXPECT_FALSE(anyFlagRaised()) << "all three lowered at the start";
    EXPECT_TRUE(fadedInBy(1));
    EXPECT_EQ(s.value("firstPointX"), 16838 % 300 - 150) << "x of the first point is the first draw";
    const uint32_t afterSetUp = randomState;
    randomState = 1;
    for (int draw = 0; draw < 47; ++draw) nextRandom();
    EXPECT_EQ(s.value("lastPointZ"), nextRandom() % 300 - 150) << "z of the last point is the 48th";
    EXPECT_EQ(randomState, afterSetUp) << "and no more are drawn";

    for (int tick = 2; tick <= 63; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());
    raiseFlag(1);
    raiseFlag(2);
    s.update();
    EXPECT_TRUE(shownEqualsTarget()) << "flags 1 and 2 change nothing";
    EXPECT_EQ(syncFlag1.load(), 1);
    EXPECT_EQ(syncFlag2.load(), 1);
    raiseFlag(3);
    s.update();
    EXPECT_EQ(syncFlag3.load(), 0);
    EXPECT_EQ(target(255, 0), 0) << "fading out";
}

TEST(BlobLoop, TheEyeRecedesOneUnitATickOnlyAfterPositionThirtySeven) {
    SequenceSteps s = stepsFor(blobLoop, 37);
    s.setUp();
    for (int tick = 0; tick < 3; ++tick) s.update();
    EXPECT_EQ(s.value("eyeDistance"), 100);
    songPosition = 38;
    for (int tick = 0; tick < 5; ++tick) s.update();
    EXPECT_EQ(s.value("eyeDistance"), 105);
    EXPECT_EQ(s.value("angleA"), 8 * turnStep);
    EXPECT_EQ(s.value("angleC"), 8 * turnStep);
}

TEST(BlobLoop, EachFrameIsDrawnAfreshUntilThePollReportsPositionThirtyEight) {
    SequenceSteps s = stepsFor(blobLoop, 37);
    s.setUp();
    playPass(s, 37);
    EXPECT_FALSE(allZero(displayMemory)) << "the blobs in front of the eye are shown";
    EXPECT_TRUE(allZero(secondBuffer));
    EXPECT_TRUE(allZero(backBuffer)) << "the poll reported 37: cleared for a fresh frame";

    playPass(s, 38);
    ASSERT_FALSE(allZero(backBuffer));
    EXPECT_TRUE(std::equal(backBuffer, backBuffer + frameBytes, displayMemory))
        << "the last fresh frame stays for the first trailing pass to build on";

    playPass(s, 38);
    EXPECT_TRUE(std::equal(backBuffer, backBuffer + frameBytes, displayMemory)) << "the shown frame stays";
    EXPECT_TRUE(allZero(secondBuffer));
}

// The same pass rendered at 37 and at 38 (the eye moves only in the update): the blobs of
// the fresh frame add up to the ceiling 255 where they overlap, and the trailing frame is
// that frame streamed once, zoom 0.85 and one blur pass.
TEST(BlobLoop, OverlappingBlobsSaturateAndTheFirstTrailStreamsThemOutByAZoomOfPointEightFive) {
    std::vector<uint8_t> fresh(frameBytes);
    for (int32_t position : {37, 38}) {
        SequenceSteps s = stepsFor(blobLoop, 37);
        s.setUp();
        s.update();
        songPosition = position;
        s.render();
        if (position == 37) std::copy(displayMemory, displayMemory + frameBytes, fresh.begin());
    }
    EXPECT_EQ(*std::max_element(fresh.begin(), fresh.end()), 255);
    std::vector<uint8_t> scratch(frameBytes);
    streamTrails(fresh.data(), scratch.data(), 0.85f, 1);
    EXPECT_TRUE(std::equal(fresh.begin(), fresh.end(), displayMemory));
}

}  // namespace
