// The data steps of the start-up: the files, the derived buffers, the tables and the check
// for the files read later, with their progress marks on the console.
#include <cstring>
#include <string>

#include "data/data.h"
#include "gfx/gfx.h"
#include "platform/platform.h"

namespace {

constexpr int paletteBytes = colourTableBytes;

// Blocks followed by a progress mark, numbered from 1.
constexpr int markAfterBlock[] = {1, 10, 15, 20, 25};

constexpr const char* loadingMessage = "HULLUUUU.. kukua ennöö preelaskee mittöö... murr...";

constexpr int glowMapBytes = 256 * 256;

bool marksAfter(int blockNumber) {
    for (int n : markAfterBlock)
        if (n == blockNumber) return true;
    return false;
}

// The picture first, then the palettes, each in catalogue order.
void loadPcxFiles() {
    for (const AssetBuffer& b : assetBuffers)
        if (b.source == BufferSource::pcxPicture) loadPcxPicture(b.file, *b.byteSlot, 0);
    for (const AssetBuffer& b : assetBuffers) {
        if (b.source != BufferSource::pcxPalettes) continue;
        loadPcxPalette(b.file, *b.byteSlot);
        loadPcxPalette(b.secondFile, *b.byteSlot + paletteBytes);
    }
}

void unpackDataFile() {
    std::vector<uint8_t> bytes;
    if (!readDataFile(dataFileName, bytes)) fatalExit(std::string(dataFileName) + " not found\n");
    if (bytes.size() < size_t(dataFileBytes)) fatalExit(std::string(dataFileName) + " is damaged\n");
    ByteCursor file{bytes.data(), size_t(dataFileBytes), 0};
    for (int i = 0; i < packedBlockCount; ++i) {
        if (i == rawBytesAfterBlock) {
            std::memcpy(dotSprite, file.bytes + file.position, dotSpriteRawBytes);
            file.position += dotSpriteRawBytes;
        }
        const PackedBlock& block = packedBlocks[i];
        const UnpackResult result =
            unpackBlock(file, destinationOf(block), size_t(block.destinationBytes), size_t(block.packedSize));
        if (result.status != UnpackStatus::ok) fatalExit(std::string(dataFileName) + " is damaged\n");
        if (marksAfter(i + 1)) consoleWrite(".");
    }
}

void deriveBuffers() {
    // In catalogue order, which is the order the ghosts were allocated in.
    for (const AssetBuffer& b : assetBuffers)
        for (int line = 0; line < titleLineCount; ++line)
            if (b.byteSlot == &titleGhosts[line]) toSixBitLevels(titleLines[line], titleGhosts[line], b.bytes);
    reduceGlowLevels(glowMap, glowMapBytes);
}

// Files that two sequences read only when they start. They are looked for here, before
// the sound start-up changes the display, so that a missing one ends the show on the
// console with the message its reader would give, not in the middle of the show. The
// pictures are read here once by the reader the sequence uses, so that a damaged one
// is refused here too.
void pictureReads(const char* name) {
    std::vector<uint8_t> picture(pcxPictureBytes);
    loadPcxPicture(name, picture.data(), 0);
}

void pictureAndPaletteRead(const char* name) {
    std::vector<uint8_t> picture(pcxPictureBytes);
    uint8_t palette[paletteBytes] = {};
    loadPcxWithPalette(name, picture.data(), palette);
}

void meshOpens(const char* name) {
    if (!dataFileReadable(name)) fatalExit("\ncan't open " + std::string(name) + "\n");
}

struct LaterFile {
    const char* name;
    void (*check)(const char* name);   // ends the show with the reader's message
};
constexpr LaterFile laterFiles[] = {
    {"huone1.pcx", pictureAndPaletteRead},
    {"huone2.pcx", pictureReads},
    {"huone3.pcx", pictureReads},
    {"laati.3ds", meshOpens},
};

}  // namespace

void requireLaterFiles() {
    for (const LaterFile& file : laterFiles) file.check(file.name);
}

void precalculateTables() {
    consoleWrite(".prec");
    buildSinCosTables(sinTable, cosTable);
    // One dot per entry; the entries take microseconds, so the dots go out together.
    consoleWrite(std::string(sinTableEntries, '.'));
    consoleWrite(loadingMessage);
    for (int row = 0; row < tunnelRows; ++row) {
        consoleWrite(".");
        buildTunnelRow(row, tunnelDepthTable, tunnelAngleTable);
    }
}

void loadDataFiles() {
    consoleWrite(".data");
    loadPcxFiles();
    unpackDataFile();
    deriveBuffers();
}
