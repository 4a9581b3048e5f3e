// The data steps of the start-up: the files, the derived buffers, the tables and the check
// for the files read later, with their progress marks on the console.
#include <cstring>
#include <string>

#include "data/data.h"
#include "gfx/gfx.h"
#include "platform/platform.h"

namespace {

constexpr int paletteBytes = 768;

// Blocks followed by a progress mark, numbered from 1.
constexpr int markAfterBlock[] = {1, 10, 15, 20, 25};

constexpr const char* loadingMessage = "HULLUUUU.. kukua ennöö preelaskee mittöö... murr...";

struct GhostPair {
    uint8_t** line;
    uint8_t** ghost;
    int bytes;
};
// In the order they are derived.
constexpr GhostPair ghostPairs[] = {
    {&titleLine1, &titleGhost1, 101 * 25}, {&titleLine4, &titleGhost4, 74 * 21},
    {&titleLine2, &titleGhost2, 111 * 21}, {&titleLine3, &titleGhost3, 69 * 25},
    {&titleLine5, &titleGhost5, 115 * 25}, {&titleLine6, &titleGhost6, 103 * 24},
    {&titleLine7, &titleGhost7, 81 * 21},  {&titleLine8, &titleGhost8, 91 * 20},
};
constexpr int glowMapBytes = 256 * 256;

[[noreturn]] void damaged(const char* fileName) {
    consoleWrite(std::string(fileName) + " is damaged\n");
    platformExit(255);
}

bool marksAfter(int blockNumber) {
    for (int n : markAfterBlock)
        if (n == blockNumber) return true;
    return false;
}

void loadPalettes() {
    loadPcxPalette("cm1.pcx", paletteBank6);
    loadPcxPalette("valo-x.pcx", paletteBank6 + paletteBytes);
    loadPcxPalette("vesi.pcx", paletteBank7);
    loadPcxPalette("land1.pcx", paletteBank7 + paletteBytes);
    loadPcxPalette("end2.pcx", paletteBank8);
    loadPcxPalette("kuva1.pcx", paletteBank8 + paletteBytes);
}

void unpackDataFile() {
    std::vector<uint8_t> bytes;
    if (!readDataFile(dataFileName, bytes)) {
        consoleWrite(std::string(dataFileName) + " not found\n");
        platformExit(255);
    }
    if (bytes.size() < size_t(dataFileBytes)) damaged(dataFileName);
    ByteCursor file{bytes.data(), size_t(dataFileBytes), 0};
    for (int i = 0; i < packedBlockCount; ++i) {
        if (i == rawBytesAfterBlock) {
            std::memcpy(dotSprite, file.bytes + file.position, dotSpriteRawBytes);
            file.position += dotSpriteRawBytes;
        }
        const PackedBlock& block = packedBlocks[i];
        const UnpackResult result = unpackBlock(file, *block.destination + block.destinationOffset,
                                                size_t(block.destinationBytes), size_t(block.packedSize));
        if (result.status != UnpackStatus::ok) damaged(dataFileName);
        if (marksAfter(i + 1)) consoleWrite(".");
    }
}

void deriveBuffers() {
    for (const GhostPair& p : ghostPairs) toSixBitLevels(*p.line, *p.ghost, p.bytes);
    reduceGlowLevels(glowMap, glowMapBytes);
}

// Files that two sequences read only when they start. They are looked for here, before
// the sound start-up changes the display, so that a missing one ends the show on the
// console with the message its reader would give, not in the middle of the show.
struct LaterFile {
    const char* name;
    const char* missingFormat;   // one %s
};
constexpr LaterFile laterFiles[] = {
    {"huone1.pcx", "%s not found\n"},
    {"huone2.pcx", "%s not found\n"},
    {"huone3.pcx", "%s not found\n"},
    {"laati.3ds", "\ncan't open %s\n"},
};

}  // namespace

void requireLaterFiles() {
    for (const LaterFile& file : laterFiles) {
        if (dataFileReadable(file.name)) continue;
        std::string message = file.missingFormat;
        message.replace(message.find("%s"), 2, file.name);
        consoleWrite(message);
        platformExit(255);
    }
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
    loadPcxPicture("retro1.pcx", retroPicture, 0);
    loadPalettes();
    unpackDataFile();
    deriveBuffers();
}
