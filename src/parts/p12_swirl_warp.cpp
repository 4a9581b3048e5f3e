// The swirl warp; for now an empty sequence: black frames until the song reaches position
// 65.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct SwirlWarp {};

void setUp(SwirlWarp&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(SwirlWarp&) { fadeStep(); }

void render(SwirlWarp&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void swirlWarp() {
    SwirlWarp state{};
    const Sequence<SwirlWarp> sequence{setUp, update, render, nullptr, SequenceEnd{65, -1}};
    runSequence(state, sequence);
}
