// The tunnel warp; for now an empty sequence: black frames until the song reaches
// position 44.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct TunnelWarp {};

void setUp(TunnelWarp&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(TunnelWarp&) { fadeStep(); }

void render(TunnelWarp&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void tunnelWarp() {
    TunnelWarp state{};
    const Sequence<TunnelWarp> sequence{setUp, update, render, nullptr, SequenceEnd{44, -1}};
    runSequence(state, sequence);
}
