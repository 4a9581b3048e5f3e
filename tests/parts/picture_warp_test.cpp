// The picture warp, stepped: the set-up's fade and its retiring of colour 255, the
// ripple that opens over a hundred ticks and collapses on a cue, and the fade out that
// holds once cued.
#include "parts/sequence_fixture.h"

#include <algorithm>

#include "data/data.h"

namespace {

constexpr double texel = 65536.0;

TEST(PictureWarp, SetUpFadesUpOneStepClearsItsFlagsAndRetiresColour255) {
    SequenceSteps s = stepsFor(pictureWarp, 28);
    picture5[1234] = 255;
    raiseFlag(1);
    raiseFlag(3);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank4 + 768)) << "its own palette";
    EXPECT_TRUE(fadedInBy(1));
    EXPECT_FALSE(anyFlagRaised());
    EXPECT_EQ(picture5[1234], 254);
    EXPECT_EQ(std::count(picture5, picture5 + frameBytes, 255), 0) << "table row 255 is never selected";
}

TEST(PictureWarp, TheRippleOpensOverAHundredTicksAndEachCueCollapsesIt) {
    SequenceSteps s = stepsFor(pictureWarp, 28);
    s.setUp();
    s.render();
    // At the start scale the rows hardly move: thin streaks of a few texture rows.
    EXPECT_LE(s.value("widestV"), 2.1 * texel);
    // The texture crowds toward the centre: 5000 / 4 texels next to it, less the wobble.
    EXPECT_NEAR(s.value("uNextToCentre") / texel, 1250.0 - 60.0, 1e-3);

    s.update();
    EXPECT_EQ(s.value("ripplePercent"), 2);
    for (int tick = 2; tick <= 98; ++tick) s.update();
    EXPECT_EQ(s.value("ripplePercent"), 99);
    s.update();
    EXPECT_EQ(s.value("ripplePercent"), 100);
    // 99 ticks: the ring centre wanders 0.009 radians a tick, the wobble twists 0.05.
    EXPECT_EQ(s.value("phaseMillionths"), 891000);
    EXPECT_EQ(s.value("twistMillionths"), 4950000);
    for (int tick = 0; tick < 50; ++tick) s.update();
    EXPECT_EQ(s.value("ripplePercent"), 100) << "open, it stays open";
    s.render();
    EXPECT_GT(s.value("widestV"), 150 * texel) << "the rings at full scale";

    raiseFlag(1);
    s.update();
    EXPECT_EQ(syncFlag1.load(), 0);
    EXPECT_EQ(s.value("ripplePercent"), 11) << "back to 0.1, and the tick's step on top";
    for (int tick = 0; tick < 88; ++tick) s.update();
    EXPECT_EQ(s.value("ripplePercent"), 99);
    s.update();
    EXPECT_EQ(s.value("ripplePercent"), 100);
}

TEST(PictureWarp, FlagThreeFadesToBlackAndIsLeftRaised) {
    SequenceSteps s = stepsFor(pictureWarp, 28);
    s.setUp();
    for (int tick = 0; tick < 63; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());
    raiseFlag(3);
    for (int tick = 0; tick < 64; ++tick) s.update();   // the cue's own tick has faded first
    EXPECT_EQ(syncFlag3.load(), 1);
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component) ASSERT_EQ(shown(entry, component), 0);
    // The frame is composed in secondBuffer and both work buffers are left clear.
    s.render();
    EXPECT_EQ(std::count(backBuffer, backBuffer + frameBytes, 0), frameBytes);
    EXPECT_EQ(std::count(secondBuffer, secondBuffer + frameBytes, 0), frameBytes);
    EXPECT_LT(std::count(displayMemory, displayMemory + frameBytes, 0), frameBytes);
}

}  // namespace
