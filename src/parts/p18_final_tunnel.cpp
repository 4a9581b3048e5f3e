// The final tunnel; for now an empty sequence: black frames until the song reaches
// position 99, past row 32.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct FinalTunnel {};

void setUp(FinalTunnel&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(FinalTunnel&) { fadeStep(); }

void render(FinalTunnel&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void finalTunnel() {
    FinalTunnel state{};
    const Sequence<FinalTunnel> sequence{setUp, update, render, nullptr, SequenceEnd{99, 32}};
    runSequence(state, sequence);
}
