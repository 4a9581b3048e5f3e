// The city with a rising window; for now an empty sequence: black frames until the song
// reaches position 69.
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "show/show.h"

namespace {

struct CityWindow {};

void setUp(CityWindow&) {
    clearTargetPalette();
    clearCurrentPalette();
    fadeStep();
}

void update(CityWindow&) { fadeStep(); }

void render(CityWindow&) {
    clearFrame(backBuffer);
    presentFrame(backBuffer);
}

}  // namespace

void cityWindow() {
    CityWindow state{};
    const Sequence<CityWindow> sequence{setUp, update, render, nullptr, SequenceEnd{69, -1}};
    runSequence(state, sequence);
}
