// The turning room; for now an empty sequence: black frames until the song reaches
// position 56.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct TurningRoom {};

void setUp(TurningRoom&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(TurningRoom&) { fadeStep(); }

void render(TurningRoom&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void turningRoom() {
    TurningRoom state{};
    const Sequence<TurningRoom> sequence{setUp, update, render, nullptr, SequenceEnd{56, -1}};
    runSequence(state, sequence);
}
