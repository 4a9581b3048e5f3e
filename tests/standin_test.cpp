// The stand-in data set: it loads through the show's own readers without damage, the
// same bytes come out on every run, the meshes have what their sequences need, and the
// text sprites carry legible ink inside their bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "data/data.h"
#include "engine/engine.h"
#include "standin/standin.h"
#include "support/test_support.h"
#include "toolkit/toolkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

const char* const setFiles[] = {
    "retro1.pcx", "cm1.pcx",    "valo-x.pcx", "vesi.pcx",   "land1.pcx",  "end2.pcx",
    "kuva1.pcx",  "huone1.pcx", "huone2.pcx", "huone3.pcx", "page02.pcx", "page04.pcx",
    "page05.pcx", "moekke.dat", "croom.3ds",  "kaupunki.3ds", "laati.3ds", "zig.xm",
};

// One set written per test program; the suites read it.
const std::string& setFolder() {
    static const std::string folder = [] {
        const std::string dir = makeTempDir("standin");
        std::string error;
        if (!writeStandInData(dir, error)) ADD_FAILURE() << "writeStandInData: " << error;
        return dir;
    }();
    return folder;
}

Bytes fileOf(const std::string& name) { return readFileBytes(setFolder() + "/" + name); }

// The show reads data files through MODE13_DATA.
struct DataFolder {
    DataFolder() { setenv("MODE13_DATA", setFolder().c_str(), 1); }
    ~DataFolder() { unsetenv("MODE13_DATA"); }
};

// The unpacked bytes of every block of "moekke.dat", by the catalogue's order.
std::vector<Bytes> unpackAll(const Bytes& file) {
    std::vector<Bytes> blocks;
    ByteCursor cursor{file.data(), file.size(), 0};
    for (int i = 0; i < packedBlockCount; ++i) {
        const PackedBlock& block = packedBlocks[i];
        Bytes out(size_t(block.destinationBytes), 0);
        unpackBlock(cursor, out.data(), out.size(), size_t(block.packedSize));
        blocks.push_back(out);
        if (i + 1 == rawBytesAfterBlock) cursor.position += dotSpriteRawBytes;
    }
    return blocks;
}

const Bytes& blockNamed(const std::vector<Bytes>& blocks, const std::string& name) {
    for (int i = 0; i < packedBlockCount; ++i)
        if (name == bufferOf(packedBlocks[i]).name) return blocks[size_t(i)];
    ADD_FAILURE() << "no block fills " << name;
    return blocks.front();
}

// ---------------------------------------------------------------------------------------
// Loading

TEST(StandInSet, EveryFileIsWritten) {
    for (const char* name : setFiles) EXPECT_TRUE(std::filesystem::is_regular_file(setFolder() + "/" + name)) << name;
    std::string error;
    EXPECT_FALSE(writeStandInData("/proc/no-such-folder/data", error));
    EXPECT_FALSE(error.empty());
}

TEST(StandInSet, EveryBlockUnpacksToItsBufferFromItsPackedSize) {
    const Bytes file = fileOf(dataFileName);
    ASSERT_EQ(file.size(), size_t(dataFileBytes)) << "blocks padded to their packed sizes, plus the raw bytes";
    size_t position = 0;
    for (int i = 0; i < packedBlockCount; ++i) {
        const PackedBlock& block = packedBlocks[i];
        SCOPED_TRACE(std::string("block ") + std::to_string(i + 1) + " (" + bufferOf(block).name + ")");
        Bytes out(size_t(block.destinationBytes) + 1, 0xEE);   // one guard byte past the buffer
        const UnpackResult r = decodePackedBlock(file.data() + position, size_t(block.packedSize), out.data(),
                                                 out.size());
        EXPECT_EQ(r.status, UnpackStatus::ok);
        EXPECT_EQ(r.written, size_t(block.destinationBytes)) << "fills its buffer exactly";
        EXPECT_LE(r.consumed, size_t(block.packedSize));
        EXPECT_EQ(out.back(), 0xEE);
        position += size_t(block.packedSize);
        if (i + 1 == rawBytesAfterBlock) position += dotSpriteRawBytes;
    }
    EXPECT_EQ(position, file.size());
}

TEST(StandInSet, PicturesDecodeWithTheShowsReaders) {
    for (const char* name : {"retro1.pcx", "cm1.pcx", "valo-x.pcx", "vesi.pcx", "land1.pcx", "end2.pcx",
                             "kuva1.pcx", "huone1.pcx", "huone2.pcx", "huone3.pcx"}) {
        SCOPED_TRACE(name);
        const Bytes file = fileOf(name);
        ASSERT_GE(file.size(), size_t(pcxHeaderBytes + pcxPaletteBytes));
        EXPECT_EQ(file[8] | file[9] << 8, 319);   // xmax: 320 columns
        EXPECT_EQ(file[10] | file[11] << 8, 199);
        Bytes picture(pcxPictureBytes + 1, 0xEE);
        EXPECT_EQ(decodePcxPicture(file, picture.data(), 0), PcxStatus::ok);
        EXPECT_EQ(picture.back(), 0xEE);
        uint8_t palette[pcxPaletteBytes] = {};
        EXPECT_EQ(decodePcxPalette(file, palette), PcxStatus::ok);
        EXPECT_EQ(file[file.size() - pcxPaletteBytes - 1], 0x0C);
    }
    // Textures, through the scene loader at the sizes the scenes ask for.
    DataFolder data;
    Scene scene;
    sceneInit(scene, 1, 3, 0);
    const struct { const char* name; int size; } textures[] = {{"page02.pcx", 512}, {"page04.pcx", 256}, {"page05.pcx", 128}};
    for (const auto& t : textures) {
        SCOPED_TRACE(t.name);
        const Texture& tex = scene.textures[size_t(sceneLoadTexture(scene, t.name, t.size, t.size))];
        ASSERT_EQ(tex.pixels.size(), size_t(t.size * t.size));
        const Bytes file = fileOf(t.name);
        EXPECT_EQ(file[8] | file[9] << 8, t.size - 1);
        int distinct = 0;
        bool seen[256] = {};
        for (uint8_t v : tex.pixels) distinct += seen[v] ? 0 : (seen[v] = true, 1);
        EXPECT_GT(distinct, 4) << "a texture, not a blank";
    }
}

TEST(StandInSet, TwoRunsWriteTheSameBytes) {
    const std::string again = makeTempDir("standin-again");
    std::string error;
    ASSERT_TRUE(writeStandInData(again, error)) << error;
    for (const char* name : setFiles) EXPECT_EQ(readFileBytes(again + "/" + name), fileOf(name)) << name;
}

// ---------------------------------------------------------------------------------------
// Meshes

struct MeshCase {
    const char* file;
    int ordinal;
    int textureSize;   // mapping x 128 must address this texture
};

TEST(StandInMeshes, SceneMeshesMapInsideTheirTextures) {
    DataFolder data;
    const MeshCase cases[] = {{"croom.3ds", 0, 512}, {"croom.3ds", 1, 512},
                              {"kaupunki.3ds", 0, 256}, {"kaupunki.3ds", 1, 128}};
    for (const MeshCase& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " mesh " + std::to_string(c.ordinal));
        const MeshData mesh = readMesh(c.file, c.ordinal);
        ASSERT_GT(mesh.faceCount, 0u);
        ASSERT_EQ(mesh.vertices.size(), mesh.vertexCount);
        for (const MeshTriangle& f : mesh.faces) {
            ASSERT_LT(f.a, mesh.vertexCount);
            ASSERT_LT(f.b, mesh.vertexCount);
            ASSERT_LT(f.c, mesh.vertexCount);
        }
        for (const Vec3& v : mesh.vertices) {
            ASSERT_GE(v.u * 128.0f, 0.0f);
            ASSERT_LT(v.u * 128.0f, float(c.textureSize));
            ASSERT_GE(v.v * 128.0f, 0.0f);
            ASSERT_LT(v.v * 128.0f, float(c.textureSize));
        }
    }
    EXPECT_EQ(readMesh("croom.3ds", 2).faceCount, 0u) << "two meshes in the room";
    EXPECT_EQ(readMesh("kaupunki.3ds", 2).faceCount, 0u) << "two meshes in the city";
}

TEST(StandInMeshes, WireBoxIsOneClosedPathOf216PointsWith300Faces) {
    DataFolder data;
    const MeshData mesh = readMesh("laati.3ds", 0);
    EXPECT_EQ(mesh.vertexCount, 216u);
    EXPECT_EQ(mesh.faceCount, 300u);
    EXPECT_EQ(readMesh("laati.3ds", 1).faceCount, 0u) << "one mesh only: the point loader overwrites";

    std::vector<PointRecord> points(216);
    std::vector<FaceIndices> faces(300);
    loadMeshPoints("laati.3ds", 0, 216, points.data(), 0, 0, 300, faces.data());
    // The outline joins the points in file order and closes back to the first: every
    // step is short, and the model keeps in front of the eye at its depth offset of 150.
    double longest = 0;
    for (int i = 0; i < 216; ++i) {
        const PointRecord& a = points[size_t(i)];
        const PointRecord& b = points[size_t((i + 1) % 216)];
        longest = std::max(longest, std::hypot(double(a.x - b.x), double(a.y - b.y), double(a.z - b.z)));
        EXPECT_LT(std::hypot(double(a.x), double(a.y), double(a.z)), 140.0) << "point " << i;
    }
    EXPECT_LE(longest, 20.0) << "no jump across the box";
    for (const FaceIndices& f : faces) {
        ASSERT_TRUE(f.a >= 0 && f.a < 216 && f.b >= 0 && f.b < 216 && f.c >= 0 && f.c < 216);
        EXPECT_TRUE(f.a != f.b && f.b != f.c && f.a != f.c);
    }
}

// ---------------------------------------------------------------------------------------
// Pictures the feedback, the folds and the scrolling rows are hard on

int distinctValues(const Bytes& bytes) {
    bool seen[256] = {};
    int n = 0;
    for (uint8_t v : bytes) n += seen[v] ? 0 : (seen[v] = true, 1);
    return n;
}

// The blob loop's trails keep all light that reaches the zoom's centre: the blob must be a
// compact core, or the loop's hundreds of overlapping halos flood the screen; and where the
// light piles up there anyway (many blobs' worth), valo-x's palette must show it dim, or the
// flood streaming out of the centre reads as a bright half of the screen. One blob's core
// must still read as bright light.
TEST(StandInPictures, BlobIsACompactCoreThatReadsBrightWhilePiledUpLightIsDim) {
    const std::vector<Bytes> blocks = unpackAll(fileOf(dataFileName));
    const Bytes& blob = blockNamed(blocks, "blobSprite");
    ASSERT_EQ(blob.size(), size_t(62 * 62));
    int peak = 0;
    long far = 0;
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 62; ++x) {
            const int v = blob[size_t(y * 62 + x)];
            peak = std::max(peak, v);
            if (std::hypot(x - 30.5, y - 30.5) > 8.0) far += v;
        }
    EXPECT_EQ(far, 0) << "no halo beyond the core";

    uint8_t palette[pcxPaletteBytes] = {};   // 6-bit
    ASSERT_EQ(decodePcxPalette(fileOf("valo-x.pcx"), palette), PcxStatus::ok);
    auto brightness = [&](int level) {   // 0..63
        const size_t at = size_t(level) * 3;
        return 0.3 * palette[at] + 0.59 * palette[at + 1] + 0.11 * palette[at + 2];
    };
    ASSERT_GE(peak, 1);
    EXPECT_GE(brightness(2 * peak), 45.0) << "two blobs' light reads as bright light";
    EXPECT_GE(brightness(peak), 15.0) << "one blob's core is seen";
    double brightestPiledUp = 0;
    for (int level = 6 * peak; level < 256; ++level) brightestPiledUp = std::max(brightestPiledUp, brightness(level));
    EXPECT_LE(brightestPiledUp, 20.0) << "six blobs' worth and more is a dim glow";
}

// The plane flight's texture: many levels in soft shapes and no fine detail (neighbouring
// texels close in brightness through the flight's palette). The ray grid interpolates
// straight across the planes' fold at coordinate 0, so the texels next to it must be
// nearly alike along u, or the fold smears them into a wedge.
TEST(StandInPictures, FlightTextureIsRichSmoothAndCalmAtTheFold) {
    const std::vector<Bytes> blocks = unpackAll(fileOf(dataFileName));
    const Bytes& tex = blockNamed(blocks, "texture6");
    const Bytes& palette = blockNamed(blocks, "paletteBank5");   // the first palette is the flight's
    ASSERT_EQ(tex.size(), size_t(65536));
    EXPECT_GE(distinctValues(tex), 16);
    auto at = [&](int u, int v) { return tex[size_t((v & 255) * 256 + (u & 255))]; };
    auto brightness = [&](int entry) {
        return 0.3 * palette[size_t(entry) * 3] + 0.59 * palette[size_t(entry) * 3 + 1] +
               0.11 * palette[size_t(entry) * 3 + 2];
    };
    int sharp = 0;
    for (int v = 0; v < 256; ++v)
        for (int u = 0; u < 256; ++u)
            for (int next : {at(u + 1, v), at(u, v + 1)})
                sharp += std::fabs(brightness(at(u, v)) - brightness(next)) > 8.0;
    EXPECT_LT(sharp, 2 * 65536 / 100) << "steps of more than 8 of 63 in brightness are rare";
    for (int v = 0; v < 256; ++v) {
        int steps = 0;
        for (int u = 0; u < 7; ++u) steps += at(u, v) != at(u + 1, v);
        EXPECT_LE(steps, 1) << "texture row " << v << " beside the fold";
    }
}

// Straight above the tunnel warp's centre the frame repeats a few texture rows that scroll
// by one a tick: along the rows the brightness level must stay nearly constant.
TEST(StandInPictures, TunnelWarpRowsNeverTurnDark) {
    const std::vector<Bytes> blocks = unpackAll(fileOf(dataFileName));
    const Bytes& map = blockNamed(blocks, "map8");
    ASSERT_EQ(map.size(), size_t(65536));
    for (int u = 0; u < 256; ++u) {
        int lo = 15, hi = 0;
        for (int v = 0; v < 256; ++v) {
            const int level = map[size_t(v * 256 + u)] & 15;
            lo = std::min(lo, level);
            hi = std::max(hi, level);
        }
        EXPECT_LE(hi - lo, 2) << "texture column " << u;
    }
}

// ---------------------------------------------------------------------------------------
// Text sprites

struct Sprite {
    const char* buffer;
    int offset, w, h;
};

TEST(StandInText, EverySpriteHasInkInsideAClearRim) {
    const std::vector<Bytes> blocks = unpackAll(fileOf(dataFileName));
    const Sprite sprites[] = {
        {"titleLine1", 0, 101, 25}, {"titleLine2", 0, 111, 21}, {"titleLine3", 0, 69, 25},
        {"titleLine4", 0, 74, 21},  {"titleLine5", 0, 115, 25}, {"titleLine6", 0, 103, 24},
        {"titleLine7", 0, 81, 21},  {"titleLine8", 0, 91, 20},
        {"captions9", 0, 112, 32},  {"captions9", 3584, 171, 33}, {"captions9", 9227, 130, 32},
        {"captions9", 13387, 154, 33}, {"captions9", 18469, 158, 32}, {"captions9", 23525, 268, 33},
        {"tunnelOverlays", 0, 227, 31}, {"tunnelOverlays", 7037, 198, 29}, {"tunnelOverlays", 12779, 160, 31},
        {"tunnelOverlays", 17739, 195, 30}, {"tunnelOverlays", 23589, 247, 43},
        {"sprites17", 0, 62, 15},   {"sprites17", 930, 90, 26},  {"sprites17", 3270, 102, 21},
        {"sprites17", 5412, 91, 26}, {"sprites17", 7778, 96, 26}, {"sprites17", 10274, 80, 21},
        {"sprites17", 11954, 68, 21}, {"sprites17", 13382, 118, 21}, {"sprites17", 15860, 109, 26},
        {"sprites17", 18694, 68, 26}, {"sprites17", 20462, 86, 19},
    };
    for (const Sprite& s : sprites) {
        SCOPED_TRACE(std::string(s.buffer) + " at " + std::to_string(s.offset));
        const Bytes& block = blockNamed(blocks, s.buffer);
        ASSERT_LE(size_t(s.offset + s.w * s.h), block.size());
        auto at = [&](int x, int y) { return block[size_t(s.offset + y * s.w + x)]; };
        int ink = 0, rim = 0, left = s.w, right = -1;
        for (int y = 0; y < s.h; ++y)
            for (int x = 0; x < s.w; ++x) {
                if (at(x, y) == 0) continue;
                ++ink;
                left = std::min(left, x);
                right = std::max(right, x);
                // The scaled and stretched blits sample edge bytes across whole rows:
                // a clear rim keeps a sprite from smearing into a bar.
                if (x == 0 || y == 0 || x == s.w - 1 || y == s.h - 1) ++rim;
            }
        EXPECT_GT(ink, s.w * s.h / 12) << "legible ink, not a speck";
        EXPECT_EQ(rim, 0);
        EXPECT_LT(left, s.w / 4) << "the text spans its sprite";
        EXPECT_GT(right, s.w * 3 / 4);
    }
}

}  // namespace
