// The captions over glowing plasma; for now an empty sequence: black frames until the
// song reaches position 48.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct PlasmaCaptions {};

void setUp(PlasmaCaptions&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(PlasmaCaptions&) { fadeStep(); }

void render(PlasmaCaptions&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void plasmaCaptions() {
    PlasmaCaptions state{};
    const Sequence<PlasmaCaptions> sequence{setUp, update, render, nullptr, SequenceEnd{48, -1}};
    runSequence(state, sequence);
}
