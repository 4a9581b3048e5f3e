// The turning wire outline; for now an empty sequence: black frames until the song
// reaches position 77.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct WireOutline {};

void setUp(WireOutline&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(WireOutline&) { fadeStep(); }

void render(WireOutline&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void wireOutline() {
    WireOutline state{};
    const Sequence<WireOutline> sequence{setUp, update, render, nullptr, SequenceEnd{77, -1}};
    runSequence(state, sequence);
}
