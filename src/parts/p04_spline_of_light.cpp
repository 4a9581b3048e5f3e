// The spline of light; for now an empty sequence: black frames until the song reaches
// position 28.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct SplineOfLight {};

void setUp(SplineOfLight&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(SplineOfLight&) { fadeStep(); }

void render(SplineOfLight&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void splineOfLight() {
    SplineOfLight state{};
    const Sequence<SplineOfLight> sequence{setUp, update, render, nullptr, SequenceEnd{28, -1}};
    runSequence(state, sequence);
}
