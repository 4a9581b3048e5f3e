// The tunnel flight; for now an empty sequence: black frames until the song reaches
// position 24.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct TunnelFlight {};

void setUp(TunnelFlight&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(TunnelFlight&) { fadeStep(); }

void render(TunnelFlight&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void tunnelFlight() {
    TunnelFlight state{};
    const Sequence<TunnelFlight> sequence{setUp, update, render, nullptr, SequenceEnd{24, -1}};
    runSequence(state, sequence);
}
