// Writes XM 1.04 modules: a 336-byte song header, packed patterns, then each instrument
// with its sample headers and delta-coded sample data, all little-endian.
#include "writers/xm.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// Turns an XmModule into the bytes of a module file. writeXm checks the counts and the order list
// and writes the song header, then hands each pattern to writePattern and each instrument to
// writeInstrument. The blocks carry sizes but no offsets, so the order of the calls is the file
// layout, and the size constants must change together with the fields written. A failed check
// throws std::invalid_argument, and the bytes gathered so far are dropped with the local writer.
constexpr int songHeaderSize = 276;            // from offset 60: counts to the order table's end
constexpr int patternHeaderSize = 9;
// 29 bytes up to the sample count, then 4 + 96 + 2 * 48 + 5 + 3 + 2 + 4 + 2 + 22 = 234 more.
constexpr int instrumentHeaderSize = 263;      // with samples; 29 without
constexpr int instrumentHeaderShort = 29;
constexpr int sampleHeaderSize = 40;
constexpr int maxEnvelopePoints = 12;

// Splits values by shifting, so the low byte comes first on any host. Bits above the field's width
// are dropped without an error.
struct ByteWriter {
    std::vector<uint8_t> bytes;
    void u8(unsigned v) { bytes.push_back(uint8_t(v)); }
    void u16(unsigned v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    // Fixed-width field: a longer string is cut at width, a shorter one is filled with zeros.
    void text(const std::string& s, size_t width) {
        for (size_t i = 0; i < width; ++i) u8(i < s.size() ? uint8_t(s[i]) : 0);
    }
    void zeros(size_t n) { bytes.insert(bytes.end(), n, 0); }
};

// One cell in the packed form: a flag byte naming the fields that follow, or an empty
// cell as the single byte 0x80.
void writePackedCell(ByteWriter& out, const XmCell& cell) {
    // Zero fields are left out, so note 49 with instrument 1 alone becomes 0x83, 49, 1.
    uint8_t flags = 0x80;
    if (cell.note) flags |= 0x01;
    if (cell.instrument) flags |= 0x02;
    if (cell.volume) flags |= 0x04;
    if (cell.effect) flags |= 0x08;
    if (cell.param) flags |= 0x10;
    // Without a flag byte, the reader knows this form by the clear top bit of its first byte, so
    // it relies on notes staying below 0x80.
    if (flags == 0x9F) {   // all five present: the unpacked form is one byte shorter
        out.u8(cell.note);
        out.u8(cell.instrument);
        out.u8(cell.volume);
        out.u8(cell.effect);
        out.u8(cell.param);
        return;
    }
    out.u8(flags);
    if (cell.note) out.u8(cell.note);
    if (cell.instrument) out.u8(cell.instrument);
    if (cell.volume) out.u8(cell.volume);
    if (cell.effect) out.u8(cell.effect);
    if (cell.param) out.u8(cell.param);
}

void writePattern(ByteWriter& out, const XmPattern& pattern, int channels) {
    if (pattern.rows < 1 || pattern.rows > 256) throw std::invalid_argument("XM pattern rows must be 1..256");
    // Packed cells carry no row or channel number; a reader places them by counting, so one cell
    // too few or too many would shift the rest.
    if (pattern.cells.size() != size_t(pattern.rows) * size_t(channels))
        throw std::invalid_argument("XM pattern cell count does not match rows x channels");
    // Packed apart first because the size goes in front of the data. A cell takes at most 5 bytes,
    // so 256 rows of 32 channels need no more than 40960.
    ByteWriter packed;
    for (const XmCell& cell : pattern.cells) writePackedCell(packed, cell);
    if (packed.bytes.size() > 0xFFFF) throw std::invalid_argument("XM pattern too large");
    out.u32(patternHeaderSize);
    out.u8(0);   // packing type
    out.u16(unsigned(pattern.rows));
    out.u16(unsigned(packed.bytes.size()));
    out.bytes.insert(out.bytes.end(), packed.bytes.begin(), packed.bytes.end());
}

uint8_t sampleType(const XmSample& sample) {
    uint8_t type = 0;
    if (sample.loopLength > 0) type = sample.pingPong ? 2 : 1;
    if (sample.sixteenBit) type |= 0x10;
    return type;
}

uint32_t bytesPerFrame(const XmSample& sample) { return sample.sixteenBit ? 2 : 1; }

void writeSampleHeader(ByteWriter& out, const XmSample& sample) {
    const uint32_t width = bytesPerFrame(sample);
    // The header counts bytes while XmSample counts frames: 1000 frames at 16 bits are written as
    // 2000. The loop fields scale the same way.
    out.u32(uint32_t(sample.data.size()) * width);
    out.u32(sample.loopStart * width);
    out.u32(sample.loopLength * width);
    out.u8(sample.volume);
    out.u8(uint8_t(sample.finetune));
    out.u8(sampleType(sample));
    out.u8(sample.panning);
    out.u8(uint8_t(sample.relativeNote));
    out.u8(0);
    out.text(sample.name, 22);
}

// Sample data is stored as differences from the previous value.
void writeSampleData(ByteWriter& out, const XmSample& sample) {
    int32_t previous = 0;
    for (int16_t value : sample.data) {
        if (sample.sixteenBit) {
            // The difference wraps modulo 65536, and so does the reader's sum: from -32768 to
            // 32767 is stored as 0xFFFF, and adding that gives 32767 again.
            out.u16(uint16_t(int32_t(value) - previous));
            previous = value;
        } else {
            // Narrowed before subtracting, so rounding never builds up: 0x12FF then 0x1300 gives
            // 0x12 and a difference of 1.
            const int32_t narrow = value >> 8;
            out.u8(uint8_t(narrow - previous));
            previous = narrow;
        }
    }
}

// Fills 12 slots of 4 bytes whatever the point count, which keeps the instrument header at a fixed
// size.
void writeEnvelope(ByteWriter& out, const std::vector<XmEnvelopePoint>& points) {
    for (int i = 0; i < maxEnvelopePoints; ++i) {
        if (i < int(points.size())) {
            out.u16(points[size_t(i)].tick);
            out.u16(points[size_t(i)].value);
        } else {
            out.u32(0);
        }
    }
}

void writeInstrument(ByteWriter& out, const XmInstrument& instrument) {
    if (instrument.volumeEnvelope.size() > size_t(maxEnvelopePoints))
        throw std::invalid_argument("XM envelopes hold at most 12 points");
    const bool hasSamples = !instrument.samples.empty();
    out.u32(hasSamples ? instrumentHeaderSize : instrumentHeaderShort);
    out.text(instrument.name, 22);
    out.u8(0);
    out.u16(unsigned(instrument.samples.size()));
    if (!hasSamples) return;

    out.u32(sampleHeaderSize);
    out.zeros(96);   // every note plays sample 0
    writeEnvelope(out, instrument.volumeEnvelope);
    writeEnvelope(out, {});
    out.u8(unsigned(instrument.volumeEnvelope.size()));
    out.u8(0);
    // An absent point (-1) is stored as 0, which is also a valid index; the bits in volumeType
    // tell the two apart.
    out.u8(instrument.sustainPoint >= 0 ? unsigned(instrument.sustainPoint) : 0);
    out.u8(instrument.loopStart >= 0 ? unsigned(instrument.loopStart) : 0);
    out.u8(instrument.loopEnd >= 0 ? unsigned(instrument.loopEnd) : 0);
    out.zeros(3);    // panning sustain and loop
    // Bit 1 turns the envelope on, 2 the sustain, 4 the loop, which needs both ends. An envelope
    // with only a sustain point gives 3.
    uint8_t volumeType = 0;
    if (!instrument.volumeEnvelope.empty()) {
        volumeType |= 1;
        if (instrument.sustainPoint >= 0) volumeType |= 2;
        if (instrument.loopStart >= 0 && instrument.loopEnd >= 0) volumeType |= 4;
    }
    out.u8(volumeType);
    out.u8(0);       // panning envelope off
    out.zeros(4);    // vibrato type, sweep, depth, rate
    out.u16(instrument.fadeout);
    out.zeros(22);   // reserved

    // Two passes, because the format puts the headers of an instrument's samples together, ahead
    // of the data of the first.
    for (const XmSample& sample : instrument.samples) writeSampleHeader(out, sample);
    for (const XmSample& sample : instrument.samples) writeSampleData(out, sample);
}

}  // namespace

XmPattern emptyPattern(int rows, int channels) {
    XmPattern pattern;
    pattern.rows = rows;
    pattern.cells.assign(size_t(rows) * size_t(channels), XmCell{});
    return pattern;
}

// Pass the channel count the pattern was made with: row 2, channel 3 of 8 is cell 19. at() throws
// only past the last cell, so a channel that is too large can land in a later row.
XmCell& cellAt(XmPattern& pattern, int channels, int row, int channel) {
    return pattern.cells.at(size_t(row) * size_t(channels) + size_t(channel));
}

std::vector<uint8_t> writeXm(const XmModule& module) {
    if (module.channels < 1 || module.channels > 32) throw std::invalid_argument("XM channels must be 1..32");
    if (module.orders.empty() || module.orders.size() > 256) throw std::invalid_argument("XM order list must hold 1..256 entries");
    if (module.patterns.size() > 256) throw std::invalid_argument("XM holds at most 256 patterns");
    if (module.instruments.size() > 128) throw std::invalid_argument("XM holds at most 128 instruments");
    // As the order list is not empty, this also rejects a module without patterns.
    for (uint8_t order : module.orders)
        if (order >= module.patterns.size()) throw std::invalid_argument("XM order names a missing pattern");

    ByteWriter out;
    out.text("Extended Module: ", 17);
    out.text(module.name, 20);
    out.u8(0x1A);
    out.text(module.trackerName, 20);
    out.u16(0x0104);
    // Counts its own 4 bytes, the eight 16-bit fields and the 256-byte order table: 4 + 16 + 256.
    out.u32(songHeaderSize);
    out.u16(unsigned(module.orders.size()));
    out.u16(unsigned(module.restartPosition));
    out.u16(unsigned(module.channels));
    out.u16(unsigned(module.patterns.size()));
    out.u16(unsigned(module.instruments.size()));
    out.u16(module.linearFrequencies ? 1 : 0);
    out.u16(unsigned(module.defaultSpeed));
    out.u16(unsigned(module.defaultBpm));
    for (int i = 0; i < 256; ++i) out.u8(i < int(module.orders.size()) ? module.orders[size_t(i)] : 0);

    for (const XmPattern& pattern : module.patterns) writePattern(out, pattern, module.channels);
    for (const XmInstrument& instrument : module.instruments) writeInstrument(out, instrument);
    return out.bytes;
}
