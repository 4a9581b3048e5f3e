// The show's three PCX readers. They rely on the file being a 320x200 picture with
// 320-byte lines and its palette in the last 768 bytes; the two that take pixels check
// that the header says so, and the decoding itself never looks at it.
#include <algorithm>
#include <string>

#include "data/data.h"
#include "platform/platform.h"

namespace {

constexpr uint8_t runFlag = 0xC0;
constexpr uint8_t runCountMask = 0x3F;
constexpr uint8_t endOfFileByte = 0xFF;   // a read past the end: a run of 63 of 0xFF

// The file read one byte at a time, as a stream that yields 0xFF past its end.
struct ByteStream {
    const std::vector<uint8_t>& bytes;
    size_t position = 0;
    bool atEnd() const { return position >= bytes.size(); }
    uint8_t next() { return atEnd() ? endOfFileByte : bytes[position++]; }
};

// Header fields, little-endian words.
constexpr size_t bitsPerPixelAt = 3;
constexpr size_t xMinAt = 4;
constexpr size_t yMinAt = 6;
constexpr size_t xMaxAt = 8;
constexpr size_t yMaxAt = 10;
constexpr size_t planesAt = 65;
constexpr size_t bytesPerLineAt = 66;
constexpr uint8_t eightBits = 8;
constexpr uint8_t onePlane = 1;

int headerWord(const std::vector<uint8_t>& file, size_t at) { return file[at] | file[at + 1] << 8; }

// The picture's extent from its window, xMax - xMin + 1, in the header's 16-bit words.
int extent(const std::vector<uint8_t>& file, size_t minAt, size_t maxAt) {
    return uint16_t(headerWord(file, maxAt) - headerWord(file, minAt)) + 1;
}

[[noreturn]] void fail(const char* fileName, const char* what) { fatalExit(std::string(fileName) + what); }

std::vector<uint8_t> readOrFail(const char* fileName) {
    return readDataFileOrExit(fileName, std::string(fileName) + " not found\n", std::string(fileName) + " is damaged\n");
}

}  // namespace

PcxStatus checkPcxPixelLayout(const std::vector<uint8_t>& file) {
    if (file.size() < size_t(pcxHeaderBytes)) return PcxStatus::notEightBitOnePlane;
    if (file[bitsPerPixelAt] != eightBits || file[planesAt] != onePlane) return PcxStatus::notEightBitOnePlane;
    return PcxStatus::ok;
}

PcxStatus checkPcxScreenPicture(const std::vector<uint8_t>& file) {
    const PcxStatus layout = checkPcxPixelLayout(file);
    if (layout != PcxStatus::ok) return layout;
    if (extent(file, xMinAt, xMaxAt) != pcxPictureWidth || extent(file, yMinAt, yMaxAt) != pcxPictureHeight ||
        headerWord(file, bytesPerLineAt) != pcxPictureWidth)
        return PcxStatus::notScreenSized;
    return PcxStatus::ok;
}

PcxStatus decodePcxPicture(const std::vector<uint8_t>& file, uint8_t* destination, int skip) {
    ByteStream in{file, size_t(pcxHeaderBytes) + size_t(skip > 0 ? skip : 0)};
    size_t i = 0;
    while (i < size_t(pcxPictureBytes)) {
        if (in.atEnd()) {
            // Past the end every code is a run of 63 of 0xFF: the rest is index 255, and
            // the run that crosses the last byte is cut there.
            std::fill(destination + i, destination + pcxPictureBytes, endOfFileByte);
            return PcxStatus::ok;
        }
        const uint8_t b = in.next();
        if ((b & runFlag) != runFlag) {
            destination[i++] = b;
            continue;
        }
        const size_t count = b & runCountMask;
        const uint8_t value = in.next();
        if (count > size_t(pcxPictureBytes) - i) return PcxStatus::runPastEnd;
        std::fill(destination + i, destination + i + count, value);
        i += count;
    }
    return PcxStatus::ok;
}

PcxStatus decodePcxPalette(const std::vector<uint8_t>& file, uint8_t* palette) {
    if (file.size() < size_t(pcxPaletteBytes)) return PcxStatus::tooShort;
    ByteStream in{file, file.size() - pcxPaletteBytes};
    // The 0x0C marker before the palette is not looked at. A byte past the end would
    // store 0 (the end-of-file value divided by 4, truncated toward zero); with at least
    // 768 bytes in the file there is none.
    for (int i = 0; i < pcxPaletteBytes; ++i) palette[i] = in.atEnd() ? 0 : uint8_t(in.next() >> 2);
    return PcxStatus::ok;
}

// The header is checked before a byte of the destination is written.
void loadPcxPicture(const char* fileName, uint8_t* destination, int skip) {
    const std::vector<uint8_t> file = readOrFail(fileName);
    if (checkPcxScreenPicture(file) != PcxStatus::ok || decodePcxPicture(file, destination, skip) != PcxStatus::ok)
        fail(fileName, " is damaged\n");
}

void loadPcxWithPalette(const char* fileName, uint8_t* destination, uint8_t* palette) {
    const std::vector<uint8_t> file = readOrFail(fileName);
    if (checkPcxScreenPicture(file) != PcxStatus::ok || decodePcxPicture(file, destination, 0) != PcxStatus::ok ||
        decodePcxPalette(file, palette) != PcxStatus::ok)
        fail(fileName, " is damaged\n");
}

void loadPcxPalette(const char* fileName, uint8_t* palette) {
    const std::vector<uint8_t> file = readOrFail(fileName);
    if (decodePcxPalette(file, palette) != PcxStatus::ok) fail(fileName, " is damaged\n");
}
