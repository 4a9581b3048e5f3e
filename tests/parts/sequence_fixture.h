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

// Raises one sync flag (1..4) as the tune would.
void raiseFlag(int number);
// Whether any flag is still up.
bool anyFlagRaised();

// The palettes as levels: component 0 red, 1 green, 2 blue.
int shown(int entry, int component);
int target(int entry, int component);
// The palette the set-up asked for: what `shown` converges to.
bool shownEqualsTarget();
// The largest |shown - target| over every component.
int largestGapToTarget();

// Every shown component is min(target, steps): a fade in from black `steps` ticks along.
::testing::AssertionResult fadedInBy(int steps);

// Flag 3 raised and left up: within 64 updates (the first still fades toward the old
// target) every shown component is 0, and the flag is still raised for the next sequence.
::testing::AssertionResult fadesOutForGoodOnFlagThree(SequenceSteps& steps);
