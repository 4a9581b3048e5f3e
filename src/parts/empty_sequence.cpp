// The sequence that stands in a slot of the show table until its own is written: the
// palette fades to black and black frames are shown until the song reaches the end.
#include "gfx/gfx.h"
#include "parts/parts.h"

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

Sequence<EmptySequence> recordFor(const ShowSequence& slot) {
    return Sequence<EmptySequence>{
        .name = slot.name, .setUp = setUp, .update = update, .render = render, .end = slot.end, .watches = {}};
}

}  // namespace

ShowSequence emptySequence(const char* name, SequenceEnd end) {
    return ShowSequence{
        .name = name,
        .end = end,
        .play =
            [](const ShowSequence& self) {
                EmptySequence state;
                runSequence(state, recordFor(self));
            },
        .steps =
            [](const ShowSequence& self) {
                // The record must outlive the steps that point at it.
                static std::vector<std::unique_ptr<Sequence<EmptySequence>>> records;
                records.push_back(std::make_unique<Sequence<EmptySequence>>(recordFor(self)));
                return stepsOf(*records.back());
            },
    };
}
