// The pulsing words over plasma, stepped: the set-up that leaves the fade to the first
// tick, eleven beats and eleven words, the pulse that makes only the smallest word
// vanish, and the word added centred onto the colours and capped.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <vector>

#include "data/data.h"

namespace {

// The eleven words: their size and where each starts among the word sprites.
struct Word { int width, height, offset; };
constexpr Word words[] = {
    {62, 15, 0},    {90, 26, 930},   {102, 21, 3270},  {91, 26, 5412},  {96, 26, 7778}, {80, 21, 10274},
    {68, 21, 11954}, {118, 21, 13382}, {109, 26, 15860}, {68, 26, 18694}, {86, 19, 20462},
};

// The shown palette is cleared and not written at the set-up; the first tick fades it.
TEST(PulsingWords, SetUpLeavesTheFadeInToTheFirstTick) {
    SequenceSteps s = stepsFor(pulsingWords, 85);
    raiseFlag(1);
    raiseFlag(3);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank2 + 768)) << "its own palette";
    EXPECT_FALSE(anyFlagRaised());
    EXPECT_TRUE(fadedInBy(0));
    s.update();
    EXPECT_TRUE(fadedInBy(1));
}

TEST(PulsingWords, ElevenBeatsShowElevenWordsThenNoneAndAFadeCueIsLeftRaised) {
    SequenceSteps s = stepsFor(pulsingWords, 85);
    s.setUp();
    // Beats on consecutive ticks with no pass between each move on a word.
    for (int beat = 1; beat <= 12; ++beat) {
        raiseFlag(1);
        s.update();
        EXPECT_EQ(s.value("wordIndex"), beat);
    }
    EXPECT_EQ(s.value("wordWidth"), 0) << "no word past the eleventh";
    raiseFlag(3);
    for (int tick = 0; tick < 64; ++tick) s.update();
    EXPECT_EQ(syncFlag3.load(), 1) << "the next sequence clears it";
    for (int entry = 0; entry < 256; ++entry) ASSERT_EQ(shown(entry, 2), 0);
}

// Over a whole pulse (about 209 ticks) the width swings ±25 and the height ±18 about the
// word's own size, truncated toward zero: the 15 rows of the first word drop to 0 and
// below, every other word keeps at least a row.
TEST(PulsingWords, OnlyTheSmallestWordVanishesForPartOfEachPulse) {
    SequenceSteps s = stepsFor(pulsingWords, 85);
    s.setUp();
    for (int word = 0; word < 11; ++word) {
        int narrowest = 1000, widest = 0, lowest = 1000, tallest = 0, hidden = 0;
        for (int tick = 0; tick < 210; ++tick) {
            s.update();
            const int w = int(s.value("wordWidth")), h = int(s.value("wordHeight"));
            narrowest = std::min(narrowest, w);
            widest = std::max(widest, w);
            lowest = std::min(lowest, h);
            tallest = std::max(tallest, h);
            hidden += h <= 0;
        }
        const Word& c = words[word];
        EXPECT_EQ(narrowest, c.width - 25) << word;
        EXPECT_EQ(widest, c.width + 24) << word << ": truncated, the sine never quite reaches 1";
        EXPECT_EQ(tallest, c.height + 17) << word;
        if (word == 0) {
            EXPECT_GT(hidden, 0);
            EXPECT_GE(lowest, -3);
        } else {
            EXPECT_EQ(hidden, 0) << word;
            EXPECT_GE(lowest, 1) << word;
        }
        raiseFlag(1);
    }
}

// Two runs the same number of ticks apart from their beats draw the same plasma; where
// they differ is the word: inside its centred box, at colours of at most 63.
TEST(PulsingWords, TheWordIsAddedCentredOntoTheColoursAndCappedAt63) {
    auto frameAfter = [](int beats, int ticks) {
        SequenceSteps s = stepsFor(pulsingWords, 85);
        s.setUp();
        for (int tick = 0; tick < ticks; ++tick) {
            if (tick < beats) raiseFlag(1);
            s.update();
        }
        s.render();
        return std::vector<uint8_t>(displayMemory, displayMemory + frameBytes);
    };
    const std::vector<uint8_t> plain = frameAfter(11, 20);
    const std::vector<uint8_t> word = frameAfter(1, 20);
    // Word 1, 90 x 26, twenty ticks into the pulse: 90 + trunc(25 sin 0.6) = 104 wide,
    // 26 + trunc(18 cos 0.6) = 40 high, centred on (160, 100).
    const int left = 160 - 104 / 2, top = 100 - 40 / 2;
    int changed = 0, capped = 0;
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            const size_t p = size_t(y * screenWidth + x);
            if (plain[p] == word[p]) continue;
            ++changed;
            ASSERT_TRUE(x >= left && x < left + 104 && y >= top && y < top + 40) << x << ", " << y;
            ASSERT_LE(word[p], 63);
            capped += plain[p] > 63;
        }
    EXPECT_GT(changed, 500);
    EXPECT_GT(capped, 0) << "colours above 63 come down to 63 under the word";
    // The first word, at the bottom of its pulse, draws nothing.
    EXPECT_EQ(frameAfter(11, 105), frameAfter(0, 105));
}

// Twenty ticks into the pulse (0.03 radians a tick, a float phase), word k after k beats
// is its own sprite scaled to its pulsed size and added onto the plasma, centred.
TEST(PulsingWords, EachWordIsItsOwnSpritePulsedAboutItsSize) {
    float phase = 0.0f;
    for (int tick = 0; tick < 20; ++tick) phase = float(double(phase) + 0.03);
    std::vector<uint8_t> plain;
    for (int beats : {11, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}) {
        SequenceSteps s = stepsFor(pulsingWords, 85);
        s.setUp();
        for (int tick = 0; tick < 20; ++tick) {
            if (tick < beats) raiseFlag(1);
            s.update();
        }
        EXPECT_EQ(s.value("pulsePhaseBits"), std::bit_cast<uint32_t>(phase));
        s.render();
        if (beats == 11) {
            plain.assign(displayMemory, displayMemory + frameBytes);
            continue;
        }
        const Word& w = words[beats];
        const int width = int(w.width + 25.0 * std::sin(double(phase)));
        const int height = int(w.height + 18.0 * std::cos(double(phase)));
        std::vector<uint8_t> want = plain;
        blitScaledAdditive(160, 100, width, height, w.width, w.height, sprites17 + w.offset, want.data());
        EXPECT_TRUE(std::equal(want.begin(), want.end(), displayMemory)) << "word " << beats;
    }
}

}  // namespace
