// The XM reader of the sound layer: checks a file's structure before the player sees it,
// and takes the sync commands (effect type 32) out of the patterns, so that the player
// never hears them and the machine can fire them itself.
//
// Layout of an XM 1.04 file, all little-endian: a song header (signature, version, header
// size counted from offset 60, counts, order table); each pattern with its own header and
// its packed cells; each instrument with its header, its sample headers, then the data of
// its samples. Patterns and samples are numbered from 0 in messages, instruments from 1,
// as trackers show them.
#include <cstring>

#include "platform/platform_internal.h"

namespace {

// Works in two phases: a read-only walk from the song header through patterns and instruments,
// then a write that zeroes the sync bytes found on the way. Each check starts at the offset where
// the previous one ended, so they must run in file order, and the first problem stops the walk
// with a message; an empty string means success. The header check supplies the channel, pattern
// and instrument counts that the later checks loop over. Bytes are overwritten in place and never
// inserted or removed, so every size and offset in the file stays valid.
constexpr char signature[] = "Extended Module: ";
constexpr size_t signatureLength = sizeof(signature) - 1;
constexpr size_t versionOffset = 58;
constexpr size_t headerSizeOffset = 60;
constexpr uint32_t supportedVersion = 0x0104;
constexpr size_t songFieldsSize = 20;          // from offset 60 up to the order table
// Nine bytes reach just past the last field read here, the packed size at offsets 7 and 8.
constexpr size_t patternHeaderMinimum = 9;
// Ends right after the sample count at offsets 27 and 28, which is all an instrument without
// samples needs.
constexpr size_t instrumentHeaderMinimum = 29;
constexpr size_t instrumentHeaderWithSamples = 241;   // through the fadeout field
constexpr size_t sampleHeaderMinimum = 40;
constexpr int maxChannels = 32;
// This limit and maxRows keep pattern and row numbers at 255 or below, so they fit the uint8_t
// fields of SyncCommand.
constexpr int maxPatterns = 256;
constexpr int maxInstruments = 128;
constexpr int maxOrders = 256;
constexpr int maxRows = 256;
// Also the size of the lengths array in checkInstruments, so the count must be checked before that
// array is filled.
constexpr int maxSamplesPerInstrument = 16;
constexpr uint8_t syncEffect = 32;
constexpr uint8_t packedCellFlag = 0x80;
constexpr int fieldsPerCell = 5;                // note, instrument, volume, effect, parameter
constexpr int effectField = 3;
constexpr int parameterField = 4;

// Little-endian reads over the file's bytes, held by reference. u16 and u32 do no bounds check:
// call holds for the range first.
struct Reader {
    const std::vector<uint8_t>& bytes;
    // The sum is taken in 64 bits, so a 32-bit size read from the file cannot wrap it round to a
    // small number.
    bool holds(uint64_t offset, uint64_t length) const { return offset + length <= bytes.size(); }
    uint32_t u16(uint64_t offset) const {
        return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8;
    }
    uint32_t u32(uint64_t offset) const { return u16(offset) | u16(offset + 2) << 16; }
};

// A caller can pass an unfinished problem and append the rest: "has " followed by 300 and its tail
// gives "pattern 3 has 300 rows (1 to 256 allowed)".
std::string numbered(const char* what, uint64_t n, const char* problem) {
    return std::string(what) + " " + std::to_string(n) + " " + problem;
}

// Decodes the packed cells of one pattern, noting syncs and where their bytes sit.
// False when a cell runs past the pattern's packed data.
bool scanCells(const std::vector<uint8_t>& bytes, uint64_t begin, uint64_t end, int pattern,
               int rows, int channels, std::vector<SyncCommand>& syncs,
               std::vector<uint64_t>& toClear) {
    const int cellCount = rows * channels;
    uint64_t at = begin;
    // Data that stops between two cells is accepted, and the remaining cells count as empty; a
    // packed size of 0 is thus a wholly empty pattern.
    for (int cell = 0; cell < cellCount && at < end; ++cell) {
        int64_t field[fieldsPerCell] = {-1, -1, -1, -1, -1};   // byte offset of each field
        const uint8_t lead = bytes[at];
        // Bits 0 to 4 of the lead byte say which fields follow. The bytes 0x98 0x20 0x05 hold only
        // an effect and a parameter: effect 32 with value 5.
        if (lead & packedCellFlag) {
            ++at;
            for (int f = 0; f < fieldsPerCell; ++f) {
                if (!(lead & (1 << f))) continue;
                if (at >= end) return false;
                field[f] = int64_t(at++);
            }
        } else {
            // Without the flag the lead byte is itself the note, so it is not skipped and the cell
            // takes five bytes.
            if (at + fieldsPerCell > end) return false;
            for (int f = 0; f < fieldsPerCell; ++f) field[f] = int64_t(at++);
        }
        if (field[effectField] < 0 || bytes[uint64_t(field[effectField])] != syncEffect) continue;
        SyncCommand sync;
        sync.pattern = uint8_t(pattern);
        // Cells run across the channels, then down the rows: with 8 channels, cell 19 is row 2,
        // channel 3.
        sync.row = uint8_t(cell / channels);
        sync.channel = uint8_t(cell % channels);
        sync.value = field[parameterField] < 0 ? 0 : bytes[uint64_t(field[parameterField])];
        syncs.push_back(sync);
        // Only offsets are noted here, because a later check may still reject the file.
        toClear.push_back(uint64_t(field[effectField]));
        if (field[parameterField] >= 0) toClear.push_back(uint64_t(field[parameterField]));
    }
    return true;
}

std::string checkSongHeader(const Reader& in, XmLayout& layout, int& instruments,
                            uint64_t& next) {
    // Covers everything up to the header size field, so the version and that size can be read
    // below.
    if (!in.holds(0, headerSizeOffset + 4) ||
        std::memcmp(in.bytes.data(), signature, signatureLength) != 0)
        return "not an XM module";
    const uint32_t version = in.u16(versionOffset);
    if (version != supportedVersion)
        return "XM version " + std::to_string(version >> 8) + "." +
               std::to_string((version & 0xFF) / 10) + std::to_string((version & 0xFF) % 10) +
               " is not supported";
    const uint64_t headerSize = in.u32(headerSizeOffset);
    if (headerSize < songFieldsSize || !in.holds(headerSizeOffset, headerSize))
        return "the song header runs past the end of the file";
    const uint64_t fields = headerSizeOffset + 4;
    const int orders = int(in.u16(fields));
    layout.channels = int(in.u16(fields + 4));
    layout.patterns = int(in.u16(fields + 6));
    instruments = int(in.u16(fields + 8));
    if (orders < 1 || orders > maxOrders)
        return "an order list of " + std::to_string(orders) + " entries (1 to 256 allowed)";
    // The order table has one byte per entry after the 20 bytes of fields, so 256 orders need a
    // header size of at least 276.
    if (headerSize < songFieldsSize + uint64_t(orders))
        return "the song header is too short for its order list";
    if (layout.channels < 1 || layout.channels > maxChannels)
        return std::to_string(layout.channels) + " channels (1 to 32 allowed)";
    if (layout.patterns > maxPatterns)
        return std::to_string(layout.patterns) + " patterns (at most 256 allowed)";
    if (instruments > maxInstruments)
        return std::to_string(instruments) + " instruments (at most 128 allowed)";
    next = headerSizeOffset + headerSize;
    return {};
}

std::string checkPatterns(const Reader& in, XmLayout& layout, uint64_t& next,
                          std::vector<SyncCommand>& syncs, std::vector<uint64_t>& toClear) {
    for (int p = 0; p < layout.patterns; ++p) {
        if (!in.holds(next, 4)) return numbered("pattern", uint64_t(p), "runs past the end of the file");
        // The stored size is used to find the cells, so a header longer than nine bytes is stepped
        // over correctly.
        const uint64_t headerSize = in.u32(next);
        if (headerSize < patternHeaderMinimum) return numbered("pattern", uint64_t(p), "has a damaged header");
        if (!in.holds(next, headerSize)) return numbered("pattern", uint64_t(p), "runs past the end of the file");
        const int rows = int(in.u16(next + 5));
        const uint64_t packedSize = in.u16(next + 7);
        if (rows < 1 || rows > maxRows)
            return numbered("pattern", uint64_t(p), "has ") + std::to_string(rows) + " rows (1 to 256 allowed)";
        const uint64_t data = next + headerSize;
        if (!in.holds(data, packedSize)) return numbered("pattern", uint64_t(p), "runs past the end of the file");
        if (!scanCells(in.bytes, data, data + packedSize, p, rows, layout.channels, syncs, toClear))
            return numbered("pattern", uint64_t(p), "has a cell cut off by the end of its data");
        // Moves on by the stored size, not by where decoding stopped, so spare bytes after the
        // last cell do no harm.
        next = data + packedSize;
    }
    return {};
}

std::string checkInstruments(const Reader& in, int instruments, uint64_t next) {
    for (int i = 1; i <= instruments; ++i) {
        const uint64_t start = next;
        if (!in.holds(start, instrumentHeaderMinimum))
            return numbered("instrument", uint64_t(i), "runs past the end of the file");
        const uint64_t headerSize = in.u32(start);
        const int samples = int(in.u16(start + 27));
        if (headerSize < instrumentHeaderMinimum ||
            (samples > 0 && headerSize < instrumentHeaderWithSamples))
            return numbered("instrument", uint64_t(i), "has a damaged header");
        if (samples > maxSamplesPerInstrument)
            return numbered("instrument", uint64_t(i), "has ") + std::to_string(samples) +
                   " samples (at most 16 allowed)";
        if (!in.holds(start, headerSize))
            return numbered("instrument", uint64_t(i), "runs past the end of the file");
        next = start + headerSize;
        if (samples == 0) continue;

        // Lies beyond the 29-byte minimum; it is readable because an instrument with samples has
        // passed the 241-byte check.
        const uint64_t sampleHeaderSize = in.u32(start + 29);
        if (sampleHeaderSize < sampleHeaderMinimum)
            return numbered("instrument", uint64_t(i), "has a damaged sample header size");
        // All of an instrument's sample headers come before any sample data, so the lengths are
        // kept for the second loop.
        uint64_t lengths[maxSamplesPerInstrument] = {};
        for (int s = 0; s < samples; ++s) {
            if (!in.holds(next, sampleHeaderSize))
                return numbered("instrument", uint64_t(i), "runs past the end of the file");
            lengths[s] = in.u32(next);
            next += sampleHeaderSize;
        }
        for (int s = 0; s < samples; ++s) {
            if (!in.holds(next, lengths[s]))
                return numbered("sample", uint64_t(s), "of instrument ") + std::to_string(i) +
                       " runs past the end of the file";
            next += lengths[s];
        }
    }
    return {};
}

}  // namespace

// Running it again on the same bytes finds no syncs, since the first run cleared them, so keep the
// first result. On failure the bytes are unchanged and syncs is empty, but layout may be partly
// filled.
std::string stripXmSyncs(std::vector<uint8_t>& bytes, XmLayout& layout,
                         std::vector<SyncCommand>& syncs) {
    layout = XmLayout{};
    syncs.clear();
    const Reader in{bytes};
    int instruments = 0;
    uint64_t next = 0;
    std::vector<uint64_t> toClear;
    std::string problem = checkSongHeader(in, layout, instruments, next);
    if (problem.empty()) problem = checkPatterns(in, layout, next, syncs, toClear);
    if (problem.empty()) problem = checkInstruments(in, instruments, next);
    if (!problem.empty()) {
        syncs.clear();
        return problem;
    }
    // Effect 0 with parameter 0 does nothing in XM. The packed lead byte keeps its bits, so the
    // cell still has the same length.
    for (uint64_t at : toClear) bytes[at] = 0;
    return {};
}

