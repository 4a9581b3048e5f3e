// The landscape window; for now an empty sequence: black frames until the song reaches
// position 85.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct LandscapeWindow {};

void setUp(LandscapeWindow&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(LandscapeWindow&) { fadeStep(); }

void render(LandscapeWindow&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void landscapeWindow() {
    LandscapeWindow state{};
    const Sequence<LandscapeWindow> sequence{setUp, update, render, nullptr, SequenceEnd{85, -1}};
    runSequence(state, sequence);
}
