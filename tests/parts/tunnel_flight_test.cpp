// The tunnel flight, stepped: the flash, the black-out and stage change, the fade out, the
// overlays, the flight speed and the turn of each stage.
#include "parts/sequence_fixture.h"

namespace {

TEST(TunnelFlight, CuesFlashBlackOutFadeOutAndShowOverlays) {
    SequenceSteps s = stepsFor(tunnelFlight, 16);
    s.setUp();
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

}  // namespace
