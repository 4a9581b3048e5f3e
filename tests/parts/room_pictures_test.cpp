// The room pictures, stepped: the fade in, the small flash of flag 3, and the picture and
// overlay each song position shows.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <vector>

#include "data/data.h"

namespace {

TEST(RoomPictures, FadesInAndFlashesFourLevelsOnFlagThree) {
    SequenceSteps s = stepsFor(roomPictures, 12);
    s.setUp();
    EXPECT_TRUE(fadedInBy(1));
    for (int tick = 2; tick <= 64; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());
    raiseFlag(3);
    s.update();
    EXPECT_FALSE(anyFlagRaised());
    // The flash lands after the tick's fade step, so it shows at the next one, a unit lower.
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component)
            ASSERT_EQ(shown(entry, component), std::min(63, target(entry, component) + 4));
    for (int tick = 0; tick < 4; ++tick) s.update();
    EXPECT_TRUE(shownEqualsTarget());
    // Flags the sequence does not use stay up.
    raiseFlag(1);
    s.update();
    EXPECT_EQ(syncFlag1.load(), 1);
}

std::vector<uint8_t> pictureFrom(const char* file) {
    std::vector<uint8_t> picture(frameBytes);
    loadPcxPicture(file, picture.data(), 0);
    return picture;
}

TEST(RoomPictures, EachPositionShowsItsPictureUnderItsOverlay) {
    struct Case {
        int32_t position;
        const char* picture;
        uint8_t* const* overlay;   // null: none
        int overlayRows;
    };
    const Case cases[] = {
        {11, "huone1.pcx", nullptr, 0},
        {12, "huone1.pcx", &overlay2a, screenHeight / 2},
        {13, "huone1.pcx", &overlay2a, screenHeight},
        {14, "huone2.pcx", &overlay2b, screenHeight},
        {15, "huone3.pcx", &overlay2c, screenHeight},
        {13, "huone1.pcx", &overlay2a, screenHeight},   // back again: nothing of 15 is left
    };
    ASSERT_NE(pictureFrom("huone2.pcx"), pictureFrom("huone3.pcx")) << "the stand-in rooms tell apart";
    ASSERT_FALSE(std::equal(overlay2b, overlay2b + frameBytes, overlay2c));
    SequenceSteps s = stepsFor(roomPictures, 11);
    s.setUp();
    for (const Case& c : cases) {
        std::vector<uint8_t> want = pictureFrom(c.picture);
        if (c.overlay) blitTransparent(0, 0, screenWidth, c.overlayRows, *c.overlay, want.data());
        songPosition = c.position;
        s.render();
        EXPECT_TRUE(std::equal(want.begin(), want.end(), displayMemory))
            << "position " << c.position << ": " << c.picture << " under " << c.overlayRows << " overlay rows";
    }
}

}  // namespace
