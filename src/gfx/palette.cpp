// The palette engine: the colours wanted (targetPalette) and the colours last computed
// for the display (currentPalette). Only the fades write the colour table, once per tick.
#include "gfx/gfx.h"

PaletteState targetPalette{};
PaletteState currentPalette{};

namespace {

constexpr int paletteEntries = 256;
constexpr int maxLevel = 63;

// Moves one component a unit toward its goal: up first, then down, so it never moves by
// more than one.
int32_t steppedToward(int32_t current, int32_t target) {
    return current + (current < target) - (current > target);
}

int32_t steppedUp(int32_t current, int32_t target) {
    return current + (current != target);   // kept: also above the target, with no ceiling
}

void brighten(int32_t& component, int n) {
    component += n;
    if (component > maxLevel) component = maxLevel;
}

// One step of every component, then every entry written: the steps run as one loop over
// the three arrays, clear of the calls that write the colour table.
template <class Step>
void stepEveryEntry(Step step) {
    for (int i = 0; i < paletteEntries; ++i) {
        currentPalette.red[i] = step(currentPalette.red[i], targetPalette.red[i]);
        currentPalette.green[i] = step(currentPalette.green[i], targetPalette.green[i]);
        currentPalette.blue[i] = step(currentPalette.blue[i], targetPalette.blue[i]);
    }
    for (int i = 0; i < paletteEntries; ++i) {
        setDacEntry(i, currentPalette.red[i], currentPalette.green[i], currentPalette.blue[i]);
    }
}

}  // namespace

void setTargetPalette(const uint8_t* palette) {
    for (int i = 0; i < paletteEntries; ++i) {
        targetPalette.red[i] = palette[3 * i];
        targetPalette.green[i] = palette[3 * i + 1];
        targetPalette.blue[i] = palette[3 * i + 2];
    }
}

void clearTargetPalette() { targetPalette = PaletteState{}; }

void clearCurrentPalette() { currentPalette = PaletteState{}; }

void invertFromTarget() {
    for (int i = 0; i < paletteEntries; ++i) {
        currentPalette.red[i] = maxLevel - targetPalette.red[i];
        currentPalette.green[i] = maxLevel - targetPalette.green[i];
        currentPalette.blue[i] = maxLevel - targetPalette.blue[i];
    }
}

void invertTargetPalette() {
    for (int i = 0; i < paletteEntries; ++i) {
        targetPalette.red[i] = maxLevel - targetPalette.red[i];
        targetPalette.green[i] = maxLevel - targetPalette.green[i];
        targetPalette.blue[i] = maxLevel - targetPalette.blue[i];
    }
}

void flashPalette(int n) { flashPaletteRange(n, 0, paletteEntries); }

void flashPaletteRange(int n, int first, int end) {
    // A range reaching outside the palette flashes only the entries that exist.
    if (first < 0) first = 0;
    if (end > paletteEntries) end = paletteEntries;
    for (int i = first; i < end; ++i) {
        brighten(currentPalette.red[i], n);
        brighten(currentPalette.green[i], n);
        brighten(currentPalette.blue[i], n);
    }
}

void darkenFromTarget(int n) {
    auto darkened = [n](int32_t target) { return target - n <= 0 ? 0 : target - n; };
    for (int i = 0; i < paletteEntries; ++i) {
        currentPalette.red[i] = darkened(targetPalette.red[i]);
        currentPalette.green[i] = darkened(targetPalette.green[i]);
        currentPalette.blue[i] = darkened(targetPalette.blue[i]);
    }
}

void fadeStep() { stepEveryEntry(steppedToward); }

void fadeUpStep() { stepEveryEntry(steppedUp); }

void fadeStepIfChanged() {
    // Kept: only the reds of the first 64 entries decide; this skips the colour table's
    // rewrite once the fade those entries show has arrived.
    constexpr int comparedEntries = 64;
    for (int i = 0; i < comparedEntries; ++i) {
        if (currentPalette.red[i] != targetPalette.red[i]) {
            fadeStep();
            return;
        }
    }
}

void fadeInFromBlack(const uint8_t* palette) {
    setTargetPalette(palette);
    clearCurrentPalette();
    fadeStep();
}
