// The landscape window, stepped: the mask colour 255 retired, what the window shows before
// and after the landscape reaches a pixel, the frames never cleared, the backward scroll,
// the brightness dips and the fade out that keeps its flag.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data.h"

namespace {

constexpr int skyRow = 20;   // above every ground row: the landscape never draws there

// The first pixel of a row inside the mask, or -1.
int maskedPixelIn(int row) {
    for (int x = 0; x < 320; ++x)
        if (picture16[row * 320 + x] != 0) return row * 320 + x;
    return -1;
}

TEST(LandscapeWindow, ShowsTheLandscapeOnlyThroughTheMaskAndNeverClears) {
    const int sky = maskedPixelIn(skyRow);
    ASSERT_GE(sky, 0) << "the stand-in mask opens above the ground rows";
    const std::vector<uint8_t> mask(picture16, picture16 + 64000);
    const int unmasked = int(std::find(mask.begin(), mask.end(), 0) - mask.begin());
    ASSERT_LT(unmasked, 64000);

    SequenceSteps s = stepsFor(landscapeWindow, 77);
    picture16[sky] = 255;
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank7 + 768)) << "its own palette";
    EXPECT_EQ(picture16[sky], 254) << "row 255 of the table is never selected";
    EXPECT_TRUE(fadedInBy(1));

    s.update();
    s.render();
    // Nothing drawn above the ground yet: the window shows the table's column 0 there.
    EXPECT_EQ(displayMemory[sky], table16[254 * 256 + 0]);
    EXPECT_EQ(displayMemory[unmasked], 0);
    // Everywhere the mask is open, the shown pixel is the table's entry for the mask's
    // colour and the landscape's.
    for (int p = 0; p < 64000; ++p) {
        if (picture16[p] == 0) continue;
        ASSERT_EQ(displayMemory[p], table16[picture16[p] * 256 + backBuffer[p]]) << p;
    }

    // What an earlier pass left above the terrain stays in the landscape and shows again.
    backBuffer[sky] = 77;
    s.update();
    s.render();
    EXPECT_EQ(displayMemory[sky], table16[254 * 256 + 77]);
    EXPECT_EQ(backBuffer[sky], 77);
    EXPECT_EQ(displayMemory[unmasked], 0) << "outside the mask the shown frame keeps its black";
    picture16[sky] = mask[sky];
}

TEST(LandscapeWindow, ScrollsBackwardAbout0Point7MapRowsPerTick) {
    SequenceSteps s = stepsFor(landscapeWindow, 77);
    s.setUp();
    for (int tick = 1; tick <= 362; ++tick) {
        s.update();
        ASSERT_EQ(s.value("landPos"), int64_t(tick) * 46373);
    }
    // 362 ticks take the viewer back past a whole map of 256 rows.
    EXPECT_EQ(s.value("landPos") >> 16, 256);
}

TEST(LandscapeWindow, FlagFourDipsByFifteenAndFlagThreeFadesOutForGood) {
    SequenceSteps s = stepsFor(landscapeWindow, 80);
    s.setUp();
    for (int tick = 0; tick < 63; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());
    raiseFlag(4);
    s.update();
    EXPECT_FALSE(anyFlagRaised());
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component)
            ASSERT_EQ(shown(entry, component), std::max(0, target(entry, component) - 15));
    for (int tick = 0; tick < 14; ++tick) s.update();
    EXPECT_EQ(largestGapToTarget(), 1);
    s.update();
    EXPECT_TRUE(shownEqualsTarget()) << "back in 15 ticks";

    EXPECT_TRUE(fadesOutForGoodOnFlagThree(s, paletteBank7 + 768));
    raiseFlag(4);
    s.update();
    EXPECT_TRUE(fadedInBy(0)) << "a dip from black stays black";
}

}  // namespace
