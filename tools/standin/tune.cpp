// The stand-in tune "zig.xm": its cue sheet and the assembly of instruments, score and
// sync commands into one XM module.
//
// The show changes sequence at fixed song positions and reacts to four sync flags; the
// sheet below places every cue on a beat, inside the positions of the sequence that acts
// on it, and raises only flags that sequence reads, so that no flag is left set for a
// later sequence to misread. Timing: 32 rows a position, 6 ticks a row at 123 BPM, that
// is 8.54 show ticks (1/70 s) a row and 273 a position.
#include <algorithm>
#include <utility>

#include "standin/standin.h"
#include "standin/tune.h"

namespace tune {
namespace {

using A = Accent;

// Title lines of the opening: line j is zoomed in during position 3 + j. Flag 4 places
// it once the zoom copies have shrunk onto it (up to 171 ticks after the zoom restarted:
// the widest copy narrows from 240 by one pixel a tick), flag 2 restarts the zoom toward
// the next line just before the position ends.
void addTitleCues(std::vector<Cue>& cues) {
    for (int line = 1; line <= 8; ++line) {
        const int position = 3 + line;
        if (line < 8) {
            cues.push_back({position, 20, 4, A::softCrash});
            cues.push_back({position, 28, 2, A::none});
        } else {
            // The last line comes earlier so that it stands a moment before the fade.
            cues.push_back({position, 16, 4, A::softCrash});
        }
    }
}

std::vector<Cue> buildCueSheet() {
    std::vector<Cue> cues;
    // Opening (positions 0-11): the backdrop turns into the second picture, then the
    // titles, and a fade to black a second before the rooms.
    cues.push_back({2, 0, 1, A::softCrash});
    addTitleCues(cues);
    cues.push_back({11, 24, 3, A::none});

    // Rooms (12-15): small flashes on the claps.
    for (const auto& [position, row] : {std::pair{12, 16}, {13, 0}, {13, 16}, {14, 0}, {14, 16}, {15, 0}, {15, 16}})
        cues.push_back({position, row, 3, A::clap});

    // Tunnel flight (16-23): first overlay; then on every bar line a stage change
    // (black-out) followed half a bar later by the next overlay with a flash; flashes on
    // the accents of the last positions; the fade one second before the end.
    cues.push_back({16, 8, 4, A::crash});
    for (int position = 17; position <= 20; ++position) {
        cues.push_back({position, 0, 2, A::crash});
        cues.push_back({position, 16, 0x14, A::clap});
    }
    cues.push_back({21, 0, 2, A::crash});
    for (const auto& [position, row] : {std::pair{21, 16}, {22, 0}, {22, 8}, {22, 16}, {22, 24}, {23, 0}, {23, 8}})
        cues.push_back({position, row, 1, A::clap});
    cues.push_back({23, 24, 3, A::none});

    // Spline of light (24-27): flashes and negatives; position 26 is the break.
    cues.push_back({24, 8, 1, A::clap});
    cues.push_back({24, 24, 1, A::clap});
    cues.push_back({25, 0, 2, A::crash});
    cues.push_back({25, 16, 1, A::clap});
    cues.push_back({26, 0, 2, A::softCrash});
    cues.push_back({26, 16, 1, A::none});
    cues.push_back({27, 0, 2, A::crash});
    cues.push_back({27, 8, 1, A::clap});
    cues.push_back({27, 16, 1, A::clap});
    cues.push_back({27, 24, 3, A::none});

    // Picture warp (28-31): each beat restarts the ripple, which opens over 90 ticks.
    for (const auto& [position, row] : {std::pair{28, 16}, {29, 0}, {29, 16}, {30, 0}, {30, 16}, {31, 0}})
        cues.push_back({position, row, 1, row == 0 ? A::crash : A::clap});
    cues.push_back({31, 24, 3, A::none});

    // Plane flight, loop of light blobs, tunnel warp (32-43): a fade before each end.
    // The blob loop clears flag 3 when it acts and the tunnel warp does not clear it at
    // its start: that fade comes 12 rows (102 ticks) early, well inside the blob loop.
    cues.push_back({35, 24, 3, A::none});
    cues.push_back({39, 20, 3, A::none});
    cues.push_back({43, 24, 3, A::none});

    // Captions (44-47): six beats; the fifth reaches the last caption with a white flash,
    // the sixth leaves the bare picture and turns it to its negative (flag 3 inverts for
    // good, so it comes only with the last beat). Dips between them.
    for (const auto& [position, row] : {std::pair{44, 16}, {45, 0}, {45, 16}, {46, 0}, {46, 16}})
        cues.push_back({position, row, 1, A::stab});
    cues.push_back({47, 16, 0x13, A::stab});
    for (const auto& [position, row] : {std::pair{44, 24}, {45, 8}, {45, 24}, {46, 8}, {47, 0}, {47, 8}})
        cues.push_back({position, row, 2, A::clap});

    // Turning room (48-55): black-outs on the strong beats, then the fade.
    for (const auto& [position, row] : {std::pair{49, 0}, {50, 16}, {51, 0}, {52, 16}, {53, 0}, {54, 16}, {55, 0}})
        cues.push_back({position, row, 1, A::crash});
    cues.push_back({55, 24, 3, A::none});

    // Triple tunnel, swirl warp (56-64).
    cues.push_back({59, 24, 3, A::none});
    cues.push_back({64, 24, 3, A::none});

    // City (65-68): partial flashes and negatives; 0x12 does both on the last downbeat.
    cues.push_back({65, 16, 1, A::clap});
    cues.push_back({66, 0, 2, A::crash});
    cues.push_back({66, 16, 1, A::clap});
    cues.push_back({67, 0, 2, A::crash});
    cues.push_back({67, 16, 1, A::clap});
    cues.push_back({68, 0, 0x12, A::crash});
    cues.push_back({68, 24, 3, A::none});

    // Spline loop (69-74): each beat sends the loop's points to new places; a point may
    // need up to 299 ticks to arrive, about one position.
    cues.push_back({69, 16, 1, A::crash});
    for (int position = 70; position <= 74; ++position) cues.push_back({position, 0, 1, A::crash});
    cues.push_back({74, 24, 3, A::none});

    // Wire outline (75-76).
    cues.push_back({76, 24, 3, A::none});

    // Landscape window (77-84): dips on the snares, twice a bar and then on every one.
    for (int position = 77; position <= 84; ++position) {
        for (int row = 4; row < rowsPerPosition; row += 8) {
            const bool dense = position >= 81;
            if (!dense && row % 16 != 12) continue;
            if (position == 84 && row > 20) continue;
            cues.push_back({position, row, 4, A::none});
        }
    }
    cues.push_back({84, 24, 3, A::none});

    // Pulsing words (85-92): eleven beats, one a bar; the last clears the words.
    for (const auto& [position, row] : {std::pair{85, 16}, {86, 0}, {86, 16}, {87, 0}, {87, 16}, {88, 0}, {88, 16},
                                        {89, 0}, {89, 16}, {90, 0}, {91, 0}})
        cues.push_back({position, row, 1, A::softCrash});
    cues.push_back({92, 24, 3, A::none});

    // Final tunnel (93-99): flashes and black-outs, the last hit, the fade before row 32.
    cues.push_back({93, 16, 1, A::crash});
    for (int position = 94; position <= 98; ++position) {
        cues.push_back({position, 0, uint8_t(position % 2 == 1 ? 2 : 1), A::crash});
        cues.push_back({position, 16, 1, A::clap});
    }
    cues.push_back({98, 24, 1, A::clap});
    cues.push_back({99, 0, 1, A::crash});
    cues.push_back({99, 24, 3, A::none});
    std::stable_sort(cues.begin(), cues.end(), [](const Cue& a, const Cue& b) {
        return a.position != b.position ? a.position < b.position : a.row < b.row;
    });
    return cues;
}

}  // namespace

const std::vector<Cue>& cueSheet() {
    static const std::vector<Cue> cues = buildCueSheet();
    return cues;
}

}  // namespace tune

std::vector<uint8_t> standInTune() {
    XmModule module;
    module.name = "zig";
    module.channels = tune::channelCount;
    module.defaultSpeed = tune::ticksPerRow;
    module.defaultBpm = tune::beatsPerMinute;
    module.instruments = tune::makeInstruments();
    module.patterns = tune::composeScore();
    for (int position = 0; position < tune::positionCount; ++position) module.orders.push_back(uint8_t(position));
    for (const tune::Cue& cue : tune::cueSheet()) {
        XmCell& cell = cellAt(module.patterns[size_t(cue.position)], module.channels, cue.row, tune::chSync);
        cell.effect = xmEffectSync;
        cell.param = cue.value;
    }
    return writeXm(module);
}
