// tools/writers/xm.h — writes small, valid XM modules (FastTracker 2, version 1.04):
// synthesised 8- or 16-bit samples, instruments with volume envelopes, patterns of any
// row count, an order list and sync commands. The tests build their tunes with it; the
// stand-in tune is composed on it.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

inline constexpr uint8_t xmNoteOff = 97;        // note value of a key-off
inline constexpr uint8_t xmEffectSync = 32;     // effect W: the show's sync command
inline constexpr uint8_t xmEffectPositionJump = 0x0B;
inline constexpr uint8_t xmEffectPatternBreak = 0x0D;
inline constexpr uint8_t xmEffectExtended = 0x0E;   // E6x: pattern loop
inline constexpr uint8_t xmEffectSpeed = 0x0F;

struct XmCell {
    uint8_t note = 0;          // 0 none, 1..96 (C-0 is 1), 97 key-off
    uint8_t instrument = 0;    // 0 none, 1..128
    uint8_t volume = 0;        // volume column byte: 0 none, 0x10..0x50 set volume, ...
    uint8_t effect = 0;        // effect type 0..35
    uint8_t param = 0;
};

struct XmPattern {
    int rows = 64;                    // 1..256
    std::vector<XmCell> cells;        // rows * channelCount, row-major
};

struct XmEnvelopePoint {
    uint16_t tick = 0;
    uint16_t value = 0;               // 0..64
};

struct XmSample {
    std::string name;
    std::vector<int16_t> data;        // signed PCM; written as 16-bit when sixteenBit
    bool sixteenBit = true;
    uint32_t loopStart = 0;           // in sample frames
    uint32_t loopLength = 0;          // 0: no loop
    bool pingPong = false;
    uint8_t volume = 64;
    int8_t finetune = 0;
    uint8_t panning = 128;
    int8_t relativeNote = 0;
};

struct XmInstrument {
    std::string name;
    std::vector<XmSample> samples;    // 0 or 1 sample is the usual case
    std::vector<XmEnvelopePoint> volumeEnvelope;   // empty: no envelope
    int sustainPoint = -1;            // index into volumeEnvelope, -1 none
    int loopStart = -1, loopEnd = -1; // envelope loop, -1 none
    uint16_t fadeout = 0;
};

struct XmModule {
    std::string name;
    std::string trackerName = "mode13-tool";
    int channels = 8;                 // even, 2..32
    int defaultSpeed = 6;             // ticks per row
    int defaultBpm = 125;
    int restartPosition = 0;
    bool linearFrequencies = true;
    std::vector<uint8_t> orders;      // pattern index per position
    std::vector<XmPattern> patterns;
    std::vector<XmInstrument> instruments;
};

// A pattern of `rows` empty rows for `channels` channels.
XmPattern emptyPattern(int rows, int channels);
XmCell& cellAt(XmPattern& pattern, int channels, int row, int channel);

std::vector<uint8_t> writeXm(const XmModule& module);
