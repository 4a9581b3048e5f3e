// tools/standin/tune.h — the parts of the stand-in tune "zig.xm": its synthesised
// instruments, its score and the cue sheet that drives the show's sequences.
#pragma once
#include <cstdint>
#include <vector>

#include "writers/xm.h"

namespace tune {

// Song layout. Every position is two bars of 4/4 at four rows a beat; the last one is
// longer so that the show's end (past its row 32) falls inside it.
inline constexpr int channelCount = 12;
inline constexpr int positionCount = 100;
inline constexpr int rowsPerPosition = 32;
inline constexpr int lastPositionRows = 64;
inline constexpr int rowsPerBar = 16;
inline constexpr int rowsPerBeat = 4;
inline constexpr int ticksPerRow = 6;
inline constexpr int beatsPerMinute = 123;   // 6 ticks a row: a position lasts 3.9 s

// Channels, one job each.
enum Channel : int {
    chKick = 0, chSnare, chHats, chPerc, chBass, chPadLow, chPadMid, chPadHigh,
    chLead, chEcho, chArp, chSync
};

// Instruments, numbered as the XM numbers them (1-based).
enum Instrument : uint8_t {
    insKick = 1, insSnare, insClosedHat, insOpenHat, insClap, insTom, insCrash,
    insBass, insPad, insLead, insBell, insRiser, instrumentCount = insRiser
};

// A sync command of the tune: at `row` of `position` the player hands `value` to the
// show. `accent` says which drum the score sets under it, so the cue is heard.
enum class Accent : uint8_t { none, crash, softCrash, clap, stab };
struct Cue {
    int position = 0;
    int row = 0;
    uint8_t value = 0;
    Accent accent = Accent::none;
};

// The cue sheet, in song order.
const std::vector<Cue>& cueSheet();

// The synthesised instruments, in the order of `Instrument`.
std::vector<XmInstrument> makeInstruments();

// One pattern per position, every channel but the sync channel filled.
std::vector<XmPattern> composeScore();

}  // namespace tune
