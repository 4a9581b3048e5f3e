// The swirl warp, stepped: the fade in and out, the seam left of the centre, and a grid
// point that falls on the wandering centre.
#include "parts/sequence_fixture.h"

namespace {

constexpr double texel = 65536.0;

TEST(SwirlWarp, ClearsItsFadeCueAtTheStartAndFadesOutOnTheNext) {
    SequenceSteps s = stepsFor(swirlWarp, 60);
    raiseFlag(3);
    s.setUp();
    EXPECT_FALSE(anyFlagRaised());
    EXPECT_TRUE(fadedInBy(1));
    for (int tick = 0; tick < 62; ++tick) s.update();
    EXPECT_TRUE(shownEqualsTarget());
    raiseFlag(3);
    for (int tick = 0; tick < 64; ++tick) s.update();   // the cue's own tick has faded first
    EXPECT_EQ(syncFlag3.load(), 1) << "left raised";
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component) ASSERT_EQ(shown(entry, component), 0);
}

// Left of the centre the centre row has θ = π and the row above it nearly −π: the rows
// between them run through some 510 texture rows, a seam.
TEST(SwirlWarp, TheCentreRowLeftOfTheCentreMeetsTheRowAboveAcrossASeam) {
    SequenceSteps s = stepsFor(swirlWarp, 60);
    s.setUp();
    s.render();
    EXPECT_NEAR(s.value("vCentreRowLeft") / texel, 326.0, 1e-3);
    EXPECT_NEAR(s.value("vRowAboveLeft") / texel, -183.4, 0.1);
}

// After 26 and 27 ticks the wandering centre lies within a pixel of grid point (3, 6),
// so its offsets truncate to 0 and the distance is 0: one texel, from cos 0, and no
// division anywhere. A tick later it has moved on.
TEST(SwirlWarp, AGridPointOnTheWanderingCentreGetsOneTexel) {
    SequenceSteps s = stepsFor(swirlWarp, 60);
    s.setUp();
    for (int tick = 1; tick <= 28; ++tick) {
        s.update();
        s.render();
        if (tick >= 25) {
            EXPECT_EQ(s.value("uColumn3Row6") == 65536, tick == 26 || tick == 27) << tick;
        }
    }
}

}  // namespace
