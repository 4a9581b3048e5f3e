// Screen and palette: the fades, flashes and darkenings against the colour table they
// write, and the transparent merge of a layer.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "gfx/gfx.h"

namespace {

// The palette tests load the global target and current palettes, run the operations and compare
// the results with values worked out by hand. Fade steps carry the current palette toward the
// target and write the colour table; flashes, darkening and inversion change palettes alone, so
// their tests expect the table's marker to survive. Palettes and table are flattened into vectors
// of the same layout, which lets one comparison cover all 256 entries. The merge test at the end
// works on its own buffers and uses none of this shared state.
constexpr int entries = 256;

using Components = std::vector<int32_t>;   // red, green, blue of every entry, in entry order

Components componentsOf(const PaletteState& palette) {
    Components all;
    for (int i = 0; i < entries; ++i) {
        all.push_back(palette.red[i]);
        all.push_back(palette.green[i]);
        all.push_back(palette.blue[i]);
    }
    return all;
}

Components colourTable() {
    const uint8_t* table = platformColourTable();
    // Widening the bytes to int32_t makes the copy directly comparable with componentsOf;
    // component c of entry e sits at e * 3 + c.
    return Components(table, table + entries * 3);
}

// Fills the colour table with a value no operation below computes, to see what is written.
void markColourTable() {
    for (int i = 0; i < entries; ++i) setDacEntry(i, 33, 33, 33);
}

// Every value 0..63 in every component, in a different order per component.
Palette everyLevel() {
    Palette palette{};
    for (int i = 0; i < entries; ++i) {
        palette.rgb[3 * i] = uint8_t(i % 64);
        palette.rgb[3 * i + 1] = uint8_t(63 - i % 64);
        // 7 shares no factor with 64, so blue also takes all 64 values in each run of 64 entries.
        palette.rgb[3 * i + 2] = uint8_t((i * 7) % 64);
    }
    return palette;
}

void fillCurrent(int32_t value) {
    for (int i = 0; i < entries; ++i)
        currentPalette.red[i] = currentPalette.green[i] = currentPalette.blue[i] = value;
}

// The palettes and the table are globals that outlive a test, so SetUp resets all three before
// each one; offline mode is chosen once for the suite.
class PaletteEngine : public ::testing::Test {
protected:
    static void SetUpTestSuite() { platformUseOffline(OfflineSettings{}); }
    void SetUp() override {
        clearTargetPalette();
        clearCurrentPalette();
        markColourTable();
    }
};

TEST_F(PaletteEngine, FadeStepAtTargetChangesNothingButRewritesTheTable) {
    const Palette palette = everyLevel();
    setTargetPalette(palette.rgb);
    currentPalette = targetPalette;
    fadeStep();
    EXPECT_EQ(componentsOf(currentPalette), componentsOf(targetPalette));
    EXPECT_EQ(colourTable(), componentsOf(targetPalette));
}

TEST_F(PaletteEngine, FadeArrivesWithinSixtyThreeSteps) {
    const Palette palette = everyLevel();
    for (int32_t start : {0, 63}) {   // a fade in from black and a fade down from white
        setTargetPalette(palette.rgb);
        fillCurrent(start);
        for (int step = 0; step < 62; ++step) fadeStep();
        // A step moves a component by one, so the longest distance, 0 to 63 or back, needs all 63
        // steps. Entry 63 has red 63 and entry 0 has red 0, the slowest components for the two
        // starts.
        if (start == 0) {
            EXPECT_EQ(currentPalette.red[63], 62) << "a 63 target is one step short after 62 steps";
        } else {
            EXPECT_EQ(currentPalette.red[0], 1) << "a 0 target is one step short after 62 steps";
        }
        fadeStep();
        EXPECT_EQ(componentsOf(currentPalette), componentsOf(targetPalette)) << "from " << start;
        EXPECT_EQ(colourTable(), componentsOf(targetPalette)) << "from " << start;
    }
}

TEST_F(PaletteEngine, FlashesClampAtSixtyThreeAndRangesKeepTheirBounds) {
    fillCurrent(50);
    // One component starts low enough to take the full 20 (10 to 30), while its neighbours at 50
    // would reach 70 and are held at 63.
    currentPalette.red[5] = 10;
    flashPalette(20);
    EXPECT_EQ(currentPalette.red[5], 30);
    EXPECT_EQ(currentPalette.green[5], 63);

    fillCurrent(10);
    // The range is half open: entry 1 is the first to change and entry 127 the last.
    flashPaletteRange(20, 1, 128);
    for (int i = 0; i < entries; ++i) {
        const int32_t expected = (i >= 1 && i < 128) ? 30 : 10;
        ASSERT_EQ(currentPalette.red[i], expected) << i;
        ASSERT_EQ(currentPalette.blue[i], expected) << i;
    }
    flashPaletteRange(20, 128, 128);   // an empty range
    // A start beyond the end counts as empty too; a loop that handled its first entry before
    // testing the bound would lift entry 200 to 30.
    flashPaletteRange(20, 200, 100);
    EXPECT_EQ(currentPalette.red[128], 10);
    EXPECT_EQ(currentPalette.red[200], 10);
    EXPECT_EQ(colourTable()[0], 33) << "a flash waits for the next fade step";
}

TEST_F(PaletteEngine, DarkenAndInvertStartFromTheTarget) {
    const Palette palette = everyLevel();
    setTargetPalette(palette.rgb);
    fillCurrent(40);
    // No target component exceeds 63, so taking away 64 leaves black everywhere.
    darkenFromTarget(64);
    EXPECT_EQ(componentsOf(currentPalette), Components(entries * 3, 0));

    // The current palette is now all 0, so the 5 in entry 20 (20 - 15) can only come from the
    // target. Entry 10 would give -5 and stops at 0.
    darkenFromTarget(15);
    EXPECT_EQ(currentPalette.red[20], 5);
    EXPECT_EQ(currentPalette.red[15], 0);
    EXPECT_EQ(currentPalette.red[10], 0);

    // Inversion is 63 minus the target: red 10 gives 53 and green 53 gives 10. Working from the
    // darkened red of 0 would give 63 instead.
    invertFromTarget();
    EXPECT_EQ(currentPalette.red[10], 53);
    EXPECT_EQ(currentPalette.green[10], 10);
    invertTargetPalette();
    EXPECT_EQ(targetPalette.red[10], 53);
    EXPECT_EQ(colourTable()[0], 33) << "none of these writes the table";
}

TEST_F(PaletteEngine, FadeStepIfChangedLooksOnlyAtTheFirstSixtyFourReds) {
    struct Case {
        int entry;
        int component;   // 0 red, 1 green, 2 blue
        bool steps;
    };
    // Entries 63 and 64 sit on either side of the limit, and the green and blue cases show that a
    // difference in those components alone starts no step.
    const Case cases[] = {
        {0, 1, false}, {10, 2, false}, {64, 0, false}, {255, 0, false}, {0, 0, true}, {63, 0, true},
    };
    for (const Case& c : cases) {
        // SetUp runs once per test, not per case, so the state is reset here; otherwise the
        // current palette moved by one case would carry into the next.
        clearTargetPalette();
        clearCurrentPalette();
        markColourTable();
        int32_t* const components[] = {targetPalette.red, targetPalette.green, targetPalette.blue};
        components[c.component][c.entry] = 20;
        targetPalette.blue[200] = 5;   // differs in every case; moves only with a step
        fadeStepIfChanged();
        EXPECT_EQ(currentPalette.blue[200], c.steps ? 1 : 0) << "entry " << c.entry << " component " << c.component;
        EXPECT_EQ(colourTable()[200 * 3 + 2], c.steps ? 1 : 33) << "entry " << c.entry << " component " << c.component;
    }
}

TEST_F(PaletteEngine, FadeUpKeepsClimbingAboveItsTarget) {
    targetPalette.red[7] = 10;
    targetPalette.green[7] = 40;
    // Red starts above its target and can never meet it by climbing, whereas green is two steps
    // below.
    currentPalette.red[7] = 63;
    currentPalette.green[7] = 38;
    fadeUpStep();
    EXPECT_EQ(currentPalette.red[7], 64);
    // 64 & 63 is 0, and two steps later 66 & 63 is 2, while the palette itself keeps the full
    // number.
    EXPECT_EQ(colourTable()[7 * 3], 0) << "the table keeps the low 6 bits";
    fadeUpStep();
    fadeUpStep();
    EXPECT_EQ(currentPalette.red[7], 66);
    EXPECT_EQ(colourTable()[7 * 3], 2);
    EXPECT_EQ(currentPalette.green[7], 40) << "stops where it meets the target";
}

TEST_F(PaletteEngine, BytesAboveSixtyThreeAreKeptAndShownModuloSixtyFour) {
    Palette palette{};
    palette.rgb[3 * 9] = 200;
    palette.rgb[3 * 9 + 2] = 64;
    setTargetPalette(palette.rgb);
    EXPECT_EQ(targetPalette.red[9], 200);
    // From 0, a target of 200 takes exactly 200 single steps; the table then shows 200 - 3 * 64 =
    // 8.
    for (int step = 0; step < 200; ++step) fadeStep();
    EXPECT_EQ(currentPalette.red[9], 200);
    EXPECT_EQ(colourTable()[9 * 3], 200 % 64);
    EXPECT_EQ(colourTable()[9 * 3 + 2], 0);
}

TEST(Screen, MergeCopiesOnlyNonZeroBytes) {
    std::vector<uint8_t> target(frameBytes), before(frameBytes);
    // 31 is odd, so the pattern runs through all 256 byte values, and a zero layer byte wrongly
    // copied would show almost anywhere.
    for (int i = 0; i < frameBytes; ++i) target[i] = uint8_t(i * 31 + 7);
    before = target;
    const std::vector<uint8_t> empty(frameBytes, 0);
    mergeLayer(empty.data(), target.data());
    EXPECT_EQ(target, before);

    std::vector<uint8_t> layer(frameBytes, 0);
    layer[0] = 1;
    // The first and last bytes are inked so that a merge starting late or ending early is caught.
    layer[frameBytes - 1] = 255;
    layer[1000] = 9;
    mergeLayer(layer.data(), target.data());
    before[0] = 1;
    before[frameBytes - 1] = 255;
    before[1000] = 9;
    EXPECT_EQ(target, before);

    // Every byte value beside every other, zeros among them: each inked byte replaces
    // the one under it, whatever its neighbours in the same word.
    for (int i = 0; i < frameBytes; ++i) layer[i] = (i / 256) % 3 == 0 ? 0 : uint8_t(i * 7);
    // The expected picture builds on the previous merge's result, since target still holds it;
    // where the layer is zero, those older bytes must remain.
    for (int i = 0; i < frameBytes; ++i)
        if (layer[i] != 0) before[i] = layer[i];
    mergeLayer(layer.data(), target.data());
    EXPECT_EQ(target, before);
}

}  // namespace
