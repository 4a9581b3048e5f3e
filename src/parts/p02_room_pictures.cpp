// The room pictures; for now an empty sequence: black frames until the song reaches
// position 16.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct RoomPictures {};

void setUp(RoomPictures&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(RoomPictures&) { fadeStep(); }

void render(RoomPictures&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void roomPictures() {
    RoomPictures state{};
    const Sequence<RoomPictures> sequence{setUp, update, render, nullptr, SequenceEnd{16, -1}};
    runSequence(state, sequence);
}
