// The final tunnel, stepped: the three cues, the unused fourth flag, the roll of the view
// once per rendered frame, the picture laid over every pixel it inks, and the end of the
// show at position 99 past row 32 only.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <cmath>

#include "data/data.h"

namespace {

TEST(FinalTunnel, CuesFlashBlackOutAndFadeOutAndTheFourthIsLeftUp) {
    SequenceSteps s = stepsFor(finalTunnel, 93);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank8)) << "its own palette";
    EXPECT_TRUE(fadedInBy(1));
    // Colour components stop at 63 and the fade climbs one step a tick, so 63 more ticks bring
    // even the brightest entry up to its target.
    for (int tick = 0; tick < 63; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());

    raiseFlag(1);
    s.update();
    // The flash adds 20 and clamps at 63: a target of 30 shows 50, one of 50 shows 63. It decays
    // by one a tick, hence the 20 ticks below.
    for (int entry = 0; entry < 256; ++entry)
        ASSERT_EQ(shown(entry, 2), std::min(63, target(entry, 2) + 20));
    for (int tick = 0; tick < 20; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());

    raiseFlag(2);
    s.update();
    EXPECT_TRUE(fadedInBy(0)) << "64 below every target: black";
    s.update();
    EXPECT_TRUE(fadedInBy(1)) << "and fading in again";

    raiseFlag(4);
    s.update();
    EXPECT_EQ(syncFlag4.load(), 1) << "nothing here reacts to flag 4";

    raiseFlag(3);
    s.update();
    EXPECT_EQ(syncFlag3.load(), 0);
    EXPECT_EQ(target(200, 0), 0);
}

TEST(FinalTunnel, RollsByEightHundredthsOfARadianPerRenderedFrameWhileFlying) {
    SequenceSteps s = stepsFor(finalTunnel, 93);
    s.setUp();
    const int64_t start = s.value("cornerAngleMicro");
    // The corner starts at (-160, -100), an angle of about -2.582993 radians, compared in whole
    // millionths.
    EXPECT_EQ(start, std::llround(std::atan2(-100.0, -160.0) * 1e6));
    for (int tick = 0; tick < 5; ++tick) s.update();
    EXPECT_EQ(s.value("originZ"), 20);
    EXPECT_EQ(s.value("cornerAngleMicro"), start) << "the roll is per frame, not per tick";
    for (int frame = 1; frame <= 3; ++frame) {
        s.render();
        // Three frames turn the corner by 240000 millionths, to about -2.343 radians. That stays
        // clear of the wrap at pi, so plain subtraction gives the roll; 50 millionths absorb float
        // rounding.
        EXPECT_NEAR(double(s.value("cornerAngleMicro") - start), frame * 80000.0, 50.0) << frame;
        EXPECT_EQ(s.value("cornerZ"), 256) << "a pure roll about the flight";
    }
}

TEST(FinalTunnel, ThePictureCoversEveryPixelItInks) {
    SequenceSteps s = stepsFor(finalTunnel, 93);
    // Inking the first and last pixels makes the loop below check both ends of the picture. The
    // array is shared, so the old values go back at the end.
    const uint8_t first = picture18[0], last = picture18[63999];
    picture18[0] = 201;
    picture18[63999] = 202;
    s.setUp();
    s.update();
    s.render();
    int tunnelShown = 0;
    for (int p = 0; p < 64000; ++p) {
        if (picture18[p] == 0) {
            // Only nonzero pixels count, because the tunnel may itself draw colour 0.
            tunnelShown += displayMemory[p] != 0;
            continue;
        }
        ASSERT_EQ(displayMemory[p], picture18[p]) << p;
    }
    EXPECT_GT(tunnelShown, 20000) << "colour 0 lets the tunnel through";
    EXPECT_EQ(std::count(backBuffer, backBuffer + 64000, 0), 64000) << "cleared after the present";
    picture18[0] = first;
    picture18[63999] = last;
}

TEST(FinalTunnel, TheShowEndsAtPositionNinetyNinePastRowThirtyTwoOnly) {
    struct Case { int32_t position, row; bool ends; };
    // Both conditions must hold: 99:32 misses by one row, while 98:40 has the row but not the
    // position.
    const Case cases[] = {
        {99, 32, false}, {99, 33, true}, {99, 63, true}, {98, 40, false}, {0, 40, false}, {93, 0, false},
    };
    for (const Case& c : cases) {
        songPosition = c.position;
        songRow = c.row;
        EXPECT_EQ(sequenceEnded(finalTunnel.end), c.ends) << c.position << ":" << c.row;
    }
}

}  // namespace
