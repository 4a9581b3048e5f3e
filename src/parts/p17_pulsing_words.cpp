// The pulsing words over plasma; for now an empty sequence: black frames until the song
// reaches position 93.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct PulsingWords {};

void setUp(PulsingWords&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(PulsingWords&) { fadeStep(); }

void render(PulsingWords&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void pulsingWords() {
    PulsingWords state{};
    const Sequence<PulsingWords> sequence{setUp, update, render, nullptr, SequenceEnd{93, -1}};
    runSequence(state, sequence);
}
