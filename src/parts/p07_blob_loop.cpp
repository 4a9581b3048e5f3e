// The loop of light blobs; for now an empty sequence: black frames until the song reaches
// position 40.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct BlobLoop {};

void setUp(BlobLoop&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(BlobLoop&) { fadeStep(); }

void render(BlobLoop&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void blobLoop() {
    BlobLoop state{};
    const Sequence<BlobLoop> sequence{setUp, update, render, nullptr, SequenceEnd{40, -1}};
    runSequence(state, sequence);
}
