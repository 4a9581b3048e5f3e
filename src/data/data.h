// src/data/data.h — data loading: the packed-block decoder, the PCX readers, and the
// start-up catalogue of the show's buffers with its precalculated tables.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

// ---------------------------------------------------------------------------------------
// Packed blocks: LZ77 with a bit stream of tags (most significant bit first, a new tag
// byte taken whenever the last one is used up) interleaved with plain bytes, and
// gamma-coded numbers (pairs of continuation bit, data bit; smallest value 2).
//
//   0                         literal: the next byte
//   1 0 gamma(g) ...          long match: g = 2 repeats the last long offset, length =
//                             gamma; otherwise offset = (g - 3) * 256 + next byte, length =
//                             gamma, + 2 when the offset is at most 127
//   1 1 0 b                   b >> 1 = 0: end of block; else offset b >> 1, length 2 + (b & 1)
//   1 1 1 n3 n2 n1 n0         n = 0: a zero byte; else one byte from offset n
//
// A copy runs one byte at a time, so a length above the offset repeats what it has just
// written.

enum class UnpackStatus {
    ok,
    pastPackedSize,      // the stream needs more bytes than the block holds
    pastDestination,     // it would write past the destination (or a number overflows)
    repeatOffsetUnset,   // g = 2 before any long match of this block set the offset
    offsetBeforeStart,   // a copy would read before the destination's first byte
};

struct UnpackResult {
    UnpackStatus status = UnpackStatus::ok;
    size_t written = 0;   // bytes of the destination written before the end (or the fault)
    size_t consumed = 0;  // packed bytes read, the end code included
};

// A whole file in memory and the position of the next byte to read.
struct ByteCursor {
    const uint8_t* bytes = nullptr;
    size_t size = 0;
    size_t position = 0;
};

// Decodes `packedSize` bytes into `destination`, which holds `destinationBytes`. Reads and
// writes nothing outside the two spans; bytes after the end code are padding.
UnpackResult decodePackedBlock(const uint8_t* packed, size_t packedSize, uint8_t* destination,
                               size_t destinationBytes);

// Decodes the next `packedSize` bytes of `file` (fewer when the file ends first: the
// stream then may not run past its end) and moves the cursor past them.
UnpackResult unpackBlock(ByteCursor& file, uint8_t* destination, size_t destinationBytes,
                         size_t packedSize);

// ---------------------------------------------------------------------------------------
// PCX pictures and palettes, read as the show needs them: the run-length data after the
// 128-byte header decoded as one stream into 64,000 bytes, the palette taken from the
// last 768 bytes and divided by 4. A read past the end of the file yields 0xFF, which the
// picture decoder takes as a run of 63 bytes of 0xFF and the palette as 0.
//
// The decoder itself never looks at the header; the readers that take pixels first check
// that it gives the one layout the decoder can read (8 bits per pixel in one plane, and
// for a picture 320 x 200 pixels in lines of 320 bytes), so that a picture of another
// kind is refused instead of shown as noise. The palette reader takes any file.

inline constexpr int pcxHeaderBytes = 128;
inline constexpr int pcxPaletteBytes = 768;
inline constexpr int pcxPictureWidth = 320;
inline constexpr int pcxPictureHeight = 200;
inline constexpr int pcxPictureBytes = pcxPictureWidth * pcxPictureHeight;

enum class PcxStatus {
    ok,
    tooShort,              // a palette was wanted from a file shorter than 768 bytes
    runPastEnd,            // a run in the file would write past the 64,000 bytes
    notEightBitOnePlane,   // the header gives another pixel layout, or there is no whole header
    notScreenSized,        // the header gives another size than 320 x 200 in 320-byte lines
};

// The header checks: 8 bits per pixel in one plane; and that, for a 320 x 200 picture.
PcxStatus checkPcxPixelLayout(const std::vector<uint8_t>& file);
PcxStatus checkPcxScreenPicture(const std::vector<uint8_t>& file);

// In-memory forms of the readers below (the decoding alone, without the header checks).
PcxStatus decodePcxPicture(const std::vector<uint8_t>& file, uint8_t* destination, int skip);
PcxStatus decodePcxPalette(const std::vector<uint8_t>& file, uint8_t* palette);

// The readers of the show: the file from the data folder; a missing file prints
// "%s not found\n", a damaged one (a picture the header checks refuse included)
// "%s is damaged\n", each then exit status 255.
void loadPcxPicture(const char* fileName, uint8_t* destination, int skip);
void loadPcxWithPalette(const char* fileName, uint8_t* destination, uint8_t* palette);
void loadPcxPalette(const char* fileName, uint8_t* palette);

// ---------------------------------------------------------------------------------------
// The catalogue: 75 process-wide buffers, allocated once at start-up in this order and
// never freed. backBuffer and secondBuffer (buffers 12 and 13) are declared in gfx/gfx.h.

extern uint8_t* paletteBank1;   // two palettes each: bytes 0..767 and 768..1535
extern uint8_t* paletteBank2;
extern uint8_t* paletteBank3;
extern uint8_t* paletteBank4;
extern uint8_t* paletteBank5;
extern uint8_t* paletteBank6;   // "cm1.pcx", "valo-x.pcx"
extern uint8_t* paletteBank7;   // "vesi.pcx", "land1.pcx"
extern uint8_t* paletteBank8;   // "end2.pcx", "kuva1.pcx"
extern uint8_t* introBackdrop;
extern uint8_t* landColourMap;
extern uint8_t* landHeightMap;
extern uint8_t* retroPicture;   // "retro1.pcx"
// The eight title lines in show order (line 1 first), their sizes, and their ghosts (each
// line's bytes >> 2). They are allocated and unpacked in the order 1, 4, 2, 3, 5, 6, 7, 8.
inline constexpr int titleLineCount = 8;
inline constexpr int titleLineWidths[titleLineCount] = {101, 111, 69, 74, 115, 103, 81, 91};
inline constexpr int titleLineHeights[titleLineCount] = {25, 21, 25, 21, 25, 24, 21, 20};
extern uint8_t* titleLines[titleLineCount];
extern uint8_t* titleGhosts[titleLineCount];
extern uint8_t* lineMarkerA;    // 26x34
extern uint8_t* lineMarkerB;    // 27x33
extern uint8_t* lineMarkerC;    // 22x32
extern uint8_t* lineMarkerD;    // 35x36
extern uint8_t* dotSprite;      // 5x5, in a 49-byte buffer
extern uint8_t* table4;
extern uint8_t* picture4;
extern uint8_t* table9;
extern uint8_t* picture9;
extern uint8_t* glowMap;        // every byte 0 or 24..63 after loading
extern uint8_t* table17;
extern uint8_t* picture17;
extern uint8_t* sprite13;       // 167x197
extern uint8_t* sprites17;
extern uint8_t* captions9;
extern uint8_t* picture14;
extern uint8_t* table14;
extern uint8_t* blobSprite;     // 62x62
extern uint8_t* tunnelTexture;
extern uint8_t* tunnelShadeTable;
extern uint8_t* map13;
extern uint8_t* table13;
extern uint8_t* picture18;
extern uint8_t* tunnelOverlays;
extern uint8_t* picture5;
extern uint8_t* table5;
extern uint8_t* texture6;
extern uint8_t* shadeTable6;
extern uint8_t* picture15;
extern uint8_t* table15;
extern uint8_t* map5;
extern uint8_t* frames10;       // eight pictures of 64,000 bytes
extern uint8_t* map12;
extern uint8_t* picture16;
extern uint8_t* table16;
extern uint8_t* texture18;
extern uint8_t* shadeTable18;
extern uint8_t* overlay2a;
extern uint8_t* overlay2b;
extern uint8_t* overlay2c;
extern uint8_t* map8;
extern int32_t* sinTable;       // 4,096 entries, 0..100, period 256
extern int32_t* cosTable;       // 4,096 entries, 0..100, period 128
extern uint8_t* tunnelDepthTable;   // 640x400, entry (row, col) at row * 640 + col
extern uint8_t* tunnelAngleTable;

// Where a buffer's first contents come from at start-up.
enum class BufferSource {
    zeroed,          // frame buffers and work space, filled by the show
    packedBlocks,    // blocks of "moekke.dat": the rows of packedBlocks that name it
    rawBytes,        // the raw bytes of "moekke.dat" between blocks 26 and 27
    pcxPicture,      // the picture of `file`
    pcxPalettes,     // two palettes: `file`'s in bytes 0..767, `secondFile`'s in 768..1535
    derived,         // computed from another buffer at start-up (the ghosts, the glow map)
    precalculated,   // the sine, cosine and tunnel tables
};

// One buffer of the catalogue: exactly one of the two slots is set (the sine and cosine
// tables are ints, allocated zeroed). The loader, the stand-in generator, the packer and
// the tests all read these rows.
struct AssetBuffer {
    const char* name;
    int bytes;
    uint8_t** byteSlot;
    int32_t** wordSlot;
    BufferSource source;
    const char* file;
    const char* secondFile;
};
inline constexpr int assetBufferCount = 75;
extern const AssetBuffer assetBuffers[assetBufferCount];

// One block of "moekke.dat", in file order: its packed size and where it unpacks to
// (`destinationBytes` from byte `destinationOffset` of buffer number `buffer` of the
// catalogue). The eight pictures of frames10 are a block each.
struct PackedBlock {
    int buffer;
    int packedSize;
    int destinationBytes;
    int destinationOffset;
};
inline constexpr int packedBlockCount = 63;
extern const PackedBlock packedBlocks[packedBlockCount];

// The buffer a block unpacks into, and where in it.
inline const AssetBuffer& bufferOf(const PackedBlock& block) { return assetBuffers[block.buffer]; }
inline uint8_t* destinationOf(const PackedBlock& block) {
    return *bufferOf(block).byteSlot + block.destinationOffset;
}

inline constexpr const char* dataFileName = "moekke.dat";
inline constexpr int rawBytesAfterBlock = 26;   // the raw bytes sit between blocks 26 and 27
inline constexpr int dotSpriteRawBytes = 25;    // read straight into dotSprite
inline constexpr int dataFileBytes = 950863;    // what the loader reads; the rest is ignored

// Allocates every buffer of the catalogue in table order, printing ".memo", a mark after
// buffers 15, 22, 29, 34 and 75, then "\n".
void allocateAssetBuffers();

// ---------------------------------------------------------------------------------------
// Derived buffers and precalculated tables

inline constexpr int sinTableEntries = 4096;
inline constexpr int tunnelColumns = 640;
inline constexpr int tunnelRows = 400;

// destination[i] = source[i] >> 2 for i < n.
void toSixBitLevels(const uint8_t* source, uint8_t* destination, int n);
// Every byte b becomes b >> 2, then every byte below 24 becomes 0.
void reduceGlowLevels(uint8_t* map, int n);
// sin(i * pi/128) * 50 + 50 and cos(2 * i * pi/128) * 50 + 50, truncated, in doubles.
void buildSinCosTables(int32_t* sines, int32_t* cosines);
// One row (0..399) of the tunnel tables: depth 4500 / r + cos(3 theta) * 50 and angle
// theta * 256 / pi, each truncated to 32 bits and stored as its low byte.
void buildTunnelRow(int row, uint8_t* depthTable, uint8_t* angleTable);

// ---------------------------------------------------------------------------------------
// Start-up

// The data steps of the start-up: the PCX picture and palettes, the blocks of
// "moekke.dat", the ghosts and the glow reduction, with their progress marks. Fatal on a
// missing or damaged file.
void loadDataFiles();

// ".prec", the sine and cosine tables with a dot per entry, the loading message, then the
// tunnel tables with a dot per row.
void precalculateTables();
