// The data steps of the start-up: the files, the derived buffers and the tables, with
// their progress marks on the console.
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
    const std::string damaged = std::string(dataFileName) + " is damaged\n";
    const std::vector<uint8_t> bytes =
        readDataFileOrExit(dataFileName, std::string(dataFileName) + " not found\n", damaged);
    if (bytes.size() < size_t(dataFileBytes)) fatalExit(damaged);
    ByteCursor file{bytes.data(), size_t(dataFileBytes), 0};
    for (int i = 0; i < packedBlockCount; ++i) {
        if (i == rawBytesAfterBlock) {
            std::memcpy(dotSprite, file.bytes + file.position, dotSpriteRawBytes);
            file.position += dotSpriteRawBytes;
        }
        const PackedBlock& block = packedBlocks[i];
        const UnpackResult result =
            unpackBlock(file, destinationOf(block), size_t(block.destinationBytes), size_t(block.packedSize));
        if (result.status != UnpackStatus::ok) fatalExit(damaged);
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

}  // namespace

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
