// tests/parts/sequence_fixture.h — what every sequence test stands on: the stand-in data
// set loaded into the show's buffers with the tables and the scenes, on the offline
// machine with no tune playing (so no time passes and no flag is raised but by the test),
// and a sequence's steps started from a known state.
#pragma once
#include <gtest/gtest.h>

#include "gfx/gfx.h"
#include "parts/parts.h"

// The steps of `sequence` on a fresh state, with the flags down, the song at `position`
// and the random generator at its start. Not yet set up.
SequenceSteps stepsFor(const ShowSequence& sequence, int32_t position = 0);

// One pass of one tick: update, render, the pass's poll reporting `polledPosition`, then
// what the sequence does after the poll.
void playPass(SequenceSteps& s, int32_t polledPosition);
// Whether every byte of a 64,000-byte frame is 0.
bool allZero(const uint8_t* frame);

// Raises one sync flag (1..4) as the tune would.
void raiseFlag(int number);
// Whether any flag is still up.
bool anyFlagRaised();

// The palettes as levels: component 0 red, 1 green, 2 blue.
int shown(int entry, int component);
int target(int entry, int component);
// The palette the set-up asked for: what `shown` converges to.
bool shownEqualsTarget();
// Whether the target is `palette` (768 bytes of 6-bit levels), entry by entry.
::testing::AssertionResult targetIs(const uint8_t* palette);
// The largest |shown - target| over every component.
int largestGapToTarget();

// Every shown component is min(target, steps): a fade in from black `steps` ticks along.
::testing::AssertionResult fadedInBy(int steps);

// The fade out that flag 3 starts and keeps, from a palette fully faded in: raises the
// flag and steps the update; the flag stays up, every component is black within 64 ticks,
// and `palette`, set as the target afterwards, is cleared again on the next tick.
::testing::AssertionResult fadesOutForGoodOnFlagThree(SequenceSteps& s, const uint8_t* palette);
