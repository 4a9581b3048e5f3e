// The catalogue of the show's shared buffers and of the blocks of "moekke.dat": constant
// tables that the loader, the stand-in generator, its packer and the tests all read, so
// each size, source and block exists once.
#include <new>
#include <string_view>

#include "data/data.h"
#include "gfx/gfx.h"
#include "platform/platform.h"

// Defines the pointers to the show's large buffers and two compile-time tables: one gives each
// buffer's size, pointer and source, the other gives each packed block its target and sizes. The
// block table finds its buffers by name while compiling, so a buffer's size is written once and an
// unknown name stops the build. At run time allocateAssetBuffers walks the buffer table and stores
// a zeroed allocation through each entry's slot. Until it has run the pointers defined here are
// null, so it must come before any code that fills or reads a buffer.
uint8_t* paletteBank1 = nullptr;
uint8_t* paletteBank2 = nullptr;
uint8_t* paletteBank3 = nullptr;
uint8_t* paletteBank4 = nullptr;
uint8_t* paletteBank5 = nullptr;
uint8_t* paletteBank6 = nullptr;
// Banks 6 to 8 are listed with a pair of PCX files each, where banks 1 to 5 come from packed
// blocks. A bank is 1536 bytes, room for two palettes of 256 colours at 3 bytes each (2 * 768).
uint8_t* paletteBank7 = nullptr;
uint8_t* paletteBank8 = nullptr;
uint8_t* introBackdrop = nullptr;
uint8_t* landColourMap = nullptr;
uint8_t* landHeightMap = nullptr;
uint8_t* retroPicture = nullptr;
// Indexed from 0, while the catalogue's names count from 1: "titleLine4" is titleLines[3]. Each
// line is an allocation of its own, sized by titleBytes.
uint8_t* titleLines[titleLineCount] = {};
// Runs parallel to titleLines: the ghost at an index has the same size as the line at that index.
// Its source is listed as derived, so no packed block fills it.
uint8_t* titleGhosts[titleLineCount] = {};
uint8_t* lineMarkerA = nullptr;
uint8_t* lineMarkerB = nullptr;
uint8_t* lineMarkerC = nullptr;
uint8_t* lineMarkerD = nullptr;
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
// One allocation of 512000 bytes for eight pictures laid end to end, the only buffer here that
// takes more than one packed block.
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
// The sine and cosine tables hold 32-bit integers, so the catalogue reaches them through its word
// slot and leaves the byte slot null. Their size is still given in bytes: 16384 bytes are 4096
// entries.
int32_t* sinTable = nullptr;
int32_t* cosTable = nullptr;

namespace {

// The product of the width and height tables for a line numbered from 0. It is evaluated while the
// catalogue is compiled, so an index outside those tables fails the build instead of reading stray
// memory.
constexpr int titleBytes(int line) { return titleLineWidths[line] * titleLineHeights[line]; }

}  // namespace

// Each entry gives name, size in bytes, byte slot, word slot, source and up to two PCX file names.
// The slots are addresses of the global pointers, which are compile-time constants although the
// pointers change later. Exactly one slot is set in each listed entry. If assetBufferCount grew
// without a new entry, the extra one would be zeroed with both slots null, and the allocation
// would write through a null pointer. Order counts too: the progress marks go by position, so
// inserting or moving an entry shifts where they fall.
constexpr AssetBuffer assetBuffers[assetBufferCount] = {
    {"paletteBank1", 1536, &paletteBank1, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"paletteBank2", 1536, &paletteBank2, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"paletteBank3", 1536, &paletteBank3, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"paletteBank4", 1536, &paletteBank4, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"paletteBank5", 1536, &paletteBank5, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"paletteBank6", 1536, &paletteBank6, nullptr, BufferSource::pcxPalettes, "cm1.pcx", "valo-x.pcx"},
    {"paletteBank7", 1536, &paletteBank7, nullptr, BufferSource::pcxPalettes, "vesi.pcx", "land1.pcx"},
    {"paletteBank8", 1536, &paletteBank8, nullptr, BufferSource::pcxPalettes, "end2.pcx", "kuva1.pcx"},
    {"introBackdrop", 64000, &introBackdrop, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"landColourMap", 65536, &landColourMap, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"landHeightMap", 65536, &landHeightMap, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"backBuffer", 64000, &backBuffer, nullptr, BufferSource::zeroed, nullptr, nullptr},
    {"secondBuffer", 64000, &secondBuffer, nullptr, BufferSource::zeroed, nullptr, nullptr},
    {"retroPicture", 64000, &retroPicture, nullptr, BufferSource::pcxPicture, "retro1.pcx", nullptr},
    {"titleLine1", titleBytes(0), &titleLines[0], nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"titleLine4", titleBytes(3), &titleLines[3], nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"titleLine2", titleBytes(1), &titleLines[1], nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"titleLine3", titleBytes(2), &titleLines[2], nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"titleLine5", titleBytes(4), &titleLines[4], nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"titleLine6", titleBytes(5), &titleLines[5], nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"titleLine7", titleBytes(6), &titleLines[6], nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"titleLine8", titleBytes(7), &titleLines[7], nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"lineMarkerA", 884, &lineMarkerA, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"lineMarkerB", 891, &lineMarkerB, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"lineMarkerC", 704, &lineMarkerC, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"lineMarkerD", 1260, &lineMarkerD, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"titleGhost1", titleBytes(0), &titleGhosts[0], nullptr, BufferSource::derived, nullptr, nullptr},
    {"titleGhost4", titleBytes(3), &titleGhosts[3], nullptr, BufferSource::derived, nullptr, nullptr},
    {"titleGhost2", titleBytes(1), &titleGhosts[1], nullptr, BufferSource::derived, nullptr, nullptr},
    {"titleGhost3", titleBytes(2), &titleGhosts[2], nullptr, BufferSource::derived, nullptr, nullptr},
    {"titleGhost5", titleBytes(4), &titleGhosts[4], nullptr, BufferSource::derived, nullptr, nullptr},
    {"titleGhost6", titleBytes(5), &titleGhosts[5], nullptr, BufferSource::derived, nullptr, nullptr},
    {"titleGhost7", titleBytes(6), &titleGhosts[6], nullptr, BufferSource::derived, nullptr, nullptr},
    {"titleGhost8", titleBytes(7), &titleGhosts[7], nullptr, BufferSource::derived, nullptr, nullptr},
    {"dotSprite", 49, &dotSprite, nullptr, BufferSource::rawBytes, nullptr, nullptr},
    {"table4", 65536, &table4, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"picture4", 64000, &picture4, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"table9", 65536, &table9, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"picture9", 64000, &picture9, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"glowMap", 65536, &glowMap, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"table17", 65536, &table17, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"picture17", 64000, &picture17, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"sprite13", 32899, &sprite13, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"sprites17", 22096, &sprites17, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"captions9", 32369, &captions9, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"picture14", 64000, &picture14, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"table14", 65536, &table14, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"blobSprite", 3844, &blobSprite, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"tunnelTexture", 65536, &tunnelTexture, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"tunnelShadeTable", 65536, &tunnelShadeTable, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"map13", 65536, &map13, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"table13", 65536, &table13, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"picture18", 64000, &picture18, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"tunnelOverlays", 34210, &tunnelOverlays, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"picture5", 64000, &picture5, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"table5", 65536, &table5, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"texture6", 65536, &texture6, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"shadeTable6", 65536, &shadeTable6, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"picture15", 64000, &picture15, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"table15", 65536, &table15, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"map5", 65536, &map5, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"frames10", 512000, &frames10, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"map12", 65536, &map12, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"picture16", 64000, &picture16, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"table16", 65536, &table16, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"texture18", 65536, &texture18, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"shadeTable18", 65536, &shadeTable18, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"overlay2a", 64000, &overlay2a, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"overlay2b", 64000, &overlay2b, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"overlay2c", 64000, &overlay2c, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"map8", 65536, &map8, nullptr, BufferSource::packedBlocks, nullptr, nullptr},
    {"sinTable", 16384, nullptr, &sinTable, BufferSource::precalculated, nullptr, nullptr},
    {"cosTable", 16384, nullptr, &cosTable, BufferSource::precalculated, nullptr, nullptr},
    {"tunnelDepthTable", 256000, &tunnelDepthTable, nullptr, BufferSource::precalculated, nullptr, nullptr},
    {"tunnelAngleTable", 256000, &tunnelAngleTable, nullptr, BufferSource::precalculated, nullptr, nullptr},
};

namespace {

// A buffer's number in the catalogue, by name; a name not there fails the build.
constexpr int bufferNumbered(std::string_view name) {
    // A linear search is enough, as the block table's lookups are done while compiling. The result
    // is an index from 0 ("introBackdrop" gives 8), unlike the progress marks, which count from 1.
    // With a duplicate name the first entry would win.
    for (int i = 0; i < assetBufferCount; ++i)
        if (name == assetBuffers[i].name) return i;
    // A throw cannot be part of a constant expression, so reaching it while packedBlocks is
    // evaluated is a compile error. Called with a run-time name, the function would throw for
    // real.
    throw "no buffer of that name";
}

// A block that fills its whole buffer, and one of the eight pictures of frames10.
constexpr PackedBlock whole(std::string_view name, int packedSize) {
    // The unpacked size is taken from the buffer's own entry, so changing it there changes the
    // block as well. For example, whole("paletteBank1", 1252) gives buffer 0, 1252 bytes packed,
    // 1536 unpacked, at offset 0.
    const int buffer = bufferNumbered(name);
    return PackedBlock{buffer, packedSize, assetBuffers[buffer].bytes, 0};
}
// The picture counts from 0, so picture10(0, ...) is block 47 and picture10(7, ...) block 54.
constexpr PackedBlock picture10(int picture, int packedSize) {
    // Picture n starts n * frameBytes into the buffer. The eight of them must fit the 512000 bytes
    // of frames10, which leaves at most 64000 for each.
    return PackedBlock{bufferNumbered("frames10"), packedSize, frameBytes, picture * frameBytes};
}

}  // namespace

// Block n stands at index n - 1, so an entry put in the middle renumbers every block after it. The
// order is not that of the buffer catalogue: picture9 comes before table9 here, and introBackdrop
// is block 27. The 63 blocks fill 56 buffers, since frames10 takes eight, and they cover every
// buffer whose source is packedBlocks.
constexpr PackedBlock packedBlocks[packedBlockCount] = {
    whole("paletteBank1", 1252),  // block 1
    whole("paletteBank2", 1322),  // block 2
    whole("paletteBank3", 958),  // block 3
    whole("paletteBank4", 1307),  // block 4
    whole("paletteBank5", 1376),  // block 5
    whole("titleLine1", 511),  // block 6
    whole("titleLine4", 393),  // block 7
    whole("titleLine2", 489),  // block 8
    whole("titleLine3", 369),  // block 9
    whole("titleLine5", 513),  // block 10
    whole("titleLine6", 532),  // block 11
    whole("titleLine7", 354),  // block 12
    whole("titleLine8", 427),  // block 13
    whole("lineMarkerA", 358),  // block 14
    whole("lineMarkerB", 346),  // block 15
    whole("lineMarkerC", 252),  // block 16
    whole("lineMarkerD", 430),  // block 17
    whole("landColourMap", 48138),  // block 18
    whole("landHeightMap", 35665),  // block 19
    whole("table4", 8312),  // block 20
    whole("picture4", 22126),  // block 21
    whole("picture9", 31164),  // block 22
    whole("table9", 9976),  // block 23
    whole("glowMap", 41708),  // block 24
    whole("table17", 9769),  // block 25
    whole("picture17", 46101),  // block 26
    whole("introBackdrop", 1526),  // block 27
    whole("sprite13", 10497),  // block 28
    whole("sprites17", 5102),  // block 29
    whole("captions9", 6754),  // block 30
    whole("picture14", 44443),  // block 31
    whole("table14", 13281),  // block 32
    whole("blobSprite", 1923),  // block 33
    whole("tunnelTexture", 44963),  // block 34
    whole("tunnelShadeTable", 10545),  // block 35
    whole("map13", 185),  // block 36
    whole("table13", 3460),  // block 37
    whole("picture18", 6200),  // block 38
    whole("tunnelOverlays", 7749),  // block 39
    whole("picture5", 23898),  // block 40
    whole("table5", 10272),  // block 41
    whole("texture6", 26214),  // block 42
    whole("shadeTable6", 9724),  // block 43
    whole("picture15", 37453),  // block 44
    whole("table15", 11798),  // block 45
    whole("map5", 30074),  // block 46
    picture10(0, 23864),  // block 47
    picture10(1, 29191),  // block 48
    picture10(2, 36583),  // block 49
    picture10(3, 26267),  // block 50
    picture10(4, 27754),  // block 51
    picture10(5, 28589),  // block 52
    picture10(6, 26215),  // block 53
    picture10(7, 28026),  // block 54
    whole("map12", 32836),  // block 55
    whole("picture16", 21091),  // block 56
    whole("table16", 9844),  // block 57
    whole("texture18", 27940),  // block 58
    whole("shadeTable18", 10141),  // block 59
    whole("overlay2a", 2415),  // block 60
    whole("overlay2b", 1192),  // block 61
    whole("overlay2c", 1204),  // block 62
    whole("map8", 47477),  // block 63
};

namespace {

// The progress mark follows these buffers (numbered from 1, in table order).
constexpr int markAfterBuffer[] = {15, 22, 29, 34, 75};

// Takes the number counted from 1. With the present table the marks fall after titleLine1 (15),
// titleLine8 (22), titleGhost2 (29), titleGhost8 (34) and the last entry, tunnelAngleTable (75).
bool marksAfter(int number) {
    for (int n : markAfterBuffer)
        if (n == number) return true;
    // Most buffers end here and print nothing.
    return false;
}

// Allocation failure is fatal: the show cannot run without its buffers.
[[noreturn]] void outOfMemory() { fatalExit("\nnot enough memory\n"); }

}  // namespace

// Everything starts zeroed, also the buffers whose first contents the show leaves open
// (the frame buffers, the unused tail of dotSprite), so that every run draws the same.
void allocateAssetBuffers() {
    // The line grows while the buffers are allocated: five marks follow, so a full run leaves
    // ".memo.....". The function frees nothing first, so a second call would lose the earlier
    // buffers and every pointer into them.
    consoleWrite(".memo");
    for (int i = 0; i < assetBufferCount; ++i) {
        const AssetBuffer& b = assetBuffers[i];
        // The slot that is set also chooses the element type, so the word tables are created as
        // int32_t and get its alignment. The trailing parentheses in both branches zero the array;
        // without them its contents would be indeterminate.
        if (b.byteSlot) {
            *b.byteSlot = new (std::nothrow) uint8_t[size_t(b.bytes)]();
            // The nothrow form reports failure as a null pointer, not an exception, so it has to
            // be tested before the next buffer. The message opens with a newline because the
            // progress line is still unfinished.
            if (!*b.byteSlot) outOfMemory();
        } else {
            *b.wordSlot = new (std::nothrow) int32_t[size_t(b.bytes) / sizeof(int32_t)]();
            // The same test for the word tables, whose element count is the byte size divided by
            // 4. A size that is not a multiple of 4 would be rounded down.
            if (!*b.wordSlot) outOfMemory();
        }
        // The loop counts from 0 and the marks from 1, hence i + 1.
        if (marksAfter(i + 1)) consoleWrite(".");
    }
    // Reached only when every allocation has succeeded, since outOfMemory does not return. From
    // here on no slot in the catalogue holds null.
    consoleWrite("\n");
}
