// The stand-in tune: its structure and length, its cue sheet read back from the written
// XM and held against what each sequence of the show needs, and a render of its sound.
#include <gtest/gtest.h>
#include <xmp.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "entry/entry.h"
#include "standin/standin.h"
#include "support/test_support.h"

namespace {

constexpr int showTicksPerSecond = 70;
// Where the show ends: at its last sequence's end, once the song is past a row of it.
int endPosition() { return int(showTable[showSequenceCount - 1]->end.position); }
int endRowPast() { return showTable[showSequenceCount - 1]->end.pastRow; }

// --- A small XM reader: what the player walks through. -------------------------------

struct Cell { uint8_t note = 0, instrument = 0, volume = 0, effect = 0, param = 0; };
struct Pattern { int rows = 0; std::vector<Cell> cells; };
struct Song {
    int version = 0, channels = 0, speed = 0, bpm = 0;
    std::vector<int> orders;
    std::vector<Pattern> patterns;
    const Cell& at(int position, int row, int channel) const {
        const Pattern& p = patterns.at(size_t(orders.at(size_t(position))));
        return p.cells.at(size_t(row) * size_t(channels) + size_t(channel));
    }
    int rowsAt(int position) const { return patterns.at(size_t(orders.at(size_t(position)))).rows; }
};

struct Reader {
    const std::vector<uint8_t>& bytes;
    unsigned u8(size_t at) const { return bytes.at(at); }
    unsigned u16(size_t at) const { return u8(at) | u8(at + 1) << 8; }
    uint32_t u32(size_t at) const { return u16(at) | uint32_t(u16(at + 2)) << 16; }
};

Song readSong(const std::vector<uint8_t>& bytes) {
    const Reader in{bytes};
    Song song;
    song.version = int(in.u16(58));
    const size_t headerSize = in.u32(60);
    const int length = int(in.u16(64));
    song.channels = int(in.u16(68));
    const int patternCount = int(in.u16(70));
    song.speed = int(in.u16(76));
    song.bpm = int(in.u16(78));
    for (int i = 0; i < length; ++i) song.orders.push_back(int(in.u8(80 + size_t(i))));
    size_t at = 60 + headerSize;
    for (int p = 0; p < patternCount; ++p) {
        Pattern pattern;
        pattern.rows = int(in.u16(at + 5));
        const size_t packed = in.u16(at + 7);
        size_t d = at + in.u32(at);
        const size_t end = d + packed;
        while (d < end) {
            Cell c;
            const unsigned flags = in.u8(d);
            if (flags & 0x80) {
                ++d;
                uint8_t* fields[5] = {&c.note, &c.instrument, &c.volume, &c.effect, &c.param};
                for (int b = 0; b < 5; ++b)
                    if (flags & (1u << b)) *fields[b] = uint8_t(in.u8(d++));
            } else {
                c = {uint8_t(in.u8(d)), uint8_t(in.u8(d + 1)), uint8_t(in.u8(d + 2)), uint8_t(in.u8(d + 3)), uint8_t(in.u8(d + 4))};
                d += 5;
            }
            pattern.cells.push_back(c);
        }
        EXPECT_EQ(pattern.cells.size(), size_t(pattern.rows) * size_t(song.channels)) << "pattern " << p;
        pattern.cells.resize(size_t(pattern.rows) * size_t(song.channels));
        song.patterns.push_back(pattern);
        at = end;
    }
    return song;
}

// A sync command as the player reaches it, with the show tick of its row's start.
struct Sync { int position, row, value, channel; double tick; };

constexpr uint8_t syncEffect = 32;

// Walks the song straight through (the stand-in tune has no jumps or breaks: the test
// below makes sure) and times every row at the module's speed and tempo.
struct Walk {
    std::vector<Sync> syncs;
    std::vector<double> positionTick;   // show tick at which each position starts
    double endTick = 0;                 // of the first row past endRowPast() of endPosition()
};

// The player mixes a whole number of frames per player tick at 44.1 kHz (896 at 123
// BPM, not 896.34), and the show's clock follows the frames played: 630 to a show tick.
constexpr int mixRate = 44100;
double showTicksPerRow(const Song& song) {
    const int framesPerPlayerTick = mixRate * 5 / (2 * song.bpm);
    return double(song.speed * framesPerPlayerTick) / (mixRate / showTicksPerSecond);
}

Walk walkSong(const Song& song) {
    Walk walk;
    const double ticksPerRow = showTicksPerRow(song);
    double tick = 0;
    for (int position = 0; position < int(song.orders.size()); ++position) {
        walk.positionTick.push_back(tick);
        for (int row = 0; row < song.rowsAt(position); ++row) {
            if (position == endPosition() && row == endRowPast() + 1) walk.endTick = tick;
            for (int channel = 0; channel < song.channels; ++channel) {
                const Cell& c = song.at(position, row, channel);
                if (c.effect == syncEffect) walk.syncs.push_back({position, row, c.param, channel, tick});
            }
            tick += ticksPerRow;
        }
    }
    return walk;
}

const std::vector<uint8_t>& tuneBytes() {
    static const std::vector<uint8_t> bytes = standInTune();
    return bytes;
}

const Song& song() {
    static const Song s = readSong(tuneBytes());
    return s;
}

const Walk& walk() {
    static const Walk w = walkSong(song());
    return w;
}

// --- What the show's sequences do with the flags. -----------------------------------

constexpr unsigned f1 = 1, f2 = 2, f3 = 4, f4 = 8;

unsigned flagsOf(int value) {
    switch (value) {
    case 1: return f1;
    case 2: return f2;
    case 3: return f3;
    case 4: return f4;
    case 0x12: return f1 | f2;
    case 0x13: return f1 | f3;
    case 0x14: return f1 | f4;
    default: return 0;
    }
}

// What each sequence of the show table does with the flags, in show order.
struct SequenceFlags {
    unsigned reacts;         // flags it acts on
    unsigned clearsAtStart;  // flags its set-up clears
    unsigned clearsOnAct;    // flags it clears when it acts (the others stay set)
    bool flag3Fades;         // flag 3 fades it to black (a fade cue belongs before its end)
};

const SequenceFlags sequences[] = {
    {f1 | f2 | f3 | f4, f1 | f2 | f3 | f4, f1 | f2 | f4, true},
    {f3, f3, f3, false},
    {f1 | f2 | f3 | f4, f1 | f2 | f3 | f4, f1 | f2 | f3 | f4, true},
    {f1 | f2 | f3, f1 | f2 | f3, f1 | f2 | f3, true},
    {f1 | f3, f1 | f3, f1, true},
    {f3, f3, 0, true},
    {f3, f1 | f2 | f3, f3, true},
    {f3, 0, 0, true},
    {f1 | f2 | f3, f1 | f2 | f3, f1 | f2 | f3, false},
    {f1 | f3, f1 | f3, f1, true},
    {f3, f3, 0, true},
    {f3, f3, 0, true},
    {f1 | f2 | f3, f1 | f2 | f3, f1 | f2, true},
    {f1 | f3, f1 | f2 | f3, f1 | f3, true},
    {f3, f3, 0, true},
    {f3 | f4, f3 | f4, f4, true},
    {f1 | f3, f1 | f3, f1, true},
    {f1 | f2 | f3, f1 | f2 | f3 | f4, f1 | f2 | f3, true},
};
constexpr int sequenceCount = int(std::size(sequences));
static_assert(sequenceCount == showSequenceCount);

// The song position at which the show table's sequence s returns.
int endOf(int s) { return int(showTable[s]->end.position); }

int firstPosition(int s) { return s == 0 ? 0 : endOf(s - 1); }
int sequenceAt(int position) {
    for (int s = 0; s < sequenceCount; ++s)
        if (position < endOf(s)) return s;
    return sequenceCount - 1;
}
double startTick(int s) { return walk().positionTick.at(size_t(firstPosition(s))); }
double endTick(int s) { return s == sequenceCount - 1 ? walk().endTick : walk().positionTick.at(size_t(endOf(s))); }

std::vector<Sync> syncsOf(int s) {
    std::vector<Sync> out;
    for (const Sync& sync : walk().syncs)
        if (sequenceAt(sync.position) == s && sync.tick < endTick(s)) out.push_back(sync);
    return out;
}

int countFlag(const std::vector<Sync>& syncs, unsigned flag) {
    return int(std::count_if(syncs.begin(), syncs.end(), [flag](const Sync& y) { return flagsOf(y.value) & flag; }));
}

constexpr double fadeTicks = 63;      // a fade to black takes at most 63 steps
constexpr double actMargin = 4;       // ticks a sequence needs to see a flag before it ends

// --- Tests. --------------------------------------------------------------------------

TEST(Tune, IsAnXm104SongOfOneHundredPositionsEndingInsideTheLast) {
    const Song& s = song();
    EXPECT_EQ(s.version, 0x0104);
    EXPECT_GE(s.channels, 8);
    EXPECT_LE(s.channels, 16);
    EXPECT_EQ(s.channels % 2, 0);
    ASSERT_EQ(s.orders.size(), 100u);
    EXPECT_GT(s.rowsAt(endPosition()), endRowPast() + 1) << "the show never sees the row it ends on";
    // Straight through: no jump, break, loop or tempo change may move the cues.
    for (int p = 0; p < 100; ++p)
        for (int r = 0; r < s.rowsAt(p); ++r)
            for (int c = 0; c < s.channels; ++c) {
                const Cell& cell = s.at(p, r, c);
                const bool flow = cell.effect == 0x0B || cell.effect == 0x0D || cell.effect == 0x0F ||
                                  (cell.effect == 0x0E && (cell.param >> 4 == 6 || cell.param >> 4 == 0xE));
                EXPECT_FALSE(flow) << "flow effect at position " << p << " row " << r;
            }
}

TEST(Tune, TheShowLastsSixToSevenMinutes) {
    const double seconds = walk().endTick / showTicksPerSecond;
    EXPECT_GE(seconds, 6 * 60.0);
    EXPECT_LE(seconds, 7 * 60.0);
}

TEST(Tune, IsTheSameOnEveryRun) { EXPECT_EQ(standInTune(), tuneBytes()); }

TEST(TuneCues, SitOnBeatsOnAChannelOfTheirOwnWithKnownValues) {
    const Song& s = song();
    ASSERT_FALSE(walk().syncs.empty());
    const int channel = walk().syncs.front().channel;
    for (const Sync& y : walk().syncs) {
        EXPECT_EQ(y.channel, channel);
        EXPECT_EQ(y.row % 4, 0) << "off the beat at " << y.position << ":" << y.row;
        EXPECT_NE(flagsOf(y.value), 0u) << "value " << y.value << " raises nothing";
    }
    for (int p = 0; p < 100; ++p)
        for (int r = 0; r < s.rowsAt(p); ++r) {
            const Cell& c = s.at(p, r, channel);
            EXPECT_EQ(c.note, 0) << "a note on the sync channel at " << p << ":" << r;
            EXPECT_TRUE(c.effect == 0 || c.effect == syncEffect);
        }
}

// Every cue is read by the sequence that runs when it plays, after that sequence has
// set itself up, and no flag reaches a sequence that would act on it at once.
TEST(TuneCues, RaiseOnlyFlagsTheRunningSequenceReadsAndLeaveNoneForTheNext) {
    unsigned raised = 0;
    int current = -1;
    const auto enter = [&](int s) {
        raised &= ~sequences[s].clearsAtStart;
        EXPECT_EQ(raised & sequences[s].reacts, 0u) << showTable[s]->name << " starts with a flag already set";
        current = s;
    };
    for (const Sync& y : walk().syncs) {
        if (y.tick >= walk().endTick) break;
        const int s = sequenceAt(y.position);
        while (current < s) enter(current + 1);
        const unsigned flags = flagsOf(y.value);
        EXPECT_EQ(flags & ~sequences[s].reacts, 0u) << "cue " << y.value << " at " << y.position << ":" << y.row
                                                     << " raises a flag " << showTable[s]->name << " ignores";
        EXPECT_GE(y.tick - startTick(s), 8.0) << "cue at " << y.position << ":" << y.row
                                              << " would be cleared by the set-up of " << showTable[s]->name;
        raised |= flags;
        if (y.tick + actMargin < endTick(s)) raised &= ~(flags & sequences[s].clearsOnAct);
    }
    while (current < sequenceCount - 1) enter(current + 1);
}

TEST(TuneCues, FadeEachSequenceOutJustBeforeItsEndAndNothingFollowsTheFade) {
    for (int s = 0; s < sequenceCount; ++s) {
        if (!sequences[s].flag3Fades) continue;
        const std::vector<Sync> syncs = syncsOf(s);
        const auto fade = std::find_if(syncs.begin(), syncs.end(), [](const Sync& y) { return flagsOf(y.value) & f3; });
        ASSERT_NE(fade, syncs.end()) << showTable[s]->name << " has no fade";
        const double lead = endTick(s) - fade->tick;
        EXPECT_GE(lead, fadeTicks + actMargin) << showTable[s]->name << ": the fade cannot finish";
        EXPECT_LE(lead, 3.0 * showTicksPerSecond) << showTable[s]->name << ": the fade comes too early";
        EXPECT_EQ(fade + 1, syncs.end()) << showTable[s]->name << ": a cue after the fade";
    }
}

TEST(TuneCues, CountsPerSequence) {
    struct Need { int sequence; unsigned flag; int least, most; const char* why; };
    const Need needs[] = {
        {0, f1, 1, 1, "one swap of the opening picture"},
        {0, f4, 8, 8, "one placement per title line"},
        {0, f2, 7, 7, "a zoom restart toward each following line, none past the eighth"},
        {1, f3, 3, 99, "flashes on the room pictures"},
        {2, f2, 5, 5, "five stage changes; a sixth changes nothing"},
        {2, f4, 5, 5, "five overlays; a sixth hides the last"},
        {2, f1, 3, 99, "flashes on the accents"},
        {3, f1, 2, 99, "flashes"},
        {3, f2, 1, 99, "negatives"},
        {4, f1, 3, 99, "ripple restarts"},
        {8, f1, 5, 6, "five beats reach the last caption, a sixth leaves the picture bare"},
        {8, f2, 1, 99, "dips"},
        {8, f3, 1, 1, "one negative of the bare picture, with the last beat: it inverts for good"},
        {9, f1, 3, 99, "black-outs"},
        {12, f1, 2, 99, "partial flashes"},
        {12, f2, 2, 99, "negatives"},
        {13, f1, 3, 99, "new shapes of the loop"},
        {15, f4, 4, 99, "dips"},
        {16, f1, 11, 11, "eleven words"},
        {17, f1, 3, 99, "flashes"},
        {17, f2, 1, 99, "black-outs"},
    };
    for (const Need& n : needs) {
        const int count = countFlag(syncsOf(n.sequence), n.flag);
        EXPECT_GE(count, n.least) << showTable[n.sequence]->name << ": " << n.why;
        EXPECT_LE(count, n.most) << showTable[n.sequence]->name << ": " << n.why;
    }
}

// The opening: the picture swap comes while the picture is shown (positions 0-3); line
// j is zoomed in during position 3 + j; its placement (flag 4) waits until the zoom
// copies have shrunk onto it, and the zoom restarts (flag 2) only after the placement.
TEST(TuneCues, TitleLinesArePlacedOnceTheirZoomHasArrived) {
    struct Line { int width, height; };
    const Line lines[8] = {{101, 25}, {111, 21}, {69, 25}, {74, 21}, {115, 25}, {103, 24}, {81, 21}, {91, 20}};
    const std::vector<Sync> syncs = syncsOf(0);
    for (const Sync& y : syncs) {
        if (flagsOf(y.value) & f1) {
            EXPECT_LE(y.position, 3) << "the swap after position 3 shows nothing";
        }
        if (flagsOf(y.value) & (f2 | f4)) {
            EXPECT_GE(y.position, 4) << "a title cue before the titles";
        }
    }

    double zoomStart = walk().positionTick.at(4);
    for (int j = 1; j <= 8; ++j) {
        std::vector<Sync> here;
        for (const Sync& y : syncs)
            if (y.position == 3 + j) here.push_back(y);
        const auto place = std::find_if(here.begin(), here.end(), [](const Sync& y) { return flagsOf(y.value) & f4; });
        ASSERT_NE(place, here.end()) << "line " << j << " is never placed";
        // The widest copy narrows one pixel a tick from 240, the tallest a quarter pixel
        // a tick from 56.
        const double needed = std::max(240 - lines[j - 1].width, (56 - lines[j - 1].height) * 4);
        EXPECT_GE(place->tick - zoomStart, needed + actMargin) << "line " << j << " placed before its zoom arrived";
        const auto restart = std::find_if(here.begin(), here.end(), [](const Sync& y) { return flagsOf(y.value) & f2; });
        if (j < 8) {
            ASSERT_NE(restart, here.end()) << "no zoom toward line " << j + 1;
            EXPECT_GT(restart->tick, place->tick) << "zoom restarted before line " << j << " was placed";
            zoomStart = restart->tick;
        } else {
            EXPECT_EQ(restart, here.end()) << "a zoom toward a ninth line";
        }
    }
}

// Black-outs and stage changes of the tunnel must each fall in their own pass.
TEST(TuneCues, StageChangesOfTheTunnelAreApart) {
    std::vector<double> ticks;
    for (const Sync& y : syncsOf(2))
        if (flagsOf(y.value) & f2) ticks.push_back(y.tick);
    for (size_t i = 1; i < ticks.size(); ++i) EXPECT_GE(ticks[i] - ticks[i - 1], 2 * actMargin);
}

// The player's own path, as the cues verb prints it, fires the same syncs at the same
// ticks as the walk above: the checks on the walk hold for what the show will see.
TEST(TuneCues, ThePlayerFiresThemWhereTheWalkSays) {
    const std::string dir = makeTempDir("tune");
    writeFileBytes(dir + "/zig.xm", tuneBytes());
    const RunResult run = runProgram({MODE13_TOOL, "cues", dir + "/zig.xm"}, dir);
    ASSERT_EQ(run.status, 0) << run.output;

    std::vector<Sync> fired;
    int positions = 0, syncCount = -1, totalTicks = 0;
    size_t start = 0;
    while (start < run.output.size()) {
        size_t end = run.output.find('\n', start);
        if (end == std::string::npos) end = run.output.size();
        const std::string line = run.output.substr(start, end - start);
        start = end + 1;
        int tick = 0, position = 0, row = 0;
        unsigned value = 0;
        if (std::sscanf(line.c_str(), "positions %d syncs %d ticks %d", &positions, &syncCount, &totalTicks) == 3) continue;
        if (std::sscanf(line.c_str(), "%d %d %d 0x%x", &tick, &position, &row, &value) == 4)
            fired.push_back({position, row, int(value), 0, double(tick)});
    }
    EXPECT_EQ(positions, 100);
    ASSERT_EQ(syncCount, int(fired.size()));
    ASSERT_EQ(fired.size(), walk().syncs.size());
    for (size_t i = 0; i < fired.size(); ++i) {
        const Sync& want = walk().syncs[i];
        EXPECT_EQ(fired[i].position, want.position) << "sync " << i;
        EXPECT_EQ(fired[i].row, want.row) << "sync " << i;
        EXPECT_EQ(fired[i].value, want.value) << "sync " << i;
        EXPECT_NEAR(fired[i].tick, want.tick, 1.5) << "sync " << i << " at " << want.position << ":" << want.row;
    }
    const double songTicks = walk().positionTick.back() + song().rowsAt(endPosition()) * showTicksPerRow(song());
    EXPECT_NEAR(totalTicks, songTicks, 2.0);
}

// --- The sound. ----------------------------------------------------------------------

struct Render { int peak = 0; double longestQuietSeconds = 0; double quietStartsAt = 0; double seconds = 0; };

// Plays the tune with libxmp at 44.1 kHz up to the show's end, as the offline sound
// layer does, and measures the loudest sample and the longest stretch below -50 dBFS.
// The sync commands stay in: libxmp reads them as arpeggios, silent on the sync channel,
// which holds no note (checked above).
Render renderTune() {
    Render out;
    std::vector<uint8_t> bytes = tuneBytes();
    xmp_context context = xmp_create_context();
    EXPECT_EQ(xmp_load_module_from_memory(context, bytes.data(), long(bytes.size())), 0);
    EXPECT_EQ(xmp_start_player(context, mixRate, 0), 0);
    constexpr int frames = 630;   // one show tick
    std::vector<int16_t> buffer(frames * 2, 0);
    const double quietLevel = 32768.0 * std::pow(10.0, -50.0 / 20.0);
    double quiet = 0;
    long played = 0;
    for (;;) {
        xmp_frame_info info{};
        xmp_get_frame_info(context, &info);
        if (info.loop_count > 0 || (info.pos == endPosition() && info.row > endRowPast())) break;
        if (xmp_play_buffer(context, buffer.data(), int(buffer.size() * sizeof(int16_t)), 0) != 0) break;
        double energy = 0;
        for (int16_t v : buffer) {
            out.peak = std::max(out.peak, std::abs(int(v)));
            energy += double(v) * double(v);
        }
        played += frames;
        quiet = std::sqrt(energy / double(buffer.size())) < quietLevel ? quiet + double(frames) / mixRate : 0;
        if (quiet > out.longestQuietSeconds) {
            out.longestQuietSeconds = quiet;
            out.quietStartsAt = double(played) / mixRate - quiet;
        }
    }
    out.seconds = double(played) / mixRate;
    xmp_end_player(context);
    xmp_release_module(context);
    xmp_free_context(context);
    return out;
}

TEST(TuneSound, PeaksBelowFullScaleAndNeverFallsSilent) {
    const Render r = renderTune();
    EXPECT_GT(r.seconds, 6 * 60.0);
    EXPECT_LT(r.peak, 29205) << "peaks above -1 dBFS";   // headroom for the mixer's rounding
    EXPECT_GT(r.peak, 8000) << "hardly audible";
    EXPECT_LT(r.longestQuietSeconds, 2.0) << "silent from " << r.quietStartsAt << " s";
}

}  // namespace
