// The city with a rising window, stepped: its working palette, the three cues, the
// window's rise, the texture filling the whole sprite, and the plain sprite once the
// zoom reaches 3.
#include "parts/sequence_fixture.h"

#include <bit>
#include <set>
#include <string>

#include "data/data.h"
#include "engine/engine.h"

namespace {

constexpr int windowX = 96, windowY = 3, windowWidth = 167, windowHeight = 197;

TEST(CityWindow, FadesInToTheWindowColoursAndTheCitysWithEntryZeroBlack) {
    SequenceSteps s = stepsFor(cityWindow, 65);
    s.setUp();
    EXPECT_TRUE(fadedInBy(1));
    const uint8_t* window = paletteBank3 + 768;
    const uint8_t* city = cityScene.textures[size_t(cityTexture0)].palette;
    for (int component = 0; component < 3; ++component) {
        EXPECT_EQ(target(0, component), 0);
        EXPECT_EQ(target(1, component), window[3 + component]);
        EXPECT_EQ(target(127, component), window[381 + component]);
        EXPECT_EQ(target(128, component), city[384 + component]);
        EXPECT_EQ(target(255, component), city[765 + component]);
    }
}

// The camera stands at the origin and looks a little to the right of straight ahead, at
// (500, 0, 100000), without roll, for the whole sequence.
TEST(CityWindow, TheCameraLooksALittleToTheRightOfStraightAhead) {
    Matrix4 want;
    matLookAt(want, 0.0f, 0.0f, 0.0f, 500.0f, 0.0f, 100000.0f, 0.0f);
    SequenceSteps s = stepsFor(cityWindow, 65);
    s.setUp();
    for (int tick = 0; tick < 2; ++tick) {
        for (int row = 0; row < 3; ++row)
            for (int column = 0; column < 3; ++column) {
                const std::string name = "camera" + std::to_string(row) + std::to_string(column);
                EXPECT_EQ(std::bit_cast<float>(int32_t(s.value(name))), want.m[row * 4 + column]) << name;
            }
        s.update();
        s.render();
    }
}

TEST(CityWindow, FlagOneBrightensTheWindowColoursFlagTwoInvertsFlagThreeFadesOut) {
    SequenceSteps s = stepsFor(cityWindow, 65);
    s.setUp();
    for (int tick = 2; tick <= 64; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());

    raiseFlag(1);
    s.update();
    EXPECT_EQ(syncFlag1.load(), 0);
    for (int entry = 0; entry < 256; ++entry) {
        const bool flashed = entry >= 1 && entry < 128;
        ASSERT_EQ(shown(entry, 0), flashed ? std::min(63, target(entry, 0) + 20) : target(entry, 0)) << entry;
    }
    for (int tick = 0; tick < 20; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());

    raiseFlag(2);
    s.update();
    EXPECT_EQ(syncFlag2.load(), 0);
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(shown(entry, 1), 63 - target(entry, 1));

    for (int tick = 0; tick < 63; ++tick) s.update();
    EXPECT_TRUE(fadesOutForGoodOnFlagThree(s, paletteBank1));
}

TEST(CityWindow, TheWindowRisesHalfARowATickAndStopsAtRowThree) {
    SequenceSteps s = stepsFor(cityWindow, 65);
    s.setUp();
    s.update();
    EXPECT_EQ(s.value("windowTop"), 199 * 65536 + 32768) << "already risen on the first pass";
    for (int tick = 2; tick <= 394; ++tick) s.update();
    EXPECT_EQ(s.value("windowTop"), 3 * 65536);
    s.update();
    EXPECT_EQ(s.value("windowTop"), 3 * 65536);
}

// Every pixel of the sprite shows the texture through the table: the texture's window
// covers the sprite's last column (262) and last row (199) too. Texels of 0 would leave
// the city's row 0 of the table there.
TEST(CityWindow, TheTextureFillsTheWholeSpriteUntilTheZoomReachesThree) {
    std::set<int> texels;
    for (int i = 0; i < 65536; ++i)
        if (map13[i] != 0) texels.insert(map13[i]);
    SequenceSteps s = stepsFor(cityWindow, 65);
    s.setUp();
    for (int tick = 1; tick <= 597; ++tick) s.update();
    ASSERT_EQ(s.value("plainSprite"), 0);
    s.render();
    int lastColumn = 0, lastRow = 0;
    for (int j = 0; j < windowHeight; ++j)
        for (int i = 0; i < windowWidth; ++i) {
            const int m = sprite13[j * windowWidth + i];
            if (m == 0) continue;
            const int shownColour = displayMemory[(windowY + j) * screenWidth + windowX + i];
            bool throughTexture = false;
            for (int t : texels) throughTexture |= table13[m * 256 + t] == shownColour;
            ASSERT_TRUE(throughTexture) << "sprite pixel " << i << ", " << j;
            lastColumn += i == windowWidth - 1;
            lastRow += j == windowHeight - 1;
        }
    EXPECT_GT(lastColumn, 0) << "the fixture's sprite reaches its last column";
    EXPECT_GT(lastRow, 0) << "and its last row";

    s.update();   // the 598th tick: the zoom reaches 3
    ASSERT_EQ(s.value("plainSprite"), 1);
    s.render();
    for (int j = 0; j < windowHeight; ++j)
        for (int i = 0; i < windowWidth; ++i) {
            const int m = sprite13[j * windowWidth + i];
            if (m == 0) continue;
            ASSERT_EQ(displayMemory[(windowY + j) * screenWidth + windowX + i], m) << i << ", " << j;
        }
}

}  // namespace
