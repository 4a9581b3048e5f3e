// The picture warp; for now an empty sequence: black frames until the song reaches
// position 32.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct PictureWarp {};

void setUp(PictureWarp&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(PictureWarp&) { fadeStep(); }

void render(PictureWarp&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void pictureWarp() {
    PictureWarp state{};
    const Sequence<PictureWarp> sequence{setUp, update, render, nullptr, SequenceEnd{32, -1}};
    runSequence(state, sequence);
}
