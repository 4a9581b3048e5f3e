// The tunnel flight, stepped: the flash, the black-out and stage change, the fade out, the
// overlays, the flight speed and the turn of each stage.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <bit>
#include <vector>

#include "data/data.h"
#include "engine/engine.h"

namespace {

TEST(TunnelFlight, CuesFlashBlackOutFadeOutAndShowOverlays) {
    SequenceSteps s = stepsFor(tunnelFlight, 16);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank4)) << "its own palette";
    EXPECT_TRUE(fadedInBy(1));
    for (int tick = 0; tick < 63; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());

    raiseFlag(1);
    s.update();
    for (int entry = 0; entry < 256; ++entry)
        ASSERT_EQ(shown(entry, 1), std::min(63, target(entry, 1) + 20));
    for (int tick = 0; tick < 20; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());

    raiseFlag(2);
    s.update();
    EXPECT_EQ(s.value("stage"), 1);
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(shown(entry, 0), 0) << "64 below every target";
    s.update();
    EXPECT_TRUE(fadedInBy(1)) << "and fades in again from black";

    raiseFlag(4);
    s.update();
    raiseFlag(4);
    s.update();
    EXPECT_EQ(s.value("overlay"), 2);

    raiseFlag(3);
    s.update();
    EXPECT_EQ(target(100, 0), 0);
    EXPECT_FALSE(anyFlagRaised());
}

TEST(TunnelFlight, FliesFourUnitsPerTickAndTurnsOnlyAtOddStages) {
    SequenceSteps s = stepsFor(tunnelFlight, 16);
    s.setUp();
    for (int tick = 0; tick < 10; ++tick) s.update();
    EXPECT_EQ(s.value("originZ"), 40);
    // The render moves an odd stage up to 9 on to the next even one, turning the view; two
    // cues before one render land on an even stage, whose turn is skipped.
    struct Case { int cues; int after; };
    const Case cases[] = {{1, 2}, {1, 4}, {2, 6}, {1, 8}, {1, 10}, {1, 11}, {1, 12}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.cues; ++i) {
            raiseFlag(2);
            s.update();
        }
        s.render();
        EXPECT_EQ(s.value("stage"), c.after) << c.cues << " cue(s) before the render";
    }
}

// The view's turn is `want`, bit for bit, in its upper 3 x 3.
::testing::AssertionResult turnIs(SequenceSteps& s, const Matrix4& want) {
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column) {
            const std::string name = "turn" + std::to_string(row) + std::to_string(column);
            const float entry = std::bit_cast<float>(int32_t(s.value(name)));
            if (entry != want.m[row * 4 + column])
                return ::testing::AssertionFailure()
                       << name << " is " << entry << ", not " << want.m[row * 4 + column];
        }
    return ::testing::AssertionSuccess();
}

TEST(TunnelFlight, StartsWithItsTurnAndEachStageCueTurnsOnTopOfTheLast) {
    Matrix4 want;
    matIdentity(want);
    matRotateByAngles(want, {-0.05, 0.01, 0.0});
    SequenceSteps s = stepsFor(tunnelFlight, 16);
    s.setUp();
    EXPECT_TRUE(turnIs(s, want)) << "at the start";
    s.update();
    s.render();
    EXPECT_TRUE(turnIs(s, want)) << "kept without a cue";
    // Radians about x, y and z set by the cue that reaches stage 1, 3, 5, 7 and 9; the
    // matrix is not reset in between.
    const RotationAngles stageTurns[] = {
        {0.02, 0.0, -0.04}, {0.0, 0.01, -0.04}, {-0.02, -0.04, 0.0}, {0.01, 0.01, 0.01}, {-0.02, 0.0, 0.0},
    };
    for (const RotationAngles& turn : stageTurns) {
        raiseFlag(2);
        s.update();
        s.render();
        matRotateByAngles(want, turn);
        EXPECT_TRUE(turnIs(s, want)) << "stage " << s.value("stage") - 1;
    }
    raiseFlag(2);
    s.update();
    s.render();
    EXPECT_TRUE(turnIs(s, want)) << "stage 11 keeps the last turn";
}

TEST(TunnelFlight, EachOverlayCueShowsItsPictureInItsPlace) {
    struct Case {
        int cues, offset, width, height, x, y;   // width 0: no overlay
    };
    const Case cases[] = {
        {1, 0, 227, 31, 10, 10},    {2, 7037, 198, 29, 10, 10},  {3, 12779, 160, 31, 10, 10},
        {4, 17739, 195, 30, 10, 10}, {5, 23589, 247, 43, 36, 78}, {6, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        // The same first frame twice, without the cues and with them.
        std::vector<uint8_t> want(frameBytes);
        for (bool cued : {false, true}) {
            SequenceSteps s = stepsFor(tunnelFlight, 16);
            s.setUp();
            for (int cue = 0; cue < c.cues; ++cue) {
                if (cued) raiseFlag(4);
                s.update();
            }
            s.render();
            if (!cued) std::copy(displayMemory, displayMemory + frameBytes, want.begin());
        }
        if (c.width) blitTransparent(c.x, c.y, c.width, c.height, tunnelOverlays + c.offset, want.data());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), displayMemory)) << "after " << c.cues << " overlay cues";
    }
}

}  // namespace
