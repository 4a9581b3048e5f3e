// The plane flight, stepped: the flight speed, the eye on its rose, the symmetry of the
// planes about the eye's axis, and the fade out that keeps its flag.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include "data/data.h"
#include "engine/engine.h"
#include "kernels/kernels.h"

namespace {

// The pixel at a grid point (8i, 8j): a block's top-left corner, drawn from that point's
// own texture coordinates and shade, with nothing interpolated.
uint8_t shownAtGridPoint(int i, int j) { return displayMemory[(8 * j) * 320 + 8 * i]; }

bool mirroredLeftToRight() {
    for (int j = 0; j < 25; ++j)
        for (int i = 1; i < 40; ++i)
            if (shownAtGridPoint(i, j) != shownAtGridPoint(40 - i, j)) return false;
    return true;
}

bool mirroredTopToBottom() {
    for (int j = 1; j < 25; ++j)
        for (int i = 0; i < 40; ++i)
            if (shownAtGridPoint(i, j) != shownAtGridPoint(i, 25 - j)) return false;
    return true;
}

TEST(PlaneFlight, FliesFiveUnitsPerTickWithTheEyeOnANinePetalledRose) {
    SequenceSteps s = stepsFor(planeFlight, 32);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank5)) << "its own palette";
    EXPECT_TRUE(fadedInBy(1));
    s.update();
    s.render();
    // a = 0.005: r = 200 cos 0.045 = 199.8, truncated on each axis.
    EXPECT_EQ(s.value("originX"), 199);
    EXPECT_EQ(s.value("originY"), 0);
    EXPECT_EQ(s.value("originZ"), 5);
    // Off the axis sideways: the floor and the ceiling still mirror each other, the left
    // and the right walls of the view do not.
    EXPECT_TRUE(mirroredTopToBottom());
    EXPECT_FALSE(mirroredLeftToRight());

    // a = 0.175, just past pi/18 where cos 9a = 0: the eye is back on the axis, and the
    // planes, mirrored about x = 0, look the same to the left and to the right.
    for (int tick = 1; tick < 35; ++tick) s.update();
    s.render();
    EXPECT_EQ(s.value("originX"), 0);
    EXPECT_EQ(s.value("originY"), 0);
    EXPECT_EQ(s.value("originZ"), 175);
    EXPECT_TRUE(mirroredLeftToRight());
    EXPECT_TRUE(mirroredTopToBottom());

    // A whole turn of the rose: the eye stays within 200 of the axis, never at a plane.
    int64_t widest = 0, highest = 0;
    for (int tick = 0; tick < 1257; ++tick) {
        s.update();
        s.render();
        widest = std::max(widest, std::abs(s.value("originX")));
        highest = std::max(highest, std::abs(s.value("originY")));
    }
    EXPECT_LE(widest, 200);
    EXPECT_GE(widest, 195);
    EXPECT_LE(highest, 200);
    EXPECT_GE(highest, 150);
}

// The frame is the planes traced from the eye on the rose, along a view that never turns:
// grid point (i, j) looks along ((8i - 160) / 120, (8j - 100) / 120, 1).
TEST(PlaneFlight, TheViewLooksStraightAheadThroughAGridOfOneHundredAndTwentyPixelsAUnit) {
    SequenceSteps s = stepsFor(planeFlight, 32);
    s.setUp();
    for (int tick = 0; tick < 3; ++tick) s.update();
    s.render();
    const std::vector<uint8_t> shownFrame(displayMemory, displayMemory + frameBytes);
    const Vec3 eye{float(s.value("originX")), float(s.value("originY")), float(s.value("originZ"))};
    ASSERT_NE(eye.x, 0.0f);
    for (int j = 0; j < 26; ++j)
        for (int i = 0; i < 41; ++i)
            tracePlanesPoint(8 * i, 8 * j, eye,
                             Vec3{float((8 * i - 160) / 120.0), float((8 * j - 100) / 120.0), 1.0f});
    std::vector<uint8_t> want(frameBytes);
    drawRayGrid(shadeTable6, texture6, want.data());
    EXPECT_EQ(want, shownFrame);
}

TEST(PlaneFlight, FlagThreeStaysUpAndFadesToBlackForGood) {
    SequenceSteps s = stepsFor(planeFlight, 35);
    s.setUp();
    for (int tick = 0; tick < 63; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());
    EXPECT_TRUE(fadesOutForGoodOnFlagThree(s, paletteBank5));
}

}  // namespace
