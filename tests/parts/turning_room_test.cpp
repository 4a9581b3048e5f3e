// The turning room, stepped: the white start, the black-out and the fade out, the turn and
// the camera each tick, and the backdrop each song position picks.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "data/data.h"
#include "engine/engine.h"

namespace {

TEST(TurningRoom, StartsWhiteBlacksOutOnFlagOneAndFadesOutOnFlagThree) {
    SequenceSteps s = stepsFor(turningRoom, 48);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank6)) << "its own palette";
    for (int entry = 0; entry < 256; ++entry)
        ASSERT_EQ(shown(entry, 2), std::max(target(entry, 2), 62)) << "white, one step down";
    for (int tick = 0; tick < 62; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());

    raiseFlag(1);
    s.update();
    EXPECT_EQ(syncFlag1.load(), 0);
    EXPECT_TRUE(fadedInBy(0)) << "black at once";
    s.update();
    EXPECT_TRUE(fadedInBy(1)) << "and back up a unit a tick";
    for (int tick = 0; tick < 62; ++tick) s.update();
    EXPECT_TRUE(fadesOutForGoodOnFlagThree(s, paletteBank6));
}

// The angle of an object's turn about y, from its matrix's first row (cos, 0, -sin).
double turnOf(const MeshObject& object) { return std::atan2(-object.matrix.m[2], object.matrix.m[0]); }

TEST(TurningRoom, EachTickTurnsBothMeshesAndBacksTheCameraAway) {
    SequenceSteps s = stepsFor(turningRoom, 48);
    s.setUp();
    for (int object : {roomObject0, roomObject1}) {
        const double before = turnOf(roomScene.objects[size_t(object)]);
        s.update();
        s.update();
        const double turned = std::remainder(turnOf(roomScene.objects[size_t(object)]) - before, 2 * std::numbers::pi);
        EXPECT_NEAR(turned, 0.1, 1e-5) << "0.05 a tick, object " << object;
        EXPECT_NEAR(roomScene.objects[size_t(object)].matrix.m[5], 1.0, 1e-5) << "about the vertical axis";
    }
    EXPECT_EQ(s.value("camZ"), -40);
}

TEST(TurningRoom, TheSongPositionPicksTheBackdropBehindTheMeshes) {
    constexpr int topRows = 10 * screenWidth;   // above the room
    for (int position : {48, 51, 55}) {
        SequenceSteps s = stepsFor(turningRoom, position);
        s.setUp();
        s.update();
        s.render();
        const uint8_t* backdrop = frames10 + (position - 48) * frameBytes;
        EXPECT_TRUE(std::equal(displayMemory, displayMemory + topRows, backdrop)) << position;
    }
    // Past the last backdrop the cleared frame is kept under the meshes.
    SequenceSteps s = stepsFor(turningRoom, 56);
    s.setUp();
    s.update();
    s.render();
    EXPECT_TRUE(std::all_of(displayMemory, displayMemory + topRows, [](uint8_t b) { return b == 0; }));
    EXPECT_FALSE(std::all_of(displayMemory, displayMemory + frameBytes, [](uint8_t b) { return b == 0; }))
        << "the room is drawn";
}

}  // namespace
