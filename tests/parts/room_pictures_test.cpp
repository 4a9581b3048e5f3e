// The room pictures, stepped: the fade in and the small flash of flag 3.
#include "parts/sequence_fixture.h"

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

}  // namespace
