// The sequence that stands in a slot of the show table until its own is written: the
// palette fades to black and black frames are shown until the song reaches the end.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct EmptySequence {};

void setUp(EmptySequence&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(EmptySequence&) { fadeStep(); }

void render(EmptySequence&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void runEmptySequence(uint32_t endPosition, int32_t pastRow) {
    EmptySequence state;
    runSequence(state, Sequence<EmptySequence>{setUp, update, render, nullptr, SequenceEnd{endPosition, pastRow}});
}
