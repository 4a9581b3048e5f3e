// The score of the stand-in tune: a plan of sections that follow the show (a calm
// opening under the titles, a half-time interlude, the build into the tunnel, breaks
// where the show pauses, a finale), each section a chord progression with its drum,
// bass, pad, arpeggio and melody parts, fills before the changes, and an accent under
// every cue so that what the show does is heard.
#include <algorithm>
#include <array>
#include <cstdint>
#include <vector>

#include "standin/tune.h"

namespace tune {
namespace {

// Pitch classes.
enum : int { C = 0, Cs, D, Ds, E, F, Fs, G, Gs, A, As, B };

// An XM note from octave and pitch class (C-0 is 1).
constexpr int noteOf(int octave, int pitch) { return octave * 12 + pitch + 1; }

struct Chord { int root; std::array<int, 3> tones; };   // pitch classes
constexpr Chord Am{A, {A, C, E}};
constexpr Chord Fmaj{F, {F, A, C}};
constexpr Chord Cmaj{C, {C, E, G}};
constexpr Chord Gmaj{G, {G, B, D}};
constexpr Chord Dm{D, {D, F, A}};
constexpr Chord Emaj{E, {E, Gs, B}};

using Progression = std::array<Chord, 4>;
constexpr Progression progHome{Am, Fmaj, Cmaj, Gmaj};
constexpr Progression progFall{Am, Gmaj, Fmaj, Emaj};
constexpr Progression progTension{Dm, Fmaj, Am, Emaj};
constexpr Progression progLift{Fmaj, Gmaj, Am, Am};

// A melody note: start row within a four-bar phrase, note, length in rows.
struct Tone { int row; int note; int length; };
using Phrase = std::vector<Tone>;

// Over progHome.
const Phrase themeA = {
    {0, noteOf(5, E), 6}, {6, noteOf(5, D), 2}, {8, noteOf(5, C), 4}, {12, noteOf(5, D), 4},
    {16, noteOf(5, C), 6}, {22, noteOf(4, A), 2}, {24, noteOf(5, C), 4}, {28, noteOf(5, F), 4},
    {32, noteOf(5, E), 8}, {40, noteOf(5, G), 4}, {44, noteOf(5, E), 4},
    {48, noteOf(5, D), 12}, {60, noteOf(4, B), 2}, {62, noteOf(5, D), 2}};
// The hook, over progHome.
const Phrase themeB = {
    {0, noteOf(5, A), 4}, {4, noteOf(5, G), 2}, {6, noteOf(5, E), 4}, {10, noteOf(5, A), 2}, {12, noteOf(6, C), 4},
    {16, noteOf(5, A), 4}, {20, noteOf(5, G), 2}, {22, noteOf(5, F), 6}, {28, noteOf(5, E), 2}, {30, noteOf(5, F), 2},
    {32, noteOf(5, G), 4}, {36, noteOf(5, E), 4}, {40, noteOf(5, C), 4}, {44, noteOf(5, E), 4},
    {48, noteOf(5, D), 6}, {54, noteOf(4, B), 2}, {56, noteOf(5, D), 4}, {60, noteOf(5, G), 4}};
// Over progFall.
const Phrase themeC = {
    {0, noteOf(5, C), 4}, {4, noteOf(5, E), 4}, {8, noteOf(5, A), 6}, {14, noteOf(5, G), 2},
    {16, noteOf(4, B), 4}, {20, noteOf(5, D), 4}, {24, noteOf(5, G), 8},
    {32, noteOf(4, A), 4}, {36, noteOf(5, C), 4}, {40, noteOf(5, F), 4}, {44, noteOf(5, E), 2}, {46, noteOf(5, D), 2},
    {48, noteOf(5, E), 8}, {56, noteOf(4, Gs), 4}, {60, noteOf(4, B), 4}};
// The slow bell line of the last titles, one chord a position over progTension:
// 128 rows.
const Phrase themeTitles = {
    {0, noteOf(5, A), 8}, {8, noteOf(5, F), 8}, {16, noteOf(5, D), 12}, {28, noteOf(5, E), 4},
    {32, noteOf(5, F), 8}, {40, noteOf(5, A), 8}, {48, noteOf(6, C), 16},
    {64, noteOf(5, E), 8}, {72, noteOf(5, C), 8}, {80, noteOf(4, A), 8}, {88, noteOf(5, C), 8},
    {96, noteOf(4, B), 16}, {112, noteOf(4, Gs), 16}};

enum class Drums { none, pulse, halfTime, four, breakbeat };
enum class Bass { none, whole, pulse, walking, drive };
enum class Fill { none, snareRoll, toms };

struct Section {
    int first = 0, last = 0;              // positions, inclusive
    Progression progression = progHome;
    bool chordPerPosition = false;        // slow harmony: a chord lasts two bars
    Drums drums = Drums::none;
    Bass bass = Bass::none;
    int padVolume = 0;                    // 0: no pad
    int arpStep = 0;                      // rows between arpeggio notes, 0: none
    const Phrase* melody = nullptr;
    int melodyFrom = 0;                   // first position of the melody
    bool melodyOnLead = true;             // else on the bell
    Fill fill = Fill::none;               // in the last bar of the section
    bool riser = false;                   // a noise sweep through the last position
};

const std::vector<Section>& sections() {
    static const std::vector<Section> plan = {
        // Opening under the pictures and titles.
        {0, 3, progHome, true, Drums::none, Bass::none, 34, 8, nullptr, 0, false, Fill::none, false},
        {4, 7, progHome, true, Drums::pulse, Bass::whole, 32, 4, nullptr, 0, false, Fill::none, false},
        {8, 11, progTension, true, Drums::pulse, Bass::whole, 30, 4, &themeTitles, 8, false, Fill::toms, false},
        // Rooms: a half-time interlude.
        {12, 15, progFall, false, Drums::halfTime, Bass::pulse, 24, 0, &themeC, 12, false, Fill::snareRoll, true},
        // Tunnel flight: the beat arrives, the melody after two positions.
        {16, 19, progHome, false, Drums::four, Bass::pulse, 18, 2, &themeA, 18, true, Fill::snareRoll, false},
        {20, 23, progHome, false, Drums::four, Bass::drive, 18, 2, &themeA, 20, true, Fill::toms, false},
        // Spline of light, its plasma break at 26, back in at 27.
        {24, 25, progLift, false, Drums::breakbeat, Bass::walking, 20, 2, nullptr, 0, true, Fill::none, false},
        {26, 26, progLift, false, Drums::none, Bass::whole, 34, 0, nullptr, 0, true, Fill::none, true},
        {27, 27, progFall, false, Drums::four, Bass::drive, 18, 2, nullptr, 0, true, Fill::snareRoll, false},
        // Picture warp.
        {28, 31, progTension, false, Drums::breakbeat, Bass::pulse, 20, 2, nullptr, 0, true, Fill::toms, false},
        // Plane flight: the hook.
        {32, 35, progHome, false, Drums::four, Bass::drive, 18, 4, &themeB, 32, true, Fill::snareRoll, false},
        // Blob loop: drums out, then back in as the loop recedes.
        {36, 37, progFall, false, Drums::none, Bass::whole, 32, 0, &themeC, 36, false, Fill::none, false},
        {38, 39, progFall, false, Drums::pulse, Bass::pulse, 28, 2, nullptr, 0, true, Fill::snareRoll, true},
        // Tunnel warp.
        {40, 43, progHome, false, Drums::four, Bass::pulse, 18, 2, &themeA, 40, true, Fill::toms, false},
        // Captions: a break of stabs under the beats.
        {44, 47, progHome, true, Drums::none, Bass::whole, 22, 0, nullptr, 0, true, Fill::none, true},
        // Turning room: the chorus.
        {48, 55, progHome, false, Drums::four, Bass::drive, 20, 2, &themeB, 48, true, Fill::snareRoll, false},
        // Triple tunnel, swirl warp.
        {56, 59, progFall, false, Drums::breakbeat, Bass::drive, 18, 0, &themeC, 58, true, Fill::toms, false},
        {60, 64, progLift, false, Drums::four, Bass::pulse, 20, 2, nullptr, 0, true, Fill::snareRoll, false},
        // City: half time again.
        {65, 68, progFall, false, Drums::halfTime, Bass::pulse, 24, 4, &themeC, 65, false, Fill::toms, false},
        // Spline loop.
        {69, 74, progHome, false, Drums::four, Bass::drive, 18, 2, &themeA, 71, true, Fill::snareRoll, false},
        // Wire outline: a calm break.
        {75, 76, progLift, true, Drums::none, Bass::whole, 30, 4, nullptr, 0, false, Fill::none, false},
        // Landscape window.
        {77, 84, progHome, false, Drums::breakbeat, Bass::walking, 18, 0, &themeB, 79, true, Fill::toms, false},
        // Pulsing words: the build toward the finale.
        {85, 88, progTension, false, Drums::pulse, Bass::pulse, 24, 2, nullptr, 0, true, Fill::none, false},
        {89, 92, progTension, false, Drums::four, Bass::drive, 22, 2, nullptr, 0, true, Fill::snareRoll, true},
        // Finale.
        {93, 98, progHome, false, Drums::four, Bass::drive, 20, 2, &themeB, 93, true, Fill::snareRoll, false},
    };
    return plan;
}

constexpr int mixLevel = 64;   // scales every volume below: the tune's master level

uint8_t volumeByte(int volume) { return uint8_t(0x10 + std::clamp(volume * mixLevel / 64, 0, 64)); }

struct Writer {
    std::vector<XmPattern>& patterns;

    XmCell& cell(int position, int row, int channel) {
        return cellAt(patterns[size_t(position)], channelCount, row, channel);
    }
    void play(int position, int row, int channel, int note, uint8_t instrument, int volume) {
        XmCell& c = cell(position, row, channel);
        c.note = uint8_t(note);
        c.instrument = instrument;
        c.volume = volumeByte(volume);
    }
    bool free(int position, int row, int channel) { return cell(position, row, channel).note == 0; }
    void keyOff(int position, int row, int channel) {
        XmCell& c = cell(position, row, channel);
        if (c.note == 0) c.note = xmNoteOff;
    }
    // A key-off `row` rows after the start of `position`, possibly in a later position;
    // a note written there later replaces it.
    void keyOffLater(int position, int row, int channel) {
        while (position < int(patterns.size()) && row >= patterns[size_t(position)].rows) {
            row -= patterns[size_t(position)].rows;
            ++position;
        }
        if (position < int(patterns.size())) keyOff(position, row, channel);
    }
};

// The note of pitch class `pitch` that lies in [low, low + 12).
int noteInRange(int pitch, int low) {
    int note = low;
    while ((note - 1) % 12 != pitch) ++note;
    return note;
}

Chord chordAt(const Section& s, int position, int row) {
    const int index = s.chordPerPosition ? (position - s.first) : ((position - s.first) * 2 + row / rowsPerBar);
    return s.progression[size_t(index % 4)];
}

bool lastBarOfSection(const Section& s, int position, int row) { return position == s.last && row >= rowsPerBar; }

void writeDrums(Writer& w, const Section& s, int position) {
    for (int row = 0; row < rowsPerPosition; ++row) {
        const int inBar = row % rowsPerBar;
        const bool filling = s.fill != Fill::none && lastBarOfSection(s, position, row) && inBar >= 8;
        switch (s.drums) {
        case Drums::none: break;
        case Drums::pulse:
            if (inBar == 0) w.play(position, row, chKick, noteOf(4, C), insKick, 44);
            if (inBar == 8 && position % 2 == 1) w.play(position, row, chKick, noteOf(4, C), insKick, 30);
            if (row % 2 == 0) w.play(position, row, chHats, noteOf(4, C), insClosedHat, row % 4 == 2 ? 22 : 12);
            break;
        case Drums::halfTime:
            if (inBar == 0 || inBar == 10) w.play(position, row, chKick, noteOf(4, C), insKick, 58);
            if (inBar == 8) w.play(position, row, chSnare, noteOf(4, C), insSnare, 50);
            if (row % 2 == 0) w.play(position, row, chHats, noteOf(4, C), insClosedHat, 20);
            if (inBar == 14) w.play(position, row, chHats, noteOf(4, C), insOpenHat, 22);
            break;
        case Drums::four:
            if (inBar % 4 == 0) w.play(position, row, chKick, noteOf(4, C), insKick, 62);
            if (inBar == 4 || inBar == 12) w.play(position, row, chSnare, noteOf(4, C), insSnare, 50);
            if (inBar % 4 == 2) w.play(position, row, chHats, noteOf(4, C), insOpenHat, 20);
            else w.play(position, row, chHats, noteOf(4, C), insClosedHat, inBar % 2 ? 10 : 16);
            break;
        case Drums::breakbeat:
            if (inBar == 0 || inBar == 7 || inBar == 10) w.play(position, row, chKick, noteOf(4, C), insKick, 60);
            if (inBar == 4 || inBar == 12) w.play(position, row, chSnare, noteOf(4, C), insSnare, 52);
            if (inBar == 15) w.play(position, row, chSnare, noteOf(4, C), insSnare, 16);
            w.play(position, row, chHats, noteOf(4, C), insClosedHat, inBar % 2 ? 9 : (inBar % 4 == 2 ? 20 : 14));
            break;
        }
        if (!filling) continue;
        const int step = inBar - 8;   // 0..7 over the last half bar
        if (s.fill == Fill::snareRoll) {
            w.play(position, row, chSnare, noteOf(4, C), insSnare, 18 + step * 5);
        } else if (row % 2 == 0) {
            static constexpr int tomNotes[4] = {noteOf(4, G), noteOf(4, E), noteOf(4, C), noteOf(3, A)};
            w.play(position, row, chPerc, tomNotes[step / 2], insTom, 44 + step * 2);
        }
    }
}

void writeBass(Writer& w, const Section& s, int position) {
    constexpr int low = noteOf(1, E);   // bass notes lie in E-1 .. D#2
    for (int row = 0; row < rowsPerPosition; ++row) {
        const Chord chord = chordAt(s, position, row);
        const int root = noteInRange(chord.root, low);
        const int fifth = noteInRange(chord.tones[2], low + 5);
        const int inBar = row % rowsPerBar;
        switch (s.bass) {
        case Bass::none: break;
        case Bass::whole:
            if (inBar == 0 && (!s.chordPerPosition || row == 0)) w.play(position, row, chBass, root, insBass, 40);
            break;
        case Bass::pulse:
            if (inBar % 2 == 0) w.play(position, row, chBass, inBar % 8 == 6 ? root + 12 : root, insBass, inBar % 4 == 0 ? 46 : 34);
            break;
        case Bass::walking: {
            static constexpr int pattern[8] = {0, -1, 12, 0, 7, -1, 12, 10};
            const int step = pattern[inBar / 2];
            if (inBar % 2 == 0 && step >= 0) w.play(position, row, chBass, step == 7 ? fifth : root + step, insBass, 44);
            break;
        }
        case Bass::drive:
            if (inBar % 2 == 0) w.play(position, row, chBass, inBar % 4 == 2 ? root + 12 : root, insBass, inBar % 4 == 0 ? 48 : 36);
            break;
        }
    }
}

// Close voicing inside G-3 .. F#4: each chord change moves the voices the least.
void writePads(Writer& w, const Section& s, int position) {
    if (s.padVolume == 0) return;
    constexpr int low = noteOf(3, G);
    for (int row = 0; row < rowsPerPosition; row += rowsPerBar) {
        if (s.chordPerPosition && row != 0) continue;
        const Chord chord = chordAt(s, position, row);
        // A chord that goes on is held, not struck again.
        const bool held = (position > s.first || row > 0) && !s.chordPerPosition &&
                          chordAt(s, row == 0 ? position - 1 : position, row == 0 ? rowsPerBar : 0).root == chord.root;
        if (held) continue;
        std::array<int, 3> voiced{};
        for (size_t i = 0; i < 3; ++i) voiced[i] = noteInRange(chord.tones[i], low);
        std::sort(voiced.begin(), voiced.end());
        const int channels[3] = {chPadLow, chPadMid, chPadHigh};
        for (size_t i = 0; i < 3; ++i) w.play(position, row, channels[i], voiced[i], insPad, s.padVolume);
    }
}

// Chord tones going up and down, in the fifth octave.
void writeArpeggio(Writer& w, const Section& s, int position) {
    if (s.arpStep == 0) return;
    static constexpr int shape[8] = {0, 1, 2, 3, 2, 1, 3, 2};
    for (int row = 0; row < rowsPerPosition; row += s.arpStep) {
        const Chord chord = chordAt(s, position, row);
        std::array<int, 4> tones{};
        for (size_t i = 0; i < 3; ++i) tones[i] = noteInRange(chord.tones[i], noteOf(5, C));
        std::sort(tones.begin(), tones.begin() + 3);
        tones[3] = tones[0] + 12;
        const int step = (row / s.arpStep) % 8;
        const int accent = row % rowsPerBeat == 0 ? 4 : 0;
        w.play(position, row, chArp, tones[size_t(shape[step])], insBell, (s.arpStep >= 4 ? 26 : 16) + accent);
    }
}

// The melody, with an echo three rows behind it at half the level when it is on the
// lead. Notes are keyed off where they end, in the next position if they cross into it.
void writeMelody(Writer& w, const Section& s, int position) {
    if (s.melody == nullptr || position < s.melodyFrom) return;
    const int phraseRows = s.melody == &themeTitles ? 128 : 64;
    const int offset = ((position - s.melodyFrom) * rowsPerPosition) % phraseRows;
    const uint8_t instrument = s.melodyOnLead ? insLead : insBell;
    const int volume = s.melodyOnLead ? 34 : 40;
    const bool echo = s.melodyOnLead && !s.riser;
    for (const Tone& tone : *s.melody) {
        const int row = tone.row - offset;
        if (row < 0 || row >= rowsPerPosition) continue;
        const int note = tone.note;
        w.play(position, row, chLead, note, instrument, volume);
        if (!s.melodyOnLead) continue;
        for (int r = row + 4; r < std::min(row + tone.length, rowsPerPosition); ++r) {
            XmCell& c = w.cell(position, r, chLead);
            c.effect = 0x04;   // vibrato on long notes
            c.param = 0x34;
        }
        w.keyOffLater(position, row + tone.length, chLead);
        if (echo && row + 3 < rowsPerPosition) {
            w.play(position, row + 3, chEcho, note, insLead, volume / 2);
            w.keyOffLater(position, row + 3 + tone.length, chEcho);
        }
    }
}

// A noise sweep through the whole position, its pitch sliding up and its level rising.
void writeRiser(Writer& w, const Section& s, int position) {
    if (!s.riser || position != s.last) return;
    w.play(position, 0, chEcho, noteOf(4, C), insRiser, 4);
    for (int row = 0; row < rowsPerPosition; ++row) {
        XmCell& c = w.cell(position, row, chEcho);
        c.volume = volumeByte(4 + row);
        c.effect = 0x01;   // portamento up
        c.param = 0x02;   // 1/8 semitone a tick: about 20 semitones in a position
    }
    w.keyOffLater(position, rowsPerPosition, chEcho);
}

void writeAccent(Writer& w, const Cue& cue) {
    const int p = cue.position;
    const int r = cue.row;
    switch (cue.accent) {
    case Accent::none: break;
    case Accent::crash:
        w.play(p, r, chPerc, noteOf(4, C), insCrash, 46);
        w.play(p, r, chKick, noteOf(4, C), insKick, 64);
        break;
    case Accent::softCrash: w.play(p, r, chPerc, noteOf(4, C), insCrash, 22); break;
    case Accent::clap: w.play(p, r, chSnare, noteOf(4, C), insClap, 48); break;
    case Accent::stab:
        w.play(p, r, chPerc, noteOf(4, C), insCrash, 40);
        w.play(p, r, chKick, noteOf(4, C), insKick, 64);
        w.play(p, r, chSnare, noteOf(4, C), insClap, 40);
        break;
    }
}

// The last position: one last hit on A minor, left to ring and die away.
void writeEnding(Writer& w) {
    constexpr int p = positionCount - 1;
    w.play(p, 0, chBass, noteOf(1, A), insBass, 50);
    w.play(p, 0, chPadLow, noteOf(3, A), insPad, 30);
    w.play(p, 0, chPadMid, noteOf(4, C), insPad, 30);
    w.play(p, 0, chPadHigh, noteOf(4, E), insPad, 30);
    w.play(p, 0, chLead, noteOf(5, A), insLead, 30);
    w.play(p, 3, chEcho, noteOf(5, A), insLead, 14);
    w.play(p, 0, chArp, noteOf(6, A), insBell, 36);
    w.play(p, 8, chArp, noteOf(6, E), insBell, 24);
    w.play(p, 16, chArp, noteOf(6, C), insBell, 16);
    w.play(p, 24, chArp, noteOf(5, A), insBell, 10);
    for (int channel : {chBass, chPadLow, chPadMid, chPadHigh, chLead, chEcho}) w.keyOff(p, 28, channel);
}

}  // namespace

std::vector<XmPattern> composeScore() {
    std::vector<XmPattern> patterns;
    for (int position = 0; position < positionCount; ++position)
        patterns.push_back(emptyPattern(position == positionCount - 1 ? lastPositionRows : rowsPerPosition, channelCount));
    Writer w{patterns};
    for (const Section& s : sections()) {
        for (int position = s.first; position <= s.last; ++position) {
            writeDrums(w, s, position);
            writeBass(w, s, position);
            writePads(w, s, position);
            writeArpeggio(w, s, position);
            writeMelody(w, s, position);
            writeRiser(w, s, position);
        }
    }
    // A crash where the drums come in or change, unless a cue already set an accent.
    const Drums* previous = nullptr;
    for (const Section& s : sections()) {
        if (previous && *previous != s.drums && s.drums != Drums::none && w.free(s.first, 0, chPerc))
            w.play(s.first, 0, chPerc, noteOf(4, C), insCrash, 40);
        previous = &s.drums;
    }
    writeEnding(w);
    for (const Cue& cue : cueSheet()) writeAccent(w, cue);
    return patterns;
}

}  // namespace tune
