// The opening titles, stepped tick by tick: the fade in, the four cues, the zoom copies,
// the landscape scroll and the picture layer.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "data/data.h"

namespace {

constexpr int lineWidths[] = {101, 111, 69, 74, 115, 103, 81, 91};
constexpr int lineHeights[] = {25, 21, 25, 21, 25, 24, 21, 20};

TEST(OpeningTitles, FadesInFromBlackOneUnitPerTick) {
    SequenceSteps s = stepsFor(openingTitles);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank1)) << "its own palette";
    EXPECT_TRUE(fadedInBy(1));
    for (int tick = 2; tick <= 70; ++tick) {
        s.update();
        ASSERT_TRUE(fadedInBy(tick)) << "tick " << tick;
    }
}

TEST(OpeningTitles, EachCueDoesItsOwnThing) {
    SequenceSteps s = stepsFor(openingTitles, 4);
    s.setUp();
    // Flag 4 places the next line; flag 2 restarts the zoom at the next line.
    raiseFlag(4);
    s.update();
    EXPECT_EQ(s.value("linesShown"), 1);
    EXPECT_FALSE(anyFlagRaised());
    for (int tick = 0; tick < 30; ++tick) s.update();
    EXPECT_EQ(s.value("zoomWidth0"), 240 - 31);
    raiseFlag(2);
    s.update();
    EXPECT_EQ(s.value("zoomLine"), 1);
    EXPECT_EQ(s.value("zoomWidth0"), 239) << "restarted, then one tick of shrinking";
    EXPECT_EQ(s.value("linesShown"), 1);
    // Flag 1 swaps the picture that grows in for the second one.
    std::memset(introBackdrop, 0, 64000);
    raiseFlag(1);
    s.update();
    EXPECT_EQ(0, std::memcmp(introBackdrop, retroPicture, 64000));
}

TEST(OpeningTitles, FlagThreeStaysUpAndFadesToBlackForGood) {
    SequenceSteps s = stepsFor(openingTitles);
    s.setUp();
    for (int tick = 0; tick < 63; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());
    raiseFlag(3);
    for (int tick = 0; tick < 70; ++tick) {
        s.update();
        ASSERT_EQ(syncFlag3.load(), 1) << "the fade out keeps its flag";
    }
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component) ASSERT_EQ(shown(entry, component), 0);
    // A new target would be cleared again on the next tick.
    setTargetPalette(paletteBank1);
    s.update();
    EXPECT_EQ(target(7, 0), 0);
}

TEST(OpeningTitles, ZoomCopiesShrinkFromPositionFourAndStopAtTheLine) {
    SequenceSteps before = stepsFor(openingTitles, 3);
    before.setUp();
    for (int tick = 0; tick < 10; ++tick) before.update();
    EXPECT_EQ(before.value("zoomWidth0"), 240) << "no shrinking before the titles";

    SequenceSteps s = stepsFor(openingTitles, 4);
    s.setUp();
    s.update();
    const int startWidths[] = {240, 200, 160, 120};
    const int startHeights[] = {56, 48, 44, 40};
    for (int copy = 0; copy < 4; ++copy) {
        const std::string n = std::to_string(copy);
        EXPECT_EQ(s.value("zoomWidth" + n), startWidths[copy] - 1) << "copy " << copy;
        EXPECT_EQ(s.value("zoomHeight" + n), (startHeights[copy] << 16) - 0x4000) << "copy " << copy;
    }
    for (int tick = 1; tick < 400; ++tick) s.update();
    EXPECT_EQ(s.value("zoomWidth0"), lineWidths[0]);
    EXPECT_EQ(s.value("zoomWidth3"), lineWidths[0]);
    EXPECT_EQ(s.value("zoomHeight0"), lineHeights[0] << 16);
    EXPECT_EQ(s.value("zoomHeight3"), lineHeights[0] << 16);
}

TEST(OpeningTitles, EveryLineStopsItsZoomAtItsOwnSize) {
    // The copies aim at line zoomLine, which counts the restarts; past the last line they
    // keep aiming at it.
    for (int restarts = 0; restarts <= 8; ++restarts) {
        SequenceSteps s = stepsFor(openingTitles, 4);
        s.setUp();
        for (int restart = 0; restart < restarts; ++restart) {
            raiseFlag(2);
            s.update();
        }
        for (int tick = 0; tick < 400; ++tick) s.update();
        const int aimed = std::min(restarts, 7);
        EXPECT_EQ(s.value("zoomWidth0"), lineWidths[aimed]) << "line " << aimed;
        EXPECT_EQ(s.value("zoomHeight3"), lineHeights[aimed] << 16) << "line " << aimed;
    }
}

TEST(OpeningTitles, LandscapeScrollsBackwardAndThePictureGrowsInOneValuePerPass) {
    SequenceSteps s = stepsFor(openingTitles);
    s.setUp();
    s.update();
    s.update();
    EXPECT_EQ(s.value("landPos"), -2 * 0x4180);
    EXPECT_EQ(s.value("fadeLayerSum"), 0);
    std::memcpy(introBackdrop, retroPicture, 64000);
    int64_t inked = 0;
    for (int i = 0; i < 64000; ++i) inked += introBackdrop[i] != 0;
    ASSERT_GT(inked, 0);
    s.render();
    EXPECT_EQ(s.value("fadeLayerSum"), inked) << "every non-zero byte one value up";
    s.render();
    int64_t twice = 0;
    for (int i = 0; i < 64000; ++i) twice += std::min<int>(introBackdrop[i], 2);
    EXPECT_EQ(s.value("fadeLayerSum"), twice);
}

// With line j placed at position 3 + j, the frame (no landscape) holds that line's marker
// and lines 1..j, each in its own place: (x, y) of the line, (x, y) and size of the marker.
TEST(OpeningTitles, EachLineAndItsMarkerArePlacedWhereTheyBelong) {
    struct Place {
        int x, y;
        uint8_t** marker;
        int markerWidth, markerHeight, markerX, markerY;
    };
    const Place places[] = {
        {109, 0, &lineMarkerA, 26, 34, 85, -6},      {104, 27, &lineMarkerA, 26, 34, 80, 21},
        {125, 51, &lineMarkerA, 26, 34, 101, 45},    {122, 79, &lineMarkerC, 22, 32, 102, 73},
        {102, 103, &lineMarkerB, 27, 33, 77, 97},    {108, 130, &lineMarkerD, 35, 36, 75, 124},
        {119, 156, &lineMarkerB, 27, 33, 94, 150},   {114, 179, &lineMarkerB, 27, 33, 89, 173},
    };
    // The placed lines before the newest dim in their sprites: kept aside and put back.
    std::vector<std::vector<uint8_t>> sprites;
    for (int j = 0; j < 8; ++j) sprites.emplace_back(titleLines[j], titleLines[j] + lineWidths[j] * lineHeights[j]);
    const int savedLandscapeOff = landscapeOff;
    landscapeOff = 1;
    for (int line = 1; line <= 8; ++line) {
        SequenceSteps s = stepsFor(openingTitles, 3 + line);
        s.setUp();
        for (int cue = 0; cue < line; ++cue) {
            raiseFlag(4);
            s.update();
        }
        s.render();
        std::vector<uint8_t> want(frameBytes, 0);
        const Place& newest = places[line - 1];
        blitTransparent(newest.markerX, newest.markerY, newest.markerWidth, newest.markerHeight, *newest.marker,
                        want.data());
        for (int j = 0; j < line; ++j)
            blitTransparent(places[j].x, places[j].y, lineWidths[j], lineHeights[j], titleLines[j], want.data());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), displayMemory)) << "line " << line;
        for (int j = 0; j < 8; ++j) std::copy(sprites[size_t(j)].begin(), sprites[size_t(j)].end(), titleLines[j]);
    }
    landscapeOff = savedLandscapeOff;
}

}  // namespace
