// The spline loop with travelling light; for now an empty sequence: black frames until
// the song reaches position 75.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct SplineLoop {};

void setUp(SplineLoop&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(SplineLoop&) { fadeStep(); }

void render(SplineLoop&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void splineLoop() {
    SplineLoop state{};
    const Sequence<SplineLoop> sequence{setUp, update, render, nullptr, SequenceEnd{75, -1}};
    runSequence(state, sequence);
}
