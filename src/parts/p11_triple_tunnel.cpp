// The triple tunnel; for now an empty sequence: black frames until the song reaches
// position 60.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct TripleTunnel {};

void setUp(TripleTunnel&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(TripleTunnel&) { fadeStep(); }

void render(TripleTunnel&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void tripleTunnel() {
    TripleTunnel state{};
    const Sequence<TripleTunnel> sequence{setUp, update, render, nullptr, SequenceEnd{60, -1}};
    runSequence(state, sequence);
}
