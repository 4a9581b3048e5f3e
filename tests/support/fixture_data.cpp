/*
 * Makes up a small data set from index arithmetic and passes it through the project's own PCX and
 * block writers. writeFixtureDataSet encodes the tabled pictures one by one, then has
 * fixtureDataFile lay the packed blocks end to end with the raw sprite among them. The contents
 * follow from the index, so a test can recompute the bytes it expects.
 */
#include "support/fixture_data.h"

#include <stdexcept>

#include "data/data.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "writers/pack.h"
#include "writers/pcx.h"

namespace {

constexpr int patternPeriod = 16;

struct PcxFixture {
    const char* name;
    int width;
    int height;
};
// A row's position is the file index that shifts its bands and palette, so reordering the rows
// changes the pictures.
constexpr PcxFixture pcxFixtures[] = {
    {"retro1.pcx", 320, 200}, {"cm1.pcx", 320, 200},    {"valo-x.pcx", 320, 200},
    {"vesi.pcx", 320, 200},   {"land1.pcx", 320, 200},  {"end2.pcx", 320, 200},
    {"kuva1.pcx", 320, 200},  {"huone1.pcx", 320, 200}, {"huone2.pcx", 320, 200},
    {"huone3.pcx", 320, 200}, {"page02.pcx", 512, 512}, {"page04.pcx", 256, 256},
    {"page05.pcx", 128, 128},
};

// A picture and palette that differ from file to file: diagonal bands and a ramp.
std::vector<uint8_t> fixturePcx(int fileIndex, int width, int height) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height));
    // The byte cast wraps: file 10 at (511, 511) gives 255 + 160 = 415, stored as 159.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t((x + y) / 4 + fileIndex * 16);
    std::vector<uint8_t> palette(colourTableBytes);
    // Entry 5 of file 2 gets the levels 7, 9 and 11.
    for (int i = 0; i < colourTableBytes; ++i) palette[size_t(i)] = uint8_t((i / 3 + fileIndex * (i % 3 + 1)) & 0x3F);
    return writePcx(width, height, pixels.data(), palette.data());
}

}  // namespace

// Byte 17 of block 2 is 2 * 3 + 1 * 5 = 11, the same as byte 1.
std::vector<uint8_t> fixtureBlockContents(int blockIndex) {
    const PackedBlock& block = packedBlocks[blockIndex];
    std::vector<uint8_t> bytes(size_t(block.destinationBytes));
    // Six-bit values, so that the palette banks hold valid levels too.
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = uint8_t((blockIndex * 3 + int(i % patternPeriod) * 5) & 0x3F);
    return bytes;
}

std::vector<uint8_t> fixtureDotSprite() {
    std::vector<uint8_t> bytes(static_cast<size_t>(dotSpriteRawBytes));
    for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = uint8_t(i * 10);
    return bytes;
}

std::vector<uint8_t> fixtureDataFile() {
    std::vector<uint8_t> file;
    for (int i = 0; i < packedBlockCount; ++i) {
        if (i == rawBytesAfterBlock) {
            const std::vector<uint8_t> raw = fixtureDotSprite();
            file.insert(file.end(), raw.begin(), raw.end());
        }
        const std::vector<uint8_t> contents = fixtureBlockContents(i);
        std::vector<uint8_t> packed = packBlock(contents.data(), contents.size());
        if (packed.size() > size_t(packedBlocks[i].packedSize))
            throw std::runtime_error(std::string("fixture block too large: ") + bufferOf(packedBlocks[i]).name);
        // The size check has to come first, as resize would silently cut a longer block. Zeros
        // fill a shorter one, so the next block starts at its expected offset.
        packed.resize(size_t(packedBlocks[i].packedSize), 0);
        file.insert(file.end(), packed.begin(), packed.end());
    }
    return file;
}

void writeFixtureDataSet(const std::string& folder) {
    int index = 0;
    for (const PcxFixture& f : pcxFixtures)
        writeFileBytes(folder + "/" + f.name, fixturePcx(index++, f.width, f.height));
    writeFileBytes(folder + "/" + dataFileName, fixtureDataFile());
}
