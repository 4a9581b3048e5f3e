// The opening titles over the landscape; for now an empty sequence: black frames until
// the song reaches position 12.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct OpeningTitles {
    int landscapeOff = 0;
};

void setUp(OpeningTitles&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(OpeningTitles&) { fadeStep(); }

void render(OpeningTitles&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void openingTitles(int landscapeOff) {
    OpeningTitles state{};
    state.landscapeOff = landscapeOff;
    const Sequence<OpeningTitles> sequence{setUp, update, render, nullptr, SequenceEnd{12, -1}};
    runSequence(state, sequence);
}
