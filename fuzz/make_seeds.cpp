// mode13-fuzz-seeds DIR — writes a small starting corpus for every fuzz target into
// DIR/<target>/, made with the project's own writers and from the stand-in data set, each
// seed with the option bytes its target reads first. Nothing binary is kept in the
// repository: the fuzz script runs this before fuzzing.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "data/data.h"
#include "standin/standin.h"
#include "writers/mesh3ds.h"
#include "writers/pack.h"
#include "writers/pcx.h"
#include "writers/xm.h"

namespace {

using Bytes = std::vector<uint8_t>;

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 200;
constexpr size_t largestStandInSeed = 16384;   // larger files only slow the fuzzer down

// Set by main before any seed is written, since writeSeed builds its paths from it.
std::string outputFolder;
// Counts seeds that could not be written; the run goes on past them and main turns the count into
// the exit status.
int failures = 0;

void makeFolder(const std::string& path) {
    // A folder that already exists is accepted, so the seeds can be written again over an earlier
    // run. Only the last part of the path is created, so its parent must be there.
    if (mkdir(path.c_str(), 0755) != 0 && errno != EEXIST) {
        std::perror(path.c_str());
        std::exit(1);
    }
}

void writeSeed(const std::string& target, const std::string& name, const Bytes& bytes) {
    const std::string folder = outputFolder + "/" + target;
    makeFolder(folder);
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    const bool ok = file && (bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size());
    // A file that did open is closed before ok is looked at, so a short write leaks no handle and
    // an error reported by the close also counts as a failure.
    if (!file || std::fclose(file) != 0 || !ok) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        ++failures;
    }
}

bool readWhole(const std::string& path, Bytes& bytes) {
    // Callers reuse one buffer for several files, so the previous contents must go; after a failed
    // open it stays empty.
    bytes.clear();
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return false;
    uint8_t chunk[65536];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(file);
    return true;
}

// Low byte first, the order in which fuzz::Input::takeU16 reads: 320 (0x0140) becomes 0x40, 0x01.
// Bits above the sixteenth are dropped.
void putU16(Bytes& out, unsigned v) {
    out.push_back(uint8_t(v & 0xFF));
    out.push_back(uint8_t((v >> 8) & 0xFF));
}

Bytes joined(Bytes head, const Bytes& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

// A few plain patterns the codecs treat differently: runs, ramps, noise, bytes >= 0xC0.
Bytes patterned(size_t n, int kind) {
    Bytes b(n, 0);
    // A fixed start value makes the noise, and so the corpus, the same on every run.
    uint32_t noise = 12345;
    for (size_t i = 0; i < n; ++i) {
        noise = noise * 1103515245u + 12345u;
        switch (kind) {
            case 0: b[i] = 0; break;
            case 1: b[i] = uint8_t(i); break;
            // The top byte is used because the low bits of this kind of generator repeat after
            // short periods.
            case 2: b[i] = uint8_t(noise >> 24); break;
            // Runs of seven equal bytes from 0xC0 to 0xFF. PCX marks a run count by its two top
            // bits, so such values cannot stand alone as literals and must be written as runs.
            case 3: b[i] = uint8_t(0xC0 + (i / 7) % 64); break;
            // Diagonal stripes 16 pixels wide when seen at 320 to a row: the first row starts with
            // sixteen bytes of 17, then sixteen of 200, and each row below is shifted one pixel
            // left.
            default: b[i] = uint8_t((i / 320 + i % 320) / 16 % 2 ? 200 : 17); break;
        }
    }
    return b;
}

Bytes palette() {
    Bytes p(pcxPaletteBytes);
    // The remainder keeps every level within 6 bits: entry 12 is 60, entry 13 wraps from 65 to 1.
    for (int i = 0; i < pcxPaletteBytes; ++i) p[size_t(i)] = uint8_t((i * 5) % 64);
    return p;
}

// --- packed blocks: destination size (17 bits), stated packed size, cursor start

Bytes unpackSeed(size_t destinationBytes, const Bytes& packed) {
    Bytes head;
    putU16(head, unsigned(destinationBytes & 0xFFFF));
    // The third byte carries bit 16 of the size: 64000 (0xFA00) is written as 0x00, 0xFA, 0x00.
    head.push_back(uint8_t(destinationBytes >> 16));
    // The field has 16 bits, so a longer block states 65535 instead of a length that has wrapped
    // round.
    putU16(head, unsigned(std::min<size_t>(packed.size(), 0xFFFF)));
    putU16(head, 0);
    return joined(head, packed);
}

void unpackSeeds() {
    const size_t sizes[] = {1, 100, 4000, 64000};
    int n = 0;
    for (int kind = 0; kind < 5; ++kind)
        for (size_t size : sizes) {
            if (kind == 2 && size > 4000) continue;   // noise does not pack
            const Bytes plain = patterned(size, kind);
            // The number rises only for seeds really written, so the skipped noise size leaves no
            // gap: five kinds by four sizes less one gives writer-0 to writer-18.
            writeSeed("unpack", "writer-" + std::to_string(n++), unpackSeed(size, packBlock(plain.data(), plain.size())));
        }
    writeSeed("unpack", "writer-empty", unpackSeed(0, packBlock(nullptr, 0)));
}

void unpackStandInSeeds(const Bytes& dat) {
    ByteCursor cursor{dat.data(), dat.size(), 0};
    for (int i = 0; i < packedBlockCount; ++i) {
        const PackedBlock& block = packedBlocks[i];
        const size_t start = cursor.position;
        // The cursor moves on before a block can be skipped below; otherwise each later block
        // would be cut from the wrong place.
        cursor.position += size_t(block.packedSize);
        // Raw bytes sit between two packed blocks here. The loop counts from 0 and the constant
        // from 1, hence the i + 1.
        if (i + 1 == rawBytesAfterBlock) cursor.position += dotSpriteRawBytes;
        // The second test keeps the copy below inside the data when the file is shorter than the
        // block table says.
        if (size_t(block.packedSize) > largestStandInSeed || start + size_t(block.packedSize) > dat.size()) continue;
        const Bytes packed(dat.begin() + long(start), dat.begin() + long(start) + block.packedSize);
        writeSeed("unpack", "standin-block-" + std::to_string(i + 1),
                  unpackSeed(size_t(block.destinationBytes), packed));
    }
}

// --- PCX pictures: a skip byte, then the file

void pcxSeeds() {
    const Bytes pal = palette();
    for (int kind = 0; kind < 5; ++kind) {
        const Bytes pixels = patterned(size_t(pcxPictureBytes), kind);
        const Bytes file = writePcx(pictureWidth, pictureHeight, pixels.data(), pal.data());
        writeSeed("pcx", "writer-" + std::to_string(kind), joined({0}, file));
        if (kind == 1) {
            // Only the first third of the file is kept, so the data ends before the picture is
            // complete.
            writeSeed("pcx", "writer-cut", joined({0}, Bytes(file.begin(), file.begin() + long(file.size() / 3))));
            // The target multiplies this byte by four, so 1 makes the reader skip four bytes.
            writeSeed("pcx", "writer-skip", joined({1}, file));
        }
    }
    // This is the skip byte alone: the reader sees a file of no bytes, which the target expects to
    // decode as all 0xFF.
    writeSeed("pcx", "empty", {0});
}

// --- textures: width and height, then the file

Bytes textureSeed(int width, int height, const Bytes& file) {
    Bytes head;
    putU16(head, unsigned(width));
    putU16(head, unsigned(height));
    return joined(head, file);
}

void textureSeeds() {
    const Bytes pal = palette();
    // Within the target's 4,096 pixels: its longest rows, its most rows, and squares.
    const int sizes[][2] = {{8, 8}, {64, 32}, {64, 64}, {3, 5}, {256, 2}, {512, 8}, {8, 512}};
    int kind = 0;
    for (const auto& s : sizes) {
        // The seven sizes cycle through the five patterns, so the sixth and seventh use patterns 0
        // and 1 again.
        const Bytes pixels = patterned(size_t(s[0] * s[1]), kind++ % 5);
        writeSeed("texture", "writer-" + std::to_string(s[0]) + "x" + std::to_string(s[1]),
                  textureSeed(s[0], s[1], writePcx(s[0], s[1], pixels.data(), pal.data())));
    }
}

// --- meshes: options byte, then the file; points: the loader's counts, firsts and
// base, then the file

Bytes meshSeed(uint8_t bits, const Bytes& file) { return joined({bits}, file); }

// The fields follow the order in which the points target takes them, seven bytes in all. Firsts of
// 1 and 2 leave marked entries ahead of both arrays, so the target's check for writes before the
// first entry has something to examine.
Bytes pointsSeed(unsigned vertices, unsigned faces, const Bytes& file) {
    Bytes head;
    putU16(head, vertices);
    putU16(head, faces);
    head.push_back(1);   // first vertex
    head.push_back(2);   // first face
    head.push_back(0);   // index base
    return joined(head, file);
}

Mesh3ds cube(const std::string& name, float side, bool mapped) {
    Mesh3ds m;
    m.name = name;
    for (int i = 0; i < 8; ++i) {
        // Bits 0, 1 and 2 of the corner number choose the signs of x, y and z: corner 5 is (side,
        // -side, side). The quads below rely on this numbering.
        m.vertices.push_back({i & 1 ? side : -side, i & 2 ? side : -side, i & 4 ? side : -side});
        if (mapped) m.mappings.push_back({float(i & 1), float((i >> 1) & 1)});
    }
    const uint16_t quads[6][4] = {{0, 1, 3, 2}, {4, 6, 7, 5}, {0, 4, 5, 1}, {2, 3, 7, 6}, {0, 2, 6, 4}, {1, 5, 7, 3}};
    for (const auto& q : quads) {
        // Corners are listed in order around each side, so the cut from the first to the third
        // gives two triangles that fill it: {0, 1, 3, 2} becomes 0, 1, 3 and 0, 3, 2. Six sides
        // make twelve faces.
        m.faces.push_back({q[0], q[1], q[2], 7});
        m.faces.push_back({q[0], q[2], q[3], 7});
    }
    return m;
}

void meshSeeds() {
    const Bytes one = write3ds({cube("box", 5000.0f, true)});
    const Bytes two = write3ds({cube("near", 3000.0f, true), cube("far", 9000.0f, false)});
    // The mesh target subtracts one from the low two bits, so 1 means ordinal 0 and 2 means
    // ordinal 1. The next two bits choose the face kind: 0x05 is ordinal 0 textured, 0x06 ordinal
    // 1 textured.
    writeSeed("mesh", "writer-flat", meshSeed(0x01, one));
    writeSeed("mesh", "writer-textured", meshSeed(0x05, one));
    writeSeed("mesh", "writer-environment-centred", meshSeed(0x09 | 0x10, one));
    writeSeed("mesh", "writer-second-mesh", meshSeed(0x06, two));
    writeSeed("points", "writer-one", pointsSeed(8, 12, one));
    // The cube has 8 vertices and 12 faces, so this asks for fewer vertices and more faces than
    // the file holds; the seeds on either side state the exact totals.
    writeSeed("points", "writer-short-counts", pointsSeed(4, 20, one));
    writeSeed("points", "writer-two", pointsSeed(16, 24, two));
}

// --- scenes: options byte, the object's turn, then a file of at most 512 bytes

// A square pyramid pointing at the viewer, mapped: five vertices, six faces.
Mesh3ds pyramid(const std::string& name, float side) {
    Mesh3ds m;
    m.name = name;
    m.vertices = {{-side, -side, 0}, {side, -side, 0}, {side, side, 0}, {-side, side, 0}, {0, 0, -side}};
    m.mappings = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {0.5f, 0.5f}};
    // The first four faces join a base edge to the tip, vertex 4; the last two split the square
    // base.
    m.faces = {{0, 1, 4, 7}, {1, 2, 4, 7}, {2, 3, 4, 7}, {3, 0, 4, 7}, {0, 2, 1, 7}, {0, 3, 2, 7}};
    return m;
}

void sceneSeeds() {
    const Bytes one = write3ds({pyramid("near", 20000.0f)});
    // One triangle, then the pyramid unmapped: the two within 512 bytes.
    Mesh3ds first;
    first.name = "t";
    first.vertices = {{0, 0, 0}, {9000, 0, 0}, {0, 9000, 0}};
    first.faces = {{0, 2, 1, 7}};
    Mesh3ds second = pyramid("p", 3000.0f);
    // Dropping the mappings shortens the file, which matters because the scene target ignores any
    // input over 512 bytes, its two option bytes included.
    second.mappings.clear();
    const Bytes two = write3ds({first, second});
    // Here the low two bits are the ordinal itself, without the mesh target's subtraction, so 0x00
    // picks ordinal 0 and 0x05 picks ordinal 1. The second byte is the turn in 256ths: 40 is 56.25
    // degrees, 96 is 135.
    writeSeed("scene", "writer-flat", joined({0x00, 0}, one));
    writeSeed("scene", "writer-flat-lit-turned", joined({0x20, 40}, one));
    writeSeed("scene", "writer-textured-two-copies", joined({0x44, 0}, one));
    writeSeed("scene", "writer-environment-centred", joined({0x18, 96}, one));
    writeSeed("scene", "writer-second-mesh", joined({0x05, 16}, two));
}

// --- XM tunes: the file

XmInstrument instrument(bool sixteenBit, bool enveloped) {
    XmInstrument ins;
    ins.name = sixteenBit ? "wide" : "narrow";
    XmSample s;
    s.sixteenBit = sixteenBit;
    // A ramp of 16 steps, repeated four times. The factor fits the sample width: -16000 to 14000
    // for 16 bits, -96 to 84 for 8.
    for (int i = 0; i < 64; ++i) s.data.push_back(int16_t((i % 16 - 8) * (sixteenBit ? 2000 : 12)));
    // The loop covers samples 16 to 47, two whole ramps, and so lies inside the 64 samples.
    s.loopStart = 16;
    s.loopLength = 32;
    s.pingPong = !sixteenBit;
    ins.samples.push_back(s);
    if (enveloped) {
        ins.volumeEnvelope = {{0, 64}, {10, 40}, {40, 0}};
        ins.sustainPoint = 1;
        ins.fadeout = 256;
    }
    return ins;
}

void xmSeeds() {
    XmModule small;
    small.channels = 2;
    small.orders = {0};
    small.patterns = {emptyPattern(4, 2)};
    // The arguments after the pattern are its channel count, the row and the channel. The count
    // must match the one given to emptyPattern, as here with 2.
    cellAt(small.patterns[0], 2, 1, 1) = XmCell{0, 0, 0, xmEffectSync, 7};
    writeSeed("xm", "writer-sync-only", writeXm(small));

    XmModule tune;
    tune.channels = 4;
    // Pattern 0 is played twice though stored once, so the order list is longer than the pattern
    // list.
    tune.orders = {0, 1, 0};
    tune.patterns = {emptyPattern(16, 4), emptyPattern(8, 4)};
    // The third instrument is left at its defaults, with no sample added.
    tune.instruments = {instrument(true, true), instrument(false, false), XmInstrument{}};
    // Eight notes on the even rows of the first channel, from 49 up to 63.
    for (int row = 0; row < 16; row += 2) cellAt(tune.patterns[0], 4, row, 0) = XmCell{uint8_t(49 + row), 1, 0x40, 0, 0};
    cellAt(tune.patterns[0], 4, 3, 3) = XmCell{0, 0, 0, xmEffectSync, 1};
    cellAt(tune.patterns[0], 4, 3, 2) = XmCell{61, 2, 0x30, xmEffectSync, 0};   // every field: the unpacked form
    cellAt(tune.patterns[1], 4, 0, 1) = XmCell{xmNoteOff, 0, 0, xmEffectSpeed, 3};
    // Row 7 is the last of this eight-row pattern, so the break falls where the pattern would end
    // anyway.
    cellAt(tune.patterns[1], 4, 7, 3) = XmCell{0, 0, 0, xmEffectPatternBreak, 0};
    writeSeed("xm", "writer-tune", writeXm(tune));
}

// --- the stand-in data set: its small files, as the show reads them

void standInSeeds() {
    char pattern[] = "/tmp/mode13-seeds-XXXXXX";
    if (!mkdtemp(pattern)) return;
    const std::string folder = pattern;
    std::string error;
    if (!writeStandInData(folder, error)) {
        std::fprintf(stderr, "stand-in data: %s (seeds from the writers only)\n", error.c_str());
        return;
    }
    Bytes bytes;
    if (readWhole(folder + "/" + dataFileName, bytes)) unpackStandInSeeds(bytes);
    for (const char* name : {"cm1.pcx", "retro1.pcx", "end2.pcx", "huone1.pcx"})
        if (readWhole(folder + "/" + name, bytes)) writeSeed("pcx", std::string("standin-") + name, joined({0}, bytes));
    // Its first 32 rows: the texture target reads at most 4,096 pixels.
    if (readWhole(folder + "/page05.pcx", bytes)) writeSeed("texture", "standin-page05", textureSeed(128, 32, bytes));
    for (const char* name : {"laati.3ds", "croom.3ds"})
        if (readWhole(folder + "/" + name, bytes) && bytes.size() <= largestStandInSeed) {
            // 0x05 asks for ordinal 0 with textured faces, and 0x02 in the next seed for ordinal 1
            // with flat ones, so each file is tried with two selections.
            writeSeed("mesh", std::string("standin-") + name + "-0", meshSeed(0x05, bytes));
            writeSeed("mesh", std::string("standin-") + name + "-1", meshSeed(0x02, bytes));
            writeSeed("points", std::string("standin-") + name, pointsSeed(512, 1024, bytes));
        }
    std::system(("rm -rf '" + folder + "'").c_str());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: mode13-fuzz-seeds DIR\n");
        return 2;
    }
    outputFolder = argv[1];
    // This must come before any seed, because writeSeed creates only the target's folder beneath
    // it.
    makeFolder(outputFolder);
    unpackSeeds();
    pcxSeeds();
    textureSeeds();
    meshSeeds();
    sceneSeeds();
    xmSeeds();
    standInSeeds();
    // The status is 0 when every attempted seed was written and 1 when a write failed; wrong usage
    // has already returned 2.
    return failures == 0 ? 0 : 1;
}
