// The plane flight; for now an empty sequence: black frames until the song reaches
// position 36.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct PlaneFlight {};

void setUp(PlaneFlight&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(PlaneFlight&) { fadeStep(); }

void render(PlaneFlight&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void planeFlight() {
    PlaneFlight state{};
    const Sequence<PlaneFlight> sequence{setUp, update, render, nullptr, SequenceEnd{36, -1}};
    runSequence(state, sequence);
}
