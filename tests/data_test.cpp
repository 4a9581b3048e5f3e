// The start-up catalogue: the precalculated tables, the derived buffers, the block table,
// the PCX header checks, the loader on a fixture data set (in-process and as the tool
// prints it), and every way a missing or damaged file ends the start-up.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data.h"
#include "gfx/gfx.h"
#include "support/fixture_data.h"
#include "support/test_support.h"
#include "writers/mesh3ds.h"
#include "writers/pcx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------
// Tables

TEST(Tables, SineAndCosineEntries) {
    // Both tables start at -1, a value outside the 0 to 100 range asserted below, so an entry that
    // buildSinCosTables leaves unwritten fails the range loop.
    std::vector<int32_t> sines(sinTableEntries, -1);
    std::vector<int32_t> cosines(sinTableEntries, -1);
    buildSinCosTables(sines.data(), cosines.data());
    // Where the sine is zero, the sign of the tiny error in i * step picks 50 or 49.
    const std::pair<int, int32_t> sineCases[] = {{0, 50},   {64, 100}, {128, 50}, {192, 0},
                                                 {255, 48}, {256, 49}, {512, 49}};
    // The sine cases fit 50 + 50 * sin(2 * pi * i / 256) with the fraction cut off: entry 64 is
    // the peak 100, entry 192 the trough 0, and entry 255 is 48.77, stored as 48. The cosine cases
    // below run through their cycle in 128 entries, half the sine's length.
    for (const auto& [i, v] : sineCases) EXPECT_EQ(sines[size_t(i)], v) << "sinTable[" << i << "]";
    const std::pair<int, int32_t> cosineCases[] = {{0, 100}, {32, 50}, {64, 0}, {96, 49}, {128, 100}};
    for (const auto& [i, v] : cosineCases) EXPECT_EQ(cosines[size_t(i)], v) << "cosTable[" << i << "]";
    for (int i = 0; i < sinTableEntries; ++i) {
        ASSERT_TRUE(sines[size_t(i)] >= 0 && sines[size_t(i)] <= 100);
        ASSERT_TRUE(cosines[size_t(i)] >= 0 && cosines[size_t(i)] <= 100);
    }
}

// One pixel of the tunnel tables, with x and y counted from the centre of the table. A depth of -1
// leaves the depth unchecked for that pixel; the angle is compared in each case.
struct TunnelCase {
    int x, y;
    int depth;   // -1: not checked
    int angle;
    const char* why;
};

TEST(Tables, TunnelCentreNeighboursAndCorner) {
    // The 0xAA fill makes a byte that no row call wrote stand out from a computed one.
    // buildTunnelRow fills one row at a time, so the loop has to run over all the rows before a
    // pixel is looked up.
    std::vector<uint8_t> depth(size_t(tunnelColumns) * tunnelRows, 0xAA);
    std::vector<uint8_t> angle(depth.size(), 0xAA);
    for (int row = 0; row < tunnelRows; ++row) buildTunnelRow(row, depth.data(), angle.data());
    // The tables hold low bytes, so the whole numbers in the notes are reduced modulo 256: 4550 -
    // 17 * 256 = 198, 4500 gives 148 and 4450 gives 98. A negative angle wraps the same way, -210
    // + 256 = 46, and -128 is stored as 128.
    const TunnelCase cases[] = {
        {0, 0, 0, 0, "infinite depth converts to 0x80000000, low byte 0; the angle of (0, 0) is 0"},
        {1, 0, 198, 0, "4550"},
        {0, 1, 148, 128, "4500; angle 128"},
        {-1, 0, 98, 0, "4450; angle 256 wraps to 0"},
        {0, -1, -1, 128, "angle -128"},
        {-320, -200, 17, 46, "the corner: depth 17, angle -210"},
    };
    for (const TunnelCase& c : cases) {
        SCOPED_TRACE(c.why);
        // Moves the centre-based position to an index: (-320, -200) becomes row 0, column 0, and
        // (0, 0) becomes row 200, column 320.
        const size_t at = size_t(c.y + 200) * tunnelColumns + size_t(c.x + 320);
        if (c.depth >= 0) {
            EXPECT_EQ(depth[at], c.depth);
        }
        EXPECT_EQ(angle[at], c.angle);
    }
}

TEST(Tables, GlowReductionAndSixBitLevels) {
    Bytes glow(256);
    // The input is a ramp in which each index equals its level, so glow[i] afterwards is the
    // result for level i. The expectations below amount to a division by 4 with levels under 96
    // dropped to 0: 96 gives 24, 100 gives 25 and 255 gives 63.
    for (int i = 0; i < 256; ++i) glow[size_t(i)] = uint8_t(i);
    reduceGlowLevels(glow.data(), int(glow.size()));
    for (int i = 0; i <= 95; ++i) EXPECT_EQ(glow[size_t(i)], 0) << i;
    for (int i = 96; i <= 99; ++i) EXPECT_EQ(glow[size_t(i)], 24) << i;
    EXPECT_EQ(glow[100], 25);
    for (int i = 252; i <= 255; ++i) EXPECT_EQ(glow[size_t(i)], 63) << i;

    // Eight-bit levels are divided by 4 and cut to whole numbers: 255 gives 63, 4 gives 1, and 3
    // gives 0. The source is const and the result goes to a buffer of its own; the loader test
    // below runs the same function in place.
    const Bytes source = {255, 4, 3, 0};
    Bytes ghost(source.size(), 0xAA);
    toSixBitLevels(source.data(), ghost.data(), int(source.size()));
    EXPECT_EQ(ghost, Bytes({63, 1, 0, 0}));
}

// ---------------------------------------------------------------------------------------
// Catalogue

TEST(Catalogue, EveryBlockFitsItsBufferAndTheFileAddsUp) {
    long total = 0;
    // Changing the size of a buffer in the catalogue changes this sum, so the expected total has
    // to be changed along with it.
    for (const AssetBuffer& b : assetBuffers) total += b.bytes;
    EXPECT_EQ(total, 3568524);
    long packed = 0;
    for (const PackedBlock& block : packedBlocks) {
        SCOPED_TRACE(bufferOf(block).name);
        packed += block.packedSize;
        // A block may only target a buffer whose declared source is the packed blocks, and its
        // offset plus its unpacked length must stay within that buffer. An entry that breaks the
        // second rule would make the unpacker write past the buffer's end.
        EXPECT_EQ(bufferOf(block).source, BufferSource::packedBlocks);
        EXPECT_LE(block.destinationOffset + block.destinationBytes, bufferOf(block).bytes);
    }
    // The packed sizes and the raw dot sprite together must account for the whole data file.
    // blockStart further down relies on the same layout when it adds up sizes to find a block.
    EXPECT_EQ(packed + dotSpriteRawBytes, dataFileBytes);
}

// ---------------------------------------------------------------------------------------
// PCX header checks

// A picture from the project's writer, every palette level `level`.
Bytes writerPicture(int width, int height, uint8_t level = 0) {
    const Bytes pixels(size_t(width) * size_t(height), 7);
    // The palette is a temporary whose bytes are passed by pointer. It lives until the end of the
    // full expression, so writePcx can still read it during the call.
    return writePcx(width, height, pixels.data(), Bytes(colourTableBytes, level).data());
}

// Takes the file by value and returns the changed copy, so calls can be nested and the picture
// they start from stays as it was. The word is stored low byte first: 329 becomes 0x49, 0x01.
Bytes withHeaderWord(Bytes file, size_t at, int value) {
    file[at] = uint8_t(value);
    file[at + 1] = uint8_t(value >> 8);
    return file;
}

Bytes withHeaderByte(Bytes file, size_t at, uint8_t value) {
    file[at] = value;
    return file;
}

struct HeaderCase {
    const char* why;
    Bytes file;
    PcxStatus layout;   // what every reader that takes pixels asks
    PcxStatus screen;   // what the 320x200 picture readers ask besides
};

TEST(PcxHeader, PixelsAreTakenOnlyFrom8BitsInOnePlaneAndPicturesOnlyAt320x200) {
    const Bytes good = writerPicture(screenWidth, screenHeight);
    const PcxStatus ok = PcxStatus::ok;
    const PcxStatus layout = PcxStatus::notEightBitOnePlane;
    const PcxStatus size = PcxStatus::notScreenSized;
    // The window case moves both edges: columns 10 to 329 are 320 columns and rows 5 to 204 are
    // 200 rows, so the size comes from the difference plus one and not from the end values. Where
    // the pixel layout is refused, the screen check reports that layout status, although the
    // pictures changed in this way are still 320x200.
    const HeaderCase cases[] = {
        {"the writer's 320x200", good, ok, ok},
        {"a window that starts at (10, 5) is still 320x200",
         withHeaderWord(withHeaderWord(withHeaderWord(withHeaderWord(good, 4, 10), 8, 329), 6, 5), 10, 204), ok, ok},
        {"319 wide, in lines padded to 320", writerPicture(319, 200), ok, size},
        {"321 wide", writerPicture(321, 200), ok, size},
        {"199 high", writerPicture(320, 199), ok, size},
        {"lines of 322 bytes", withHeaderWord(good, 66, 322), ok, size},
        {"24-bit: three planes", withHeaderByte(good, 65, 3), layout, layout},
        {"16 colours: 1 bit in four planes", withHeaderByte(withHeaderByte(good, 3, 1), 65, 4), layout, layout},
        {"4 bits in one plane", withHeaderByte(good, 3, 4), layout, layout},
        {"no plane", withHeaderByte(good, 65, 0), layout, layout},
        {"a file shorter than the header", Bytes(good.begin(), good.begin() + 127), layout, layout},
    };
    for (const HeaderCase& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(checkPcxPixelLayout(c.file), c.layout);
        EXPECT_EQ(checkPcxScreenPicture(c.file), c.screen);
    }
}

// ---------------------------------------------------------------------------------------
// The loader

std::string fixtureFolder(const std::string& tag) {
    // Each call writes the full fixture set into the folder, so a test can damage or replace files
    // there without affecting the next one.
    const std::string dir = makeTempDir(tag);
    writeFixtureDataSet(dir);
    return dir;
}

// Blocks are numbered from 1 here and from 0 in fixtureBlockContents, so block 24 is entry 23 of
// packedBlocks.
Bytes fixtureBlock(int number) { return fixtureBlockContents(number - 1); }

TEST(Loader, FillsEveryBufferFromTheFixtureSet) {
    const std::string dir = fixtureFolder("load");
    // Bytes after the 950,863 the loader reads are ignored.
    Bytes file = readFileBytes(dir + "/moekke.dat");
    file.insert(file.end(), 100, 0xEE);
    writeFileBytes(dir + "/moekke.dat", file);
    // The order matters: the loader finds its folder through MODE13_DATA and writes into buffers
    // that must be allocated first. The variable is cleared straight after the load so that it
    // doesn't reach later tests in this process.
    setenv("MODE13_DATA", dir.c_str(), 1);
    allocateAssetBuffers();
    loadDataFiles();
    unsetenv("MODE13_DATA");

    Bytes picture(pcxPictureBytes);
    ASSERT_EQ(decodePcxPicture(readFileBytes(dir + "/retro1.pcx"), picture.data(), 0), PcxStatus::ok);
    EXPECT_TRUE(Bytes(retroPicture, retroPicture + frameBytes) == picture);

    // Each bank holds two palettes one after the other, so the second file of a pair starts
    // colourTableBytes into the bank. The expected bytes come from decoding the same file
    // separately.
    const std::pair<const char*, const uint8_t*> palettes[] = {
        {"cm1.pcx", paletteBank6},         {"valo-x.pcx", paletteBank6 + colourTableBytes},
        {"vesi.pcx", paletteBank7},        {"land1.pcx", paletteBank7 + colourTableBytes},
        {"end2.pcx", paletteBank8},        {"kuva1.pcx", paletteBank8 + colourTableBytes},
    };
    for (const auto& [name, bank] : palettes) {
        SCOPED_TRACE(name);
        Bytes palette(colourTableBytes);
        ASSERT_EQ(decodePcxPalette(readFileBytes(dir + "/" + name), palette.data()), PcxStatus::ok);
        EXPECT_EQ(Bytes(bank, bank + colourTableBytes), palette);
    }

    // Blocks land in their buffers: the frames at their offsets, the glow map reduced, the
    // ghosts derived from their lines.
    for (int i = 0; i < packedBlockCount; ++i) {
        const PackedBlock& block = packedBlocks[i];
        // The glow map is left out because its levels are reduced after unpacking and no longer
        // equal the block's contents. It is recognised by the address of its pointer variable, and
        // compared with a reduced copy below.
        if (bufferOf(block).byteSlot == &glowMap) continue;
        SCOPED_TRACE(i + 1);
        const uint8_t* at = destinationOf(block);
        EXPECT_TRUE(Bytes(at, at + block.destinationBytes) == fixtureBlockContents(i));
    }
    Bytes glow = fixtureBlock(24);
    reduceGlowLevels(glow.data(), int(glow.size()));
    EXPECT_TRUE(Bytes(glowMap, glowMap + 65536) == glow);
    Bytes ghost = fixtureBlock(7);   // titleLine4
    // Source and destination are the same buffer here, so the conversion must work in place. The
    // result is what the loader should have derived for the ghost of the fourth title line.
    toSixBitLevels(ghost.data(), ghost.data(), int(ghost.size()));
    EXPECT_TRUE(Bytes(titleGhosts[3], titleGhosts[3] + ghost.size()) == ghost);
    EXPECT_EQ(Bytes(dotSprite, dotSprite + dotSpriteRawBytes), fixtureDotSprite());
}

// What the start-up prints before the sound system's lines.
std::string startUpText() {
    // The two long rows of dots follow the table sizes: one dot for each sine table entry, then
    // one for each tunnel row. A change to either constant changes the expected text by itself.
    std::string text = ".memo.....\n.data.....\n.3dee..\n.prec";
    text += std::string(sinTableEntries, '.');
    text += "HULLUUUU.. kukua ennöö preelaskee mittöö... murr...";
    text += std::string(tunnelRows, '.');
    return text;
}

RunResult runStartUp(const std::string& dir) {
    return runProgram({MODE13_TOOL, "capture", "--esc-at", "0"}, dir);
}

// The text from the first progress mark on.
std::string fromFirstMark(const std::string& output) {
    const size_t at = output.find(".memo");
    // When the first mark never appeared, the whole output is returned, so the failed comparison
    // shows what the program printed instead.
    return at == std::string::npos ? output : output.substr(at);
}

// Without the line after a missing file's message that says where the show looked (the
// start-up's own tests look at that line).
std::string withoutLookedInLine(const std::string& text) {
    const size_t at = text.find("\nmode13: looked in ");
    // The cut is made just after the newline that ends the message, so "retro1.pcx not found\n"
    // keeps its line end. Everything from "mode13: looked in " onward is dropped.
    return at == std::string::npos ? text : text.substr(0, at + 1);
}

// Copies the meshes and the tune of the stand-in set, when it can be written, so that
// the run goes on past the scene builds and into the sound start-up.
void addMeshesAndTune(const std::string& dir) {
    const std::string standIn = makeTempDir("standin");
    // If the tool can't write its set, the folder is left as it is and the caller's own checks
    // decide. Copy errors are ignored in the same way.
    if (runProgram({MODE13_TOOL, "data", standIn}, "").status != 0) return;
    for (const char* name : {"croom.3ds", "kaupunki.3ds", "laati.3ds", "zig.xm"}) {
        std::error_code ignored;
        std::filesystem::copy_file(standIn + "/" + name, dir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing, ignored);
    }
}

TEST(Loader, PrintsTheStartUpMarksExactly) {
    const std::string dir = fixtureFolder("marks");
    addMeshesAndTune(dir);
    const RunResult r = runStartUp(dir);
    const std::string text = fromFirstMark(r.output);
    const std::string expected = startUpText();
    // Only the beginning of the output is compared, since the run goes on printing afterwards. The
    // length is asserted first so that a run that ended early is reported with its full output.
    ASSERT_GE(text.size(), expected.size()) << r.output;
    EXPECT_EQ(text.substr(0, expected.size()), expected);
}

// The damage is a plain function pointer, so the lambdas in the case table can't capture anything
// and get the folder as their argument.
struct FailureCase {
    const char* why;
    void (*damage)(const std::string& dir);
    std::string expected;   // from the first mark to the end of the output
};

void removeFile(const std::string& dir, const char* name) { std::filesystem::remove(dir + "/" + name); }

void zeroBytes(const std::string& path, size_t from, size_t count) {
    Bytes b = readFileBytes(path);
    // The range must lie inside the file; nothing here checks it. The file keeps its length, so
    // the loader gets past its size check and meets the zeros while unpacking.
    std::fill(b.begin() + long(from), b.begin() + long(from + count), 0);
    writeFileBytes(path, b);
}

size_t blockStart(int number) {
    size_t at = 0;
    for (int i = 0; i < number - 1; ++i) at += size_t(packedBlocks[i].packedSize);
    // The raw dot sprite lies between two packed blocks. Blocks numbered above rawBytesAfterBlock
    // start that much later than the sum of the packed sizes before them.
    return number > rawBytesAfterBlock ? at + dotSpriteRawBytes : at;
}

// A 320x200 picture whose last run crosses the 64,000th byte.
Bytes pictureWithOverlongRun() {
    Bytes pixels(pcxPictureBytes, 7);
    Bytes file = writePcx(screenWidth, screenHeight, pixels.data(), Bytes(colourTableBytes, 0).data());
    Bytes data(file.begin(), file.begin() + pcxHeaderBytes);
    // 0xFF is a run of 63 pixels. After 1015 runs 63,945 pixels are filled, so the last one covers
    // 63,945 to 64,007 and passes the end at 64,000. The header and the 769 bytes of marker and
    // palette are kept from a good file, which leaves the run as the one thing wrong.
    for (int i = 0; i < 1016; ++i) data.insert(data.end(), {0xFF, 0x07});   // 64,008 bytes
    data.insert(data.end(), file.end() - 769, file.end());
    return data;
}

// A PPM picture of `colours` colours through netpbm's ppmtopcx with `options`.
Bytes netpbmPcx(const std::string& dir, int width, int height, int colours, const std::string& options) {
    const std::string text = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
    Bytes ppm(text.begin(), text.end());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int c = (x / 8 + y) % colours;
            ppm.insert(ppm.end(), {uint8_t(c * 37), uint8_t(c * 91), uint8_t(c * 13)});
        }
    writeFileBytes(dir + "/in.ppm", ppm);
    const std::string command = "ppmtopcx " + options + " " + dir + "/in.ppm > " + dir + "/out.pcx 2>/dev/null";
    // A failed command gives an empty result. The callers assert that the file is longer than a
    // PCX header, which turns this into a message naming the tool they need.
    if (std::system(command.c_str()) != 0) return {};
    return readFileBytes(dir + "/out.pcx");
}

// Two meshes in each scene file, so that the start-up builds its scenes and goes on.
void addSceneMeshes(const std::string& dir) {
    Mesh3ds triangle;
    triangle.name = "t";
    triangle.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    triangle.faces = {{0, 1, 2, 0}};
    for (const char* name : {"croom.3ds", "kaupunki.3ds"}) writeFileBytes(dir + "/" + name, write3ds({triangle, triangle}));
}

TEST(Loader, RefusesPicturesItCannotShowBeforeTheDisplayChanges) {
    const std::string made = makeTempDir("netpbm");
    struct Picture {
        const char* why;
        Bytes file;
    };
    // The first entry is used again below for the pictures that sequences read later, so it must
    // remain one that the start-up refuses.
    const Picture refused[] = {
        {"24-bit", netpbmPcx(made, screenWidth, screenHeight, 300, "-24bit")},
        {"16 colours in four planes", netpbmPcx(made, screenWidth, screenHeight, 16, "-planes 4")},
        {"1 bit in one plane", netpbmPcx(made, screenWidth, screenHeight, 2, "-packed")},
        {"two planes", netpbmPcx(made, screenWidth, screenHeight, 4, "-planes 2")},
        {"321x200", netpbmPcx(made, 321, 200, 200, "-8bit")},
        {"640x480", netpbmPcx(made, 640, 480, 200, "-8bit")},
        {"319x200 in 319-byte lines", netpbmPcx(made, 319, 200, 200, "-8bit")},
        // Refused whatever the palette bytes that a short picture would decode into.
        {"319x200 with a dark palette", writerPicture(319, 200, 1)},
        {"319x200 with a bright palette", writerPicture(319, 200, 63)},
    };
    const std::string memo = ".memo.....\n";
    for (const Picture& p : refused) {
        SCOPED_TRACE(p.why);
        ASSERT_GT(p.file.size(), size_t(pcxHeaderBytes)) << "netpbm's ppmtopcx is needed (Debian: netpbm)";
        const std::string dir = fixtureFolder("refused");
        writeFileBytes(dir + "/retro1.pcx", p.file);
        const RunResult r = runStartUp(dir);
        EXPECT_EQ(r.status, 255);
        // The damage message follows the progress marks on the same line, without a newline before
        // it. It comes right after ".data" because this picture is read before the first mark of
        // that stage.
        EXPECT_EQ(fromFirstMark(r.output), memo + ".dataretro1.pcx is damaged\n");
    }
    // The pictures a sequence reads when it starts are refused at the start-up too, by the
    // reader that sequence uses, before the sound start-up switches the display.
    for (const char* name : {"huone1.pcx", "huone3.pcx"}) {
        SCOPED_TRACE(name);
        const std::string dir = fixtureFolder("later");
        // Without usable scene files the run would end in the scene builds, before it reaches the
        // check of these pictures.
        addSceneMeshes(dir);
        writeFileBytes(dir + "/" + name, refused[0].file);
        const RunResult r = runStartUp(dir);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(fromFirstMark(r.output), startUpText() + name + " is damaged\n");
    }
}

TEST(Loader, TakesNetpbmsPicturesOfTheShowsKind) {
    const std::string made = makeTempDir("netpbm");
    const Bytes picture = netpbmPcx(made, screenWidth, screenHeight, 200, "-8bit");
    ASSERT_GT(picture.size(), size_t(pcxHeaderBytes)) << "netpbm's ppmtopcx is needed (Debian: netpbm)";
    const std::string dir = fixtureFolder("netpbm-ok");
    addMeshesAndTune(dir);
    for (const char* name : {"retro1.pcx", "huone1.pcx", "huone2.pcx"}) writeFileBytes(dir + "/" + name, picture);
    const RunResult r = runStartUp(dir);
    EXPECT_EQ(r.status, 0) << r.output;
    EXPECT_NE(r.output.find("\nframes: "), std::string::npos) << "the show ran to its Esc: " << r.output;
}

TEST(Loader, EndsOnAMissingOrDamagedFile) {
    const std::string memo = ".memo.....\n";
    // The number of marks shows how far the start-up got. A file that isn't found puts a newline
    // before its message, while a damaged one is named directly after the last mark. Zeroing the
    // first block ends the run before any dot after ".data"; zeroing block 30 ends it after all
    // five.
    const FailureCase cases[] = {
        {"no picture", [](const std::string& d) { removeFile(d, "retro1.pcx"); },
         memo + ".data\nretro1.pcx not found\n"},
        {"no first palette", [](const std::string& d) { removeFile(d, "cm1.pcx"); },
         memo + ".data\ncm1.pcx not found\n"},
        {"no second palette", [](const std::string& d) { removeFile(d, "valo-x.pcx"); },
         memo + ".data\nvalo-x.pcx not found\n"},
        {"no vesi", [](const std::string& d) { removeFile(d, "vesi.pcx"); }, memo + ".data\nvesi.pcx not found\n"},
        {"no land1", [](const std::string& d) { removeFile(d, "land1.pcx"); }, memo + ".data\nland1.pcx not found\n"},
        {"no end2", [](const std::string& d) { removeFile(d, "end2.pcx"); }, memo + ".data\nend2.pcx not found\n"},
        {"no kuva1", [](const std::string& d) { removeFile(d, "kuva1.pcx"); }, memo + ".data\nkuva1.pcx not found\n"},
        {"no data file", [](const std::string& d) { removeFile(d, "moekke.dat"); },
         memo + ".data\nmoekke.dat not found\n"},
        {"a data file one byte short",
         [](const std::string& d) {
             Bytes b = readFileBytes(d + "/moekke.dat");
             b.resize(size_t(dataFileBytes) - 1);
             writeFileBytes(d + "/moekke.dat", b);
         },
         memo + ".datamoekke.dat is damaged\n"},
        {"the first block zeroed: literals that never end",
         [](const std::string& d) { zeroBytes(d + "/moekke.dat", 0, size_t(packedBlocks[0].packedSize)); },
         memo + ".datamoekke.dat is damaged\n"},
        {"block 30 zeroed, after all the marks",
         [](const std::string& d) {
             zeroBytes(d + "/moekke.dat", blockStart(30), size_t(packedBlocks[29].packedSize));
         },
         memo + ".data.....moekke.dat is damaged\n"},
        {"a picture run across the end of the picture",
         [](const std::string& d) { writeFileBytes(d + "/retro1.pcx", pictureWithOverlongRun()); },
         memo + ".dataretro1.pcx is damaged\n"},
        {"a palette file shorter than a palette",
         [](const std::string& d) { writeFileBytes(d + "/land1.pcx", Bytes(700, 0)); },
         memo + ".dataland1.pcx is damaged\n"},
        {"a scene file without meshes",
         [](const std::string& d) {
             addSceneMeshes(d);
             // The city file stays good, so the message must name the room file, and no dot
             // follows ".3dee" because no scene was built.
             writeFileBytes(d + "/croom.3ds", write3ds({}));
         },
         memo + ".data.....\n.3dee" + "croom.3ds is damaged\n"},
        {"a scene file with one mesh of the two",
         [](const std::string& d) {
             addSceneMeshes(d);
             Mesh3ds only;
             only.vertices = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
             only.faces = {{0, 1, 2, 0}};
             // The room file holds both its meshes, so one dot is printed for it before the city
             // file fails for want of its second mesh.
             writeFileBytes(d + "/kaupunki.3ds", write3ds({only}));
         },
         memo + ".data.....\n.3dee." + "kaupunki.3ds is damaged\n"},
    };
    for (const FailureCase& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string dir = fixtureFolder("fail");
        c.damage(dir);
        const RunResult r = runStartUp(dir);
        EXPECT_EQ(r.status, 255);
        EXPECT_EQ(withoutLookedInLine(fromFirstMark(r.output)), c.expected);
    }
}

}  // namespace
