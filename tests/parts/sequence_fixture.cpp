// The environment of the sequence tests: the stand-in set written once, loaded as the
// start-up loads it.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <cstdlib>
#include <string>

#include "entry/entry.h"
#include "kernels/kernels.h"
#include "standin/standin.h"
#include "support/test_support.h"

namespace {

class ShowData : public ::testing::Environment {
public:
    // The order matters: the data must be written and MODE13_DATA must name its folder before
    // loadShowData runs. A failed write returns at the assertion, so nothing is loaded from a
    // half-written folder.
    void SetUp() override {
        const std::string folder = makeTempDir("sequences");
        std::string error;
        ASSERT_TRUE(writeStandInData(folder, error)) << error;
        setenv("MODE13_DATA", folder.c_str(), 1);
        platformUseOffline(OfflineSettings{});
        loadShowData();
    }
};
// Registered during static initialisation, so it is in place before the tests run. GoogleTest owns
// the object and deletes it, so it must not be freed here.
const ::testing::Environment* const showData = ::testing::AddGlobalTestEnvironment(new ShowData);

// Components are numbered 0 red, 1 green, 2 blue, and neither index is checked.
int componentOf(const PaletteState& palette, int entry, int component) {
    const int32_t* const components[] = {palette.red, palette.green, palette.blue};
    return components[component][entry];
}

}  // namespace

// Sequences share global state, so each run starts by resetting the flags, song position, row,
// random state and precision switch; equal steps can then be compared between runs. Flags raised
// before this call are lost, so a test raises them afterwards. The palettes and picture buffers
// are not reset here.
SequenceSteps stepsFor(const ShowSequence& sequence, int32_t position) {
    clearSyncFlags({1, 2, 3, 4});
    songPosition = position;
    songRow = 0;
    randomState = 1;
    extendedPrecision = false;
    return sequence.steps();
}

// The new position is stored only after the render, so update and render still see the old one and
// afterPoll is the first to see the change.
void playPass(SequenceSteps& s, int32_t polledPosition) {
    s.update();
    s.render();
    songPosition = polledPosition;
    s.afterPoll();
}

bool allZero(const uint8_t* frame) {
    return std::all_of(frame, frame + frameBytes, [](uint8_t b) { return b == 0; });
}

// Accepts 1 to 4 only, as the number less one indexes the table.
void raiseFlag(int number) {
    std::atomic<int32_t>* const flags[] = {&syncFlag1, &syncFlag2, &syncFlag3, &syncFlag4};
    flags[number - 1]->store(1);
}

bool anyFlagRaised() { return syncFlag1 || syncFlag2 || syncFlag3 || syncFlag4; }

int shown(int entry, int component) { return componentOf(currentPalette, entry, component); }
int target(int entry, int component) { return componentOf(targetPalette, entry, component); }

bool shownEqualsTarget() { return largestGapToTarget() == 0; }

::testing::AssertionResult targetIs(const uint8_t* palette) {
    // The expected palette is 768 bytes of interleaved triples: entry 7, component 2 is byte 23.
    // The first mismatch ends the search and is the one reported.
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component)
            if (target(entry, component) != palette[3 * entry + component])
                return ::testing::AssertionFailure() << "entry " << entry << " component " << component << " is "
                                                     << target(entry, component) << ", not "
                                                     << int(palette[3 * entry + component]);
    return ::testing::AssertionSuccess();
}

// The gap is absolute, so a shown value above its target, as after a flash, counts like one below
// it.
int largestGapToTarget() {
    int gap = 0;
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component)
            gap = std::max(gap, std::abs(shown(entry, component) - target(entry, component)));
    return gap;
}

::testing::AssertionResult fadedInBy(int steps) {
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component) {
            // A component climbs one unit a step and stops at its target: after 10 steps a target
            // of 4 shows 4 and a target of 40 shows 10. With steps at 0 this is a test for black.
            const int want = std::min(target(entry, component), steps);
            if (shown(entry, component) != want)
                return ::testing::AssertionFailure() << "entry " << entry << " component " << component << " shows "
                                                     << shown(entry, component) << ", not " << want;
        }
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult fadesOutForGoodOnFlagThree(SequenceSteps& s, const uint8_t* palette) {
    // Starting from a finished fade fixes the tick count below; a palette still on its way would
    // reach black at another tick.
    if (!shownEqualsTarget()) return ::testing::AssertionFailure() << "the palette is not faded in yet";
    raiseFlag(3);
    // The tick that sees the flag fades first and clears the target after: 64 to black.
    for (int tick = 0; tick < 64; ++tick) s.update();
    if (syncFlag3.load() != 1) return ::testing::AssertionFailure() << "flag 3 was cleared";
    if (::testing::AssertionResult black = fadedInBy(0); !black) return black << " after 64 ticks";
    // Flag 3 is still up here, so the next tick must wipe this new target too. The helper returns
    // with the flag raised, and the next stepsFor clears it.
    setTargetPalette(palette);
    s.update();
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component)
            if (target(entry, component) != 0)
                return ::testing::AssertionFailure() << "a new target survives a tick at entry " << entry;
    return ::testing::AssertionSuccess();
}
