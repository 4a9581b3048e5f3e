// The captions over glowing plasma, stepped: the six captions and the flash of the sixth,
// the plain picture from then on, the dip and the negative, and the caption over the
// plasma where no beat comes.
#include "parts/sequence_fixture.h"

#include <cstring>
#include <vector>

#include "data/data.h"

namespace {

// Pixels are one byte each with rows packed at the caption's own width, so every offset follows
// from the sizes before it: 112 * 32 = 3584, then 3584 + 171 * 33 = 9227. A changed size moves all
// later offsets.
struct Caption { int width, height, offset; };
// Stages 1..6, back to back in the caption sprites.
constexpr Caption captions[] = {
    {112, 32, 0}, {171, 33, 3584}, {130, 32, 9227}, {154, 33, 13387}, {158, 32, 18469}, {268, 33, 23525},
};
constexpr Caption firstCaption = captions[0];
constexpr Caption sixthCaption = captions[5];
constexpr int captionX = 8, captionY = 6;

// Where a caption has ink, the screen shows its bytes; elsewhere the frame shows `under`
// (where given).
::testing::AssertionResult shows(const Caption& c, const uint8_t* under) {
    // With under null, a pixel without ink is compared with itself and passes, so only the inked
    // pixels are tested. That suits the plasma stages, whose background has no fixed picture to
    // compare with.
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const bool inBox = x >= captionX && x < captionX + c.width && y >= captionY && y < captionY + c.height;
            const uint8_t ink = inBox ? captions9[c.offset + (y - captionY) * c.width + (x - captionX)] : 0;
            const uint8_t want = ink != 0 ? ink : under ? under[y * screenWidth + x] : displayMemory[y * screenWidth + x];
            if (displayMemory[y * screenWidth + x] != want)
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") shows "
                                                     << int(displayMemory[y * screenWidth + x]) << ", not " << int(want);
        }
    return ::testing::AssertionSuccess();
}

// Set-up already takes the first fade step, so 63 more ticks make 64, enough for a component to
// climb to 63. The song position stays at 44 throughout.
SequenceSteps fadedIn() {
    SequenceSteps s = stepsFor(plasmaCaptions, 44);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank2)) << "its own palette";
    for (int tick = 0; tick < 63; ++tick) s.update();
    return s;
}

TEST(PlasmaCaptions, WithoutABeatTheFirstCaptionStaysOverThePlasma) {
    SequenceSteps s = stepsFor(plasmaCaptions, 44);
    // Raised before the set-up on purpose: a cue left over from earlier must be dropped, or the
    // first tick would count it as a beat and leave stage 1.
    raiseFlag(1);
    s.setUp();
    EXPECT_FALSE(anyFlagRaised());
    EXPECT_TRUE(fadedInBy(1));
    for (int pass = 0; pass < 30; ++pass) {
        s.update();
        s.render();
    }
    EXPECT_EQ(s.value("captionStage"), 1);
    EXPECT_EQ(s.value("plasmaPhase"), 30 * 0x6107);
    EXPECT_EQ(s.value("plasmaU"), 30);
    EXPECT_EQ(s.value("plasmaV"), -30);
    EXPECT_TRUE(shows(firstCaption, nullptr));
    EXPECT_NE(std::memcmp(displayMemory, picture9, frameBytes), 0) << "the plasma, not the bare picture";
}

TEST(PlasmaCaptions, EachBeatMovesOnAndTheSixthCaptionComesWithAWhiteFlash) {
    SequenceSteps s = fadedIn();
    ASSERT_TRUE(shownEqualsTarget());
    for (int stage = 2; stage <= 5; ++stage) {
        raiseFlag(1);
        s.update();
        EXPECT_EQ(s.value("captionStage"), stage);
        EXPECT_TRUE(shownEqualsTarget()) << "no flash at stage " << stage;
        s.render();
        EXPECT_TRUE(shows(captions[stage - 1], nullptr)) << "caption " << stage;
    }
    // The fifth beat leads to stage 6, since the count starts at 1. Full white right after the
    // update means the flash is written after that tick's fade step.
    raiseFlag(1);
    s.update();
    EXPECT_EQ(s.value("captionStage"), 6);
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(shown(entry, 0), 63) << "white";
    s.update();
    EXPECT_EQ(shown(0, 0), std::max(target(0, 0), 62)) << "and one step back at the next tick";
    // With the tick above this makes 63 steps down from white, enough even for a target of 0, so a
    // second flash at stage 7 could not hide in a leftover of the first.
    for (int tick = 0; tick < 62; ++tick) s.update();
    raiseFlag(1);
    s.update();
    EXPECT_EQ(s.value("captionStage"), 7);
    EXPECT_TRUE(shownEqualsTarget()) << "no second flash";
}

// From the sixth stage the picture's own bytes are the frame and the plasma's feedback
// image is left alone in backBuffer.
TEST(PlasmaCaptions, FromTheSixthBeatThePlainPictureShowsUnderTheLastCaptionThenAlone) {
    SequenceSteps s = fadedIn();
    // One pass at stage 1 draws the plasma first, so that backBuffer has been through a render
    // before its copy is taken.
    s.render();
    for (int beat = 0; beat < 5; ++beat) {
        raiseFlag(1);
        s.update();
    }
    // Copied after the beats and before the stage 6 render, so the comparison at the end covers
    // both later renders.
    const std::vector<uint8_t> feedback(backBuffer, backBuffer + frameBytes);
    s.render();
    EXPECT_TRUE(shows(sixthCaption, picture9));
    raiseFlag(1);
    s.update();
    s.render();
    EXPECT_EQ(std::memcmp(displayMemory, picture9, frameBytes), 0);
    EXPECT_EQ(std::memcmp(backBuffer, feedback.data(), frameBytes), 0);
}

TEST(PlasmaCaptions, FlagTwoDipsThirtyLevelsAndFlagThreeHeadsForTheNegative) {
    SequenceSteps s = fadedIn();
    raiseFlag(2);
    s.update();
    // The dip stops at 0: a target of 50 shows 20, a target of 12 shows 0. Both are back within 30
    // ticks at one unit a tick.
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component)
            ASSERT_EQ(shown(entry, component), std::max(0, target(entry, component) - 30));
    for (int tick = 0; tick < 30; ++tick) s.update();
    EXPECT_TRUE(shownEqualsTarget()) << "the fade brings it back";

    // Green stands in for the whole palette here. The old targets must be saved before the cue,
    // which overwrites them: 10 becomes 53.
    std::vector<int> before;
    for (int entry = 0; entry < 256; ++entry) before.push_back(target(entry, 1));
    raiseFlag(3);
    s.update();
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(target(entry, 1), 63 - before[size_t(entry)]);
    EXPECT_FALSE(anyFlagRaised());
    // Old and new targets b and 63 - b are at most 63 apart, so 63 single steps close every gap.
    for (int tick = 0; tick < 63; ++tick) s.update();
    EXPECT_TRUE(shownEqualsTarget()) << "and stays there";
}

}  // namespace
