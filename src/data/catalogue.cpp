// The catalogue of the show's shared buffers and of the blocks of "moekke.dat": both
// tables are constant data, so the stand-in generator and the tests read the same rows
// the loader uses.
#include <new>

#include "data/data.h"
#include "gfx/gfx.h"
#include "platform/platform.h"

uint8_t* paletteBank1 = nullptr;
uint8_t* paletteBank2 = nullptr;
uint8_t* paletteBank3 = nullptr;
uint8_t* paletteBank4 = nullptr;
uint8_t* paletteBank5 = nullptr;
uint8_t* paletteBank6 = nullptr;
uint8_t* paletteBank7 = nullptr;
uint8_t* paletteBank8 = nullptr;
uint8_t* introBackdrop = nullptr;
uint8_t* landColourMap = nullptr;
uint8_t* landHeightMap = nullptr;
uint8_t* retroPicture = nullptr;
uint8_t* titleLine1 = nullptr;
uint8_t* titleLine4 = nullptr;
uint8_t* titleLine2 = nullptr;
uint8_t* titleLine3 = nullptr;
uint8_t* titleLine5 = nullptr;
uint8_t* titleLine6 = nullptr;
uint8_t* titleLine7 = nullptr;
uint8_t* titleLine8 = nullptr;
uint8_t* lineMarkerA = nullptr;
uint8_t* lineMarkerB = nullptr;
uint8_t* lineMarkerC = nullptr;
uint8_t* lineMarkerD = nullptr;
uint8_t* titleGhost1 = nullptr;
uint8_t* titleGhost4 = nullptr;
uint8_t* titleGhost2 = nullptr;
uint8_t* titleGhost3 = nullptr;
uint8_t* titleGhost5 = nullptr;
uint8_t* titleGhost6 = nullptr;
uint8_t* titleGhost7 = nullptr;
uint8_t* titleGhost8 = nullptr;
uint8_t* dotSprite = nullptr;
uint8_t* table4 = nullptr;
uint8_t* picture4 = nullptr;
uint8_t* table9 = nullptr;
uint8_t* picture9 = nullptr;
uint8_t* glowMap = nullptr;
uint8_t* table17 = nullptr;
uint8_t* picture17 = nullptr;
uint8_t* sprite13 = nullptr;
uint8_t* sprites17 = nullptr;
uint8_t* captions9 = nullptr;
uint8_t* picture14 = nullptr;
uint8_t* table14 = nullptr;
uint8_t* blobSprite = nullptr;
uint8_t* tunnelTexture = nullptr;
uint8_t* tunnelShadeTable = nullptr;
uint8_t* map13 = nullptr;
uint8_t* table13 = nullptr;
uint8_t* picture18 = nullptr;
uint8_t* tunnelOverlays = nullptr;
uint8_t* picture5 = nullptr;
uint8_t* table5 = nullptr;
uint8_t* texture6 = nullptr;
uint8_t* shadeTable6 = nullptr;
uint8_t* picture15 = nullptr;
uint8_t* table15 = nullptr;
uint8_t* map5 = nullptr;
uint8_t* frames10 = nullptr;
uint8_t* map12 = nullptr;
uint8_t* picture16 = nullptr;
uint8_t* table16 = nullptr;
uint8_t* texture18 = nullptr;
uint8_t* shadeTable18 = nullptr;
uint8_t* overlay2a = nullptr;
uint8_t* overlay2b = nullptr;
uint8_t* overlay2c = nullptr;
uint8_t* map8 = nullptr;
uint8_t* tunnelDepthTable = nullptr;
uint8_t* tunnelAngleTable = nullptr;
int32_t* sinTable = nullptr;
int32_t* cosTable = nullptr;

const AssetBuffer assetBuffers[assetBufferCount] = {
    {"paletteBank1", 1536, &paletteBank1, nullptr},
    {"paletteBank2", 1536, &paletteBank2, nullptr},
    {"paletteBank3", 1536, &paletteBank3, nullptr},
    {"paletteBank4", 1536, &paletteBank4, nullptr},
    {"paletteBank5", 1536, &paletteBank5, nullptr},
    {"paletteBank6", 1536, &paletteBank6, nullptr},
    {"paletteBank7", 1536, &paletteBank7, nullptr},
    {"paletteBank8", 1536, &paletteBank8, nullptr},
    {"introBackdrop", 64000, &introBackdrop, nullptr},
    {"landColourMap", 65536, &landColourMap, nullptr},
    {"landHeightMap", 65536, &landHeightMap, nullptr},
    {"backBuffer", 64000, &backBuffer, nullptr},
    {"secondBuffer", 64000, &secondBuffer, nullptr},
    {"retroPicture", 64000, &retroPicture, nullptr},
    {"titleLine1", 2525, &titleLine1, nullptr},
    {"titleLine4", 1554, &titleLine4, nullptr},
    {"titleLine2", 2331, &titleLine2, nullptr},
    {"titleLine3", 1725, &titleLine3, nullptr},
    {"titleLine5", 2875, &titleLine5, nullptr},
    {"titleLine6", 2472, &titleLine6, nullptr},
    {"titleLine7", 1701, &titleLine7, nullptr},
    {"titleLine8", 1820, &titleLine8, nullptr},
    {"lineMarkerA", 884, &lineMarkerA, nullptr},
    {"lineMarkerB", 891, &lineMarkerB, nullptr},
    {"lineMarkerC", 704, &lineMarkerC, nullptr},
    {"lineMarkerD", 1260, &lineMarkerD, nullptr},
    {"titleGhost1", 2525, &titleGhost1, nullptr},
    {"titleGhost4", 1554, &titleGhost4, nullptr},
    {"titleGhost2", 2331, &titleGhost2, nullptr},
    {"titleGhost3", 1725, &titleGhost3, nullptr},
    {"titleGhost5", 2875, &titleGhost5, nullptr},
    {"titleGhost6", 2472, &titleGhost6, nullptr},
    {"titleGhost7", 1701, &titleGhost7, nullptr},
    {"titleGhost8", 1820, &titleGhost8, nullptr},
    {"dotSprite", 49, &dotSprite, nullptr},
    {"table4", 65536, &table4, nullptr},
    {"picture4", 64000, &picture4, nullptr},
    {"table9", 65536, &table9, nullptr},
    {"picture9", 64000, &picture9, nullptr},
    {"glowMap", 65536, &glowMap, nullptr},
    {"table17", 65536, &table17, nullptr},
    {"picture17", 64000, &picture17, nullptr},
    {"sprite13", 32899, &sprite13, nullptr},
    {"sprites17", 22096, &sprites17, nullptr},
    {"captions9", 32369, &captions9, nullptr},
    {"picture14", 64000, &picture14, nullptr},
    {"table14", 65536, &table14, nullptr},
    {"blobSprite", 3844, &blobSprite, nullptr},
    {"tunnelTexture", 65536, &tunnelTexture, nullptr},
    {"tunnelShadeTable", 65536, &tunnelShadeTable, nullptr},
    {"map13", 65536, &map13, nullptr},
    {"table13", 65536, &table13, nullptr},
    {"picture18", 64000, &picture18, nullptr},
    {"tunnelOverlays", 34210, &tunnelOverlays, nullptr},
    {"picture5", 64000, &picture5, nullptr},
    {"table5", 65536, &table5, nullptr},
    {"texture6", 65536, &texture6, nullptr},
    {"shadeTable6", 65536, &shadeTable6, nullptr},
    {"picture15", 64000, &picture15, nullptr},
    {"table15", 65536, &table15, nullptr},
    {"map5", 65536, &map5, nullptr},
    {"frames10", 512000, &frames10, nullptr},
    {"map12", 65536, &map12, nullptr},
    {"picture16", 64000, &picture16, nullptr},
    {"table16", 65536, &table16, nullptr},
    {"texture18", 65536, &texture18, nullptr},
    {"shadeTable18", 65536, &shadeTable18, nullptr},
    {"overlay2a", 64000, &overlay2a, nullptr},
    {"overlay2b", 64000, &overlay2b, nullptr},
    {"overlay2c", 64000, &overlay2c, nullptr},
    {"map8", 65536, &map8, nullptr},
    {"sinTable", 16384, nullptr, &sinTable},
    {"cosTable", 16384, nullptr, &cosTable},
    {"tunnelDepthTable", 256000, &tunnelDepthTable, nullptr},
    {"tunnelAngleTable", 256000, &tunnelAngleTable, nullptr},
};

const PackedBlock packedBlocks[packedBlockCount] = {
    {"paletteBank1", 1252, &paletteBank1, 1536, 0},  // block 1
    {"paletteBank2", 1322, &paletteBank2, 1536, 0},  // block 2
    {"paletteBank3", 958, &paletteBank3, 1536, 0},  // block 3
    {"paletteBank4", 1307, &paletteBank4, 1536, 0},  // block 4
    {"paletteBank5", 1376, &paletteBank5, 1536, 0},  // block 5
    {"titleLine1", 511, &titleLine1, 2525, 0},  // block 6
    {"titleLine4", 393, &titleLine4, 1554, 0},  // block 7
    {"titleLine2", 489, &titleLine2, 2331, 0},  // block 8
    {"titleLine3", 369, &titleLine3, 1725, 0},  // block 9
    {"titleLine5", 513, &titleLine5, 2875, 0},  // block 10
    {"titleLine6", 532, &titleLine6, 2472, 0},  // block 11
    {"titleLine7", 354, &titleLine7, 1701, 0},  // block 12
    {"titleLine8", 427, &titleLine8, 1820, 0},  // block 13
    {"lineMarkerA", 358, &lineMarkerA, 884, 0},  // block 14
    {"lineMarkerB", 346, &lineMarkerB, 891, 0},  // block 15
    {"lineMarkerC", 252, &lineMarkerC, 704, 0},  // block 16
    {"lineMarkerD", 430, &lineMarkerD, 1260, 0},  // block 17
    {"landColourMap", 48138, &landColourMap, 65536, 0},  // block 18
    {"landHeightMap", 35665, &landHeightMap, 65536, 0},  // block 19
    {"table4", 8312, &table4, 65536, 0},  // block 20
    {"picture4", 22126, &picture4, 64000, 0},  // block 21
    {"picture9", 31164, &picture9, 64000, 0},  // block 22
    {"table9", 9976, &table9, 65536, 0},  // block 23
    {"glowMap", 41708, &glowMap, 65536, 0},  // block 24
    {"table17", 9769, &table17, 65536, 0},  // block 25
    {"picture17", 46101, &picture17, 64000, 0},  // block 26
    {"introBackdrop", 1526, &introBackdrop, 64000, 0},  // block 27
    {"sprite13", 10497, &sprite13, 32899, 0},  // block 28
    {"sprites17", 5102, &sprites17, 22096, 0},  // block 29
    {"captions9", 6754, &captions9, 32369, 0},  // block 30
    {"picture14", 44443, &picture14, 64000, 0},  // block 31
    {"table14", 13281, &table14, 65536, 0},  // block 32
    {"blobSprite", 1923, &blobSprite, 3844, 0},  // block 33
    {"tunnelTexture", 44963, &tunnelTexture, 65536, 0},  // block 34
    {"tunnelShadeTable", 10545, &tunnelShadeTable, 65536, 0},  // block 35
    {"map13", 185, &map13, 65536, 0},  // block 36
    {"table13", 3460, &table13, 65536, 0},  // block 37
    {"picture18", 6200, &picture18, 64000, 0},  // block 38
    {"tunnelOverlays", 7749, &tunnelOverlays, 34210, 0},  // block 39
    {"picture5", 23898, &picture5, 64000, 0},  // block 40
    {"table5", 10272, &table5, 65536, 0},  // block 41
    {"texture6", 26214, &texture6, 65536, 0},  // block 42
    {"shadeTable6", 9724, &shadeTable6, 65536, 0},  // block 43
    {"picture15", 37453, &picture15, 64000, 0},  // block 44
    {"table15", 11798, &table15, 65536, 0},  // block 45
    {"map5", 30074, &map5, 65536, 0},  // block 46
    {"frames10", 23864, &frames10, 64000, 0},  // block 47
    {"frames10", 29191, &frames10, 64000, 64000},  // block 48
    {"frames10", 36583, &frames10, 64000, 128000},  // block 49
    {"frames10", 26267, &frames10, 64000, 192000},  // block 50
    {"frames10", 27754, &frames10, 64000, 256000},  // block 51
    {"frames10", 28589, &frames10, 64000, 320000},  // block 52
    {"frames10", 26215, &frames10, 64000, 384000},  // block 53
    {"frames10", 28026, &frames10, 64000, 448000},  // block 54
    {"map12", 32836, &map12, 65536, 0},  // block 55
    {"picture16", 21091, &picture16, 64000, 0},  // block 56
    {"table16", 9844, &table16, 65536, 0},  // block 57
    {"texture18", 27940, &texture18, 65536, 0},  // block 58
    {"shadeTable18", 10141, &shadeTable18, 65536, 0},  // block 59
    {"overlay2a", 2415, &overlay2a, 64000, 0},  // block 60
    {"overlay2b", 1192, &overlay2b, 64000, 0},  // block 61
    {"overlay2c", 1204, &overlay2c, 64000, 0},  // block 62
    {"map8", 47477, &map8, 65536, 0},  // block 63
};

namespace {

// The progress mark follows these buffers (numbered from 1, in table order).
constexpr int markAfterBuffer[] = {15, 22, 29, 34, 75};

bool marksAfter(int number) {
    for (int n : markAfterBuffer)
        if (n == number) return true;
    return false;
}

// Allocation failure is fatal: the show cannot run without its buffers.
[[noreturn]] void outOfMemory() {
    consoleWrite("\nnot enough memory\n");
    platformExit(255);
}

}  // namespace

// Everything starts zeroed, also the buffers whose first contents the show leaves open
// (the frame buffers, the unused tail of dotSprite), so that every run draws the same.
void allocateAssetBuffers() {
    consoleWrite(".memo");
    for (int i = 0; i < assetBufferCount; ++i) {
        const AssetBuffer& b = assetBuffers[i];
        if (b.byteSlot) {
            *b.byteSlot = new (std::nothrow) uint8_t[size_t(b.bytes)]();
            if (!*b.byteSlot) outOfMemory();
        } else {
            *b.wordSlot = new (std::nothrow) int32_t[size_t(b.bytes) / sizeof(int32_t)]();
            if (!*b.wordSlot) outOfMemory();
        }
        if (marksAfter(i + 1)) consoleWrite(".");
    }
    consoleWrite("\n");
}
