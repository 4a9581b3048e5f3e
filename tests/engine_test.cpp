// The scene engine: vector and matrix math, the 3DS reader and its writer, scene building,
// the triangle fillers and scene rendering.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <array>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "support/test_support.h"
#include "writers/mesh3ds.h"
#include "writers/pcx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// ---------------------------------------------------------------------------------------
// Fixtures

Matrix4 identity() {
    // matIdentity fills its argument in place, so this wrapper lets a test use an identity matrix
    // inside an expression, as matMultiply(right, identity()) does, and gives each caller a fresh
    // one to edit.
    Matrix4 m;
    matIdentity(m);
    return m;
}

// Only x, y and z are set here. A test that cares about the mapping coordinates u and v assigns
// them afterwards, as TexturedFacesNeedDepth does with 37 and 21.
Vec3 vec(float x, float y, float z) {
    Vec3 v;
    v.x = x;
    v.y = y;
    v.z = z;
    return v;
}

// A hand-built chunk: id, payload, children, with the length patched in.
void put16(Bytes& b, unsigned v) {
    // The low byte goes first, so the id 0x4110 becomes the bytes 10 41. Only the lower 16 bits
    // are kept; the stated counts used below, up to 60000, fit.
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
void put32(Bytes& b, uint32_t v) {
    // Low half first and low byte first within it, so 0x00012345 is stored as 45 23 01 00.
    put16(b, v & 0xFFFF);
    put16(b, v >> 16);
}
void putFloat(Bytes& b, float f) {
    // Copying the bytes with memcpy is the defined way to see a float's bit pattern; a cast would
    // convert the value instead. 1.0f has the pattern 0x3F800000 and is stored as 00 00 80 3F.
    uint32_t bits = 0;
    std::memcpy(&bits, &f, 4);
    put32(b, bits);
}

Bytes chunk(uint16_t id, const Bytes& payload, std::initializer_list<Bytes> children = {}) {
    Bytes b;
    put16(b, id);
    // A placeholder for the length, which is known only once the payload and the children are in.
    // It keeps the four bytes at offset 2 reserved, so patching them later moves nothing.
    put32(b, 0);
    b.insert(b.end(), payload.begin(), payload.end());
    for (const Bytes& c : children) b.insert(b.end(), c.begin(), c.end());
    // The length counts the whole chunk: six header bytes, payload and children. unknown() has
    // five payload bytes and so a length of 11. Children arrive as finished chunks with their own
    // lengths already patched, which is why nested calls build files from the inside out.
    uint32_t length = uint32_t(b.size());
    std::memcpy(&b[2], &length, 4);
    return b;
}

// Makes a chunk whose stated length differs from its real size. The chunk is taken by value, so
// the caller's copy keeps its true length, and a parent built around the result still counts the
// bytes really present: only this one length is untrue. The chunk must have its six header bytes.
Bytes withLength(Bytes c, uint32_t length) {
    std::memcpy(&c[2], &length, 4);
    return c;
}

// Puts chunks side by side with no header around them, which gives a file several chunks at its
// top level.
Bytes joined(std::initializer_list<Bytes> parts) {
    Bytes b;
    for (const Bytes& p : parts) b.insert(b.end(), p.begin(), p.end());
    return b;
}

// stated < 0: the true count.
Bytes vertexList(const std::vector<std::array<float, 3>>& v, int stated = -1) {
    Bytes p;
    // Only the count in the list can be made untrue; the floats that follow are the ones passed
    // in, and chunk() still measures the real bytes. vertexList with two vertices and 60000 stated
    // gives a 32-byte chunk: 6 of header, 2 of count and 24 of coordinates.
    put16(p, stated < 0 ? unsigned(v.size()) : unsigned(stated));
    for (const auto& xyz : v)
        for (float f : xyz) putFloat(p, f);
    return chunk(0x4110, p);
}
Bytes mappingList(const std::vector<std::array<float, 2>>& m, int stated = -1) {
    Bytes p;
    // Built like the vertex list, but with two floats to an entry. The list carries no link to the
    // vertices beyond its order: entry i belongs to vertex i.
    put16(p, stated < 0 ? unsigned(m.size()) : unsigned(stated));
    for (const auto& uv : m)
        for (float f : uv) putFloat(p, f);
    return chunk(0x4140, p);
}
// Each face takes eight bytes, three corner indices and one further 16-bit word. The children
// follow the last face inside the same chunk, so they can be found only by stepping over count * 8
// bytes of faces.
Bytes faceList(const std::vector<std::array<unsigned, 3>>& f, int stated = -1,
               std::initializer_list<Bytes> children = {}) {
    Bytes p;
    put16(p, stated < 0 ? unsigned(f.size()) : unsigned(stated));
    for (const auto& abc : f) {
        for (unsigned i : abc) put16(p, i);
        // The fourth word of a face. Its value is different from the small corner indices used in
        // these tests, so a reader that took it for a corner would give a visibly wrong index.
        put16(p, 7);
    }
    return chunk(0x4120, p, children);
}
Bytes objectBlock(const std::string& name, std::initializer_list<Bytes> children) {
    Bytes p(name.begin(), name.end());
    // The zero byte ends the name and marks where the children begin. A test that needs a name
    // without it builds the chunk directly with chunk(0x4000, ...).
    p.push_back(0);
    return chunk(0x4000, p, children);
}
Bytes triMesh(std::initializer_list<Bytes> children) { return chunk(0x4100, {}, children); }
Bytes mainChunk(std::initializer_list<Bytes> children) { return chunk(0x4D4D, {}, {chunk(0x3D3D, {}, children)}); }
// Five bytes of payload make the whole chunk 11 bytes long, and those bytes are no valid header,
// so a reader that misses its length by even one byte loses the chunks after it.
Bytes unknown(uint16_t id) { return chunk(id, Bytes{1, 2, 3, 4, 5}); }

// A triangle (ids 0, 1, 2) with distinct coordinates and mappings.
Bytes oneTriangleFile() {
    // The face list comes last and has no children, which the test of damaged files relies on. The
    // file ends with the bytes 02 00 07 00, the third corner and the fourth word; cutting three of
    // them leaves just the low byte of that corner.
    return mainChunk({objectBlock("t", {triMesh({vertexList({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
                                                 mappingList({{0.25f, 0.5f}, {0.75f, 1}, {0, 0.125f}}),
                                                 faceList({{0, 1, 2}})})})});
}

Mesh3ds writerMesh(const std::string& name, std::vector<Mesh3dsVertex> v, std::vector<Mesh3dsMapping> m,
                   std::vector<Mesh3dsFace> f) {
    Mesh3ds mesh;
    mesh.name = name;
    mesh.vertices = std::move(v);
    mesh.mappings = std::move(m);
    mesh.faces = std::move(f);
    return mesh;
}

// Data files for the loaders, in a folder of their own named by MODE13_DATA.
class DataFiles : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Runs once, before the first test of the suite, so the tests of a suite share one folder
        // and may find each other's files there. Each test therefore writes the files it loads,
        // even under a reused name such as case.pcx. Nothing here unsets MODE13_DATA, so it stays
        // in force for the rest of the process.
        folder() = makeTempDir("engine");
        setenv("MODE13_DATA", folder().c_str(), 1);
    }
    static std::string& folder() {
        // A static inside a function needs no separate definition outside the class. It is
        // returned by reference because SetUpTestSuite assigns to it; until then it is an empty
        // string.
        static std::string f;
        return f;
    }
    static void put(const std::string& name, const Bytes& bytes) { writeFileBytes(folder() + "/" + name, bytes); }
};

// Fatal paths print to standard output; the death test reads standard error.
template <class Statement>
void expectFatal(Statement statement, const char* text) {
    // The statement runs in a child process, so neither the redirected output nor anything it
    // changes in a scene is seen by the test afterwards. The text is a regular expression matched
    // against what the child printed. A statement that returns instead of exiting with status 255
    // fails the test.
    EXPECT_EXIT(
        {
            dup2(2, 1);
            statement();
        },
        ::testing::ExitedWithCode(255), text);
}

// ---------------------------------------------------------------------------------------
// Vector and matrix math

TEST(EngineMath, IdentityOnEitherSideChangesNothing) {
    Matrix4 m;
    // No element is zero, as 3 * i = 7 has no whole solution, and all sixteen differ, so an
    // element dropped or swapped by the product shows. Multiplying by 1 and adding zeros is exact
    // in floats, which is why the comparison below can be exact.
    for (int i = 0; i < 16; ++i) m.m[i] = float(i * 3 - 7) * 0.37f;
    // matMultiply leaves the product in its first argument, so both sides are tested on copies and
    // m stays as the reference.
    Matrix4 left = identity();
    matMultiply(left, m);
    Matrix4 right = m;
    matMultiply(right, identity());
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(left.m[i], m.m[i]) << i;
        EXPECT_EQ(right.m[i], m.m[i]) << i;
    }
}

TEST(EngineMath, ProductAppliesTheLeftMatrixFirst) {
    Matrix4 move = identity();
    move.m[12] = 10;                        // x += 10
    Matrix4 scale = identity();
    scale.m[0] = 2;                         // x *= 2
    // The point (1, 0, 0) is moved first and then scaled: (1 + 10) * 2 = 22. The opposite order
    // would give 1 * 2 + 10 = 12.
    matMultiply(move, scale);
    Vec3 out;
    transformPoint(vec(1, 0, 0), move, out);
    EXPECT_EQ(out.x, 22.0f);
}

TEST(EngineMath, RotateAboutZKeepsTheTranslationRow) {
    const float s = std::sin(0.05f), c = std::cos(0.05f);
    for (const std::array<float, 3> t : {std::array<float, 3>{0, 0, 0}, std::array<float, 3>{5, 6, 7}}) {
        Matrix4 m = identity();
        m.m[12] = t[0];
        m.m[13] = t[1];
        m.m[14] = t[2];
        // The three sines come first, for x, y and z, and then the three cosines, so 0, 0, s, 1,
        // 1, c is a turn about z alone. Elements 12 to 14 hold the translation and must come out
        // as they went in; the second pass, with 5, 6, 7, shows that they are not turned along
        // with the axes.
        matRotateXYZ(m, 0, 0, s, 1, 1, c);
        const float expected[16] = {c, s, 0, 0, -s, c, 0, 0, 0, 0, 1, 0, t[0], t[1], t[2], 1};
        for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], expected[i]) << "element " << i << ", t.x " << t[0];
    }
}

TEST(EngineMath, RotateKeepsTheOldMatrixOutsideTheZEntries) {
    // With no x or y turn the result is the old matrix with only m0, m1, m4, m5 replaced.
    Matrix4 m = identity();
    m.m[2] = 0.5f;
    m.m[6] = -0.25f;
    m.m[8] = 0.75f;
    m.m[10] = 2;
    // 0.6 and 0.8 are a matching sine and cosine, since their squares add up to 1. A full product
    // with the turn on the right would change the third row too: m8 would become 0.75 * 0.8 = 0.6
    // and m9 would become 0.45. The expected values keep 0.75 and 0, so replacing the call by a
    // plain product fails here.
    matRotateXYZ(m, 0, 0, 0.6f, 1, 1, 0.8f);
    const float expected[16] = {0.8f, 0.6f, 0.5f, 0, -0.6f, 0.8f, -0.25f, 0, 0.75f, 0, 2, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m.m[i], expected[i]) << i;
}

TEST(EngineMath, RotateTurnsAboutXThenYThenZ) {
    // 90 degrees about x then 90 about y: (0, 1, 0) -> (0, 0, 1) -> (1, 0, 0).
    Matrix4 m = identity();
    matRotateXYZ(m, 1, 1, 0, 0, 0, 1);
    Vec3 out;
    transformPoint(vec(0, 1, 0), m, out);
    EXPECT_NEAR(out.x, 1, 1e-6);
    EXPECT_NEAR(out.y, 0, 1e-6);
    EXPECT_NEAR(out.z, 0, 1e-6);
}

TEST(EngineMath, LookAtAlongZMirrorsX) {
    Matrix4 m;
    // The eye comes first and the target second. Looking along +z, the camera negates x and keeps
    // y and z. This mirroring also reverses the winding of faces on the way to the screen, which
    // MeshFileToPixels has to allow for when it orders its corners.
    matLookAt(m, 0, 0, 0, 0, 0, 100000, 0);
    Vec3 out;
    transformPoint(vec(1, 2, 3), m, out);
    EXPECT_FLOAT_EQ(out.x, -1);
    EXPECT_FLOAT_EQ(out.y, 2);
    EXPECT_FLOAT_EQ(out.z, 3);
}

TEST(EngineMath, LookAtPutsTheTargetStraightAhead) {
    Matrix4 m;
    matLookAt(m, 0, 0, 0, 500, 0, 100000, 0);
    Vec3 out;
    transformPoint(vec(500, 0, 100000), m, out);
    EXPECT_NEAR(out.x, 0, 0.02);
    EXPECT_NEAR(out.y, 0, 0.02);
    // The depth is the distance from eye to target, about 100001.25. Floats of that size lie 1/128
    // apart, so the tolerance of 0.02 leaves room for only two or three steps of rounding.
    EXPECT_NEAR(out.z, std::sqrt(500.0 * 500 + 100000.0 * 100000), 0.02);
    // From an eye off the origin, the eye itself maps to the camera's origin.
    matLookAt(m, 10, -20, 30, 500, 0, 100000, 0.3f);
    transformPoint(vec(10, -20, 30), m, out);
    EXPECT_NEAR(out.x, 0, 1e-3);
    EXPECT_NEAR(out.y, 0, 1e-3);
    EXPECT_NEAR(out.z, 0, 1e-3);
}

TEST(EngineMath, LookAtWithTheEyeOnTheTargetStaysFinite) {
    Matrix4 m;
    // The viewing direction has no length here, and dividing by that length would fill the matrix
    // with NaN. Only finite elements are asked for, not a particular orientation.
    matLookAt(m, 5, 5, 5, 5, 5, 5, 0);
    for (float e : m.m) EXPECT_TRUE(std::isfinite(e));
}

TEST(EngineMath, NormalsAndCrossProducts) {
    Vec3 n;
    triangleNormal(n, vec(0, 0, 0), vec(1, 0, 0), vec(0, 1, 0));
    EXPECT_EQ(n.x, 0);
    EXPECT_EQ(n.y, 0);
    EXPECT_EQ(n.z, 1);
    // Uneven edges expose swapped components: e1 = (1, 2, 4), e2 = (-1, 3, -2).
    triangleNormal(n, vec(1, 2, 3), vec(2, 4, 7), vec(0, 5, 1));
    EXPECT_EQ(n.x, -16);
    EXPECT_EQ(n.y, -2);
    EXPECT_EQ(n.z, 5);
    // vecCross takes the two edges themselves and must agree with triangleNormal, which takes
    // corners and forms the edges from the first one. The components are 2 * -2 - 4 * 3 = -16, 4 *
    // -1 - 1 * -2 = -2 and 1 * 3 - 2 * -1 = 5. Neither function scales its result to length 1.
    Vec3 c;
    vecCross(c, vec(1, 2, 4), vec(-1, 3, -2));
    EXPECT_EQ(c.x, -16);
    EXPECT_EQ(c.y, -2);
    EXPECT_EQ(c.z, 5);
}

TEST(EngineMath, Normalise) {
    Vec3 v = vec(3, 0, 4);
    vecNormalise(v);
    EXPECT_FLOAT_EQ(v.x, 0.6f);
    EXPECT_EQ(v.y, 0);
    EXPECT_FLOAT_EQ(v.z, 0.8f);
    // A zero vector has no direction to scale, and dividing by its length would give NaN. It must
    // come back as zero, which faces without area depend on later.
    Vec3 zero = vec(0, 0, 0);
    vecNormalise(zero);
    EXPECT_EQ(zero.x, 0);
    EXPECT_EQ(zero.y, 0);
    EXPECT_EQ(zero.z, 0);
}

// ---------------------------------------------------------------------------------------
// 3DS reader, over files from the project's writer and hand-built ones

TEST(MeshReader, TwoMeshesByOrdinalFromTheWriter) {
    // The meshes differ in their numbers of vertices and faces, 3 and 1 against 4 and 2, so the
    // counts alone tell which of them an ordinal picked. Ordinals start at 0 and follow the order
    // in the file.
    const Bytes file = write3ds({
        writerMesh("first", {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}, {{0.5f, 0.25f}, {1, 0}, {0, 1}}, {{0, 1, 2, 0}}),
        writerMesh("second", {{-1, -2, -3}, {10, 20, 30}, {0.5f, 0, 0}, {9, 9, 9}},
                   {{0.1f, 0.2f}, {0.3f, 0.4f}, {0.5f, 0.6f}, {0.7f, 0.8f}}, {{3, 2, 1, 0}, {0, 1, 3, 0}}),
    });
    const MeshData a = readMeshBytes(file, 0);
    ASSERT_EQ(a.vertexCount, 3u);
    ASSERT_EQ(a.faceCount, 1u);
    EXPECT_EQ(a.vertices[2].x, 7);
    EXPECT_EQ(a.vertices[2].z, 9);
    EXPECT_EQ(a.vertices[0].u, 0.5f);
    EXPECT_EQ(a.vertices[0].v, 0.25f);
    EXPECT_EQ(a.faces[0].c, 2u);

    const MeshData b = readMeshBytes(file, 1);
    ASSERT_EQ(b.vertexCount, 4u);
    ASSERT_EQ(b.faceCount, 2u);
    EXPECT_EQ(b.vertices[1].y, 20);
    EXPECT_EQ(b.vertices[3].u, 0.7f);
    EXPECT_EQ(b.vertices[3].v, 0.8f);
    EXPECT_EQ(b.faces[0].a, 3u);
    EXPECT_EQ(b.faces[1].c, 3u);

    EXPECT_TRUE(a.found && b.found);

    // Asking past the last mesh is not fatal at this level: the result is empty and found is
    // false. The scene loader turns that state into an error.
    const MeshData none = readMeshBytes(file, 2);
    EXPECT_FALSE(none.found);
    EXPECT_EQ(none.vertexCount, 0u);
    EXPECT_EQ(none.faceCount, 0u);
}

TEST(MeshReader, WithoutAMappingListUAndVAreZero) {
    const Bytes file = write3ds({writerMesh("m", {{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {}, {{0, 1, 2, 0}})});
    const MeshData m = readMeshBytes(file, 0);
    ASSERT_EQ(m.vertexCount, 3u);
    // With no list to read from, u and v must still have a definite value on each vertex, since
    // texturing reads them regardless.
    for (const Vec3& v : m.vertices) {
        EXPECT_EQ(v.u, 0);
        EXPECT_EQ(v.v, 0);
    }
    EXPECT_EQ(m.vertices[1].y, 2);
}

TEST(MeshReader, UnknownChunksAtEveryDepthAreSkipped) {
    const Bytes file = joined({
        unknown(0x1234),
        chunk(0x4D4D, {}, {unknown(0x0002),
                           chunk(0x3D3D, {}, {unknown(0xAFFF),
                                              objectBlock("t", {unknown(0x4600),
                                                                triMesh({unknown(0x4160),
                                                                         vertexList({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}}),
                                                                         unknown(0x4165),
                                                                         faceList({{2, 1, 0}}, -1,
                                                                                  {unknown(0x4150), unknown(0x4130)})}),
                                                                unknown(0x4700)})}),
                           unknown(0xB000)}),
        unknown(0x9999),
    });
    // An unknown chunk stands before, between and after the known ones, and also inside the face
    // list. The values below come out right only if each is skipped by its own length and the
    // reader then goes on at the same level.
    const MeshData m = readMeshBytes(file, 0);
    ASSERT_EQ(m.vertexCount, 3u);
    ASSERT_EQ(m.faceCount, 1u);
    EXPECT_EQ(m.vertices[1].y, 5);
    EXPECT_EQ(m.faces[0].a, 2u);
}

TEST(MeshReader, AnyKnownChunkIsEnteredAtTheTopLevel) {
    // No Main chunk: a bare Object Mesh, then a bare Tri-Mesh that holds the second mesh.
    const Bytes file = joined({
        chunk(0x3D3D, {}, {objectBlock("a", {triMesh({vertexList({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}), faceList({{0, 1, 2}})})})}),
        triMesh({vertexList({{5, 5, 5}, {6, 6, 6}, {7, 7, 7}, {8, 8, 8}}), faceList({{3, 2, 1}})}),
    });
    EXPECT_EQ(readMeshBytes(file, 0).vertexCount, 3u);
    // Ordinals run through the whole file, not through one parent: mesh 0 lies inside an object
    // block and mesh 1 stands bare at the top level, yet they are counted in one sequence.
    const MeshData second = readMeshBytes(file, 1);
    ASSERT_EQ(second.vertexCount, 4u);
    EXPECT_EQ(second.vertices[3].x, 8);
}

// The expected counts are those the reader reports, which may be the stated ones and not the
// number of entries in the file.
struct DamagedCase {
    const char* why;
    Bytes file;
    uint32_t vertices, faces;
    bool found;   // the face list of the mesh was reached
};

TEST(MeshReader, DamagedFilesNeitherOverrunNorHang) {
    const Bytes good = oneTriangleFile();
    const Bytes triangle = vertexList({{1, 2, 3}, {4, 5, 6}, {7, 8, 9}});
    // Each round wraps the last result in six more bytes, so the one face list ends up 5000 levels
    // down in a file of about 30 KB. The expected empty result means that the reader gives up at
    // some smaller depth instead of following the nesting to its end.
    Bytes nested = faceList({{0, 1, 2}});
    for (int i = 0; i < 5000; ++i) nested = chunk(0x4D4D, {}, {nested});
    // A mesh counts as found once its face list is reached. In the case of the child that claims
    // 200 bytes, the vertex list really has 44 and its stated length swallows the sibling face
    // list, so three vertices are read but there are no faces and found stays false.
    const DamagedCase cases[] = {
        {"empty file", {}, 0, 0, false},
        {"header cut short", Bytes(good.begin(), good.begin() + 4), 0, 0, false},
        {"top chunk of length 0", withLength(good, 0), 0, 0, false},
        {"top chunk of length 5", withLength(good, 5), 0, 0, false},
        {"Main two bytes longer than the file: all of it read", withLength(good, uint32_t(good.size() + 2)), 3, 1, true},
        {"length 0 ends its level; the lists before it stay",
         mainChunk({objectBlock("t", {triMesh({triangle, faceList({{0, 1, 2}}), withLength(unknown(0x4150), 0),
                                               vertexList({{1, 1, 1}})})})}),
         3, 1, true},
        {"file cut inside the payload: read up to the cut", Bytes(good.begin(), good.end() - 3), 3, 1, true},
        {"child reaching past its parent and the file: read, then its level ends at the file's end",
         mainChunk({objectBlock("t", {triMesh({withLength(triangle, 200), faceList({{0, 1, 2}})})})}), 3, 0, false},
        {"vertex count past the chunk is taken as stated",
         mainChunk({objectBlock("t", {triMesh({vertexList({{1, 2, 3}, {4, 5, 6}}, 60000), faceList({{0, 1, 1}})})})}),
         60000, 1, true},
        {"face count past the chunk is taken as stated",
         mainChunk({objectBlock("t", {triMesh({triangle, faceList({{0, 1, 2}, {2, 1, 0}}, 9000)})})}), 3, 9000, true},
        {"mapping list longer than the vertex list",
         mainChunk({objectBlock("t", {triMesh({triangle, mappingList({{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}}),
                                               faceList({{0, 1, 2}})})})}),
         3, 1, true},
        {"mesh with empty lists: found, with no faces", mainChunk({objectBlock("t", {triMesh({vertexList({}), faceList({})})})}), 0, 0, true},
        {"object name without its terminator",
         mainChunk({chunk(0x4000, Bytes{'a', 'b', 'c'}), objectBlock("t", {triMesh({triangle, faceList({{0, 1, 2}})})})}), 3, 1, true},
        {"several vertex lists before one face list: the last one counts",
         mainChunk({objectBlock("t", {triMesh({vertexList({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 4, 4}, {5, 5, 5}}),
                                               vertexList({{9, 9, 9}, {8, 8, 8}}), faceList({{0, 1, 0}})})})}),
         2, 1, true},
        {"nesting far deeper than any real file", nested, 0, 0, false},
    };
    for (const DamagedCase& c : cases) {
        const MeshData m = readMeshBytes(c.file, 0);
        EXPECT_EQ(m.vertexCount, c.vertices) << c.why;
        EXPECT_EQ(m.faceCount, c.faces) << c.why;
        EXPECT_EQ(m.found, c.found) << c.why;
        // The arrays must be as long as the counts say even where the count is far larger than the
        // data, because later code indexes by count. With 60000 vertices stated and two present,
        // 60000 entries must exist.
        EXPECT_EQ(m.vertices.size(), m.vertexCount) << c.why;
        EXPECT_EQ(m.faces.size(), m.faceCount) << c.why;
    }
}

TEST(MeshReader, CutListsKeepWhatTheyHold) {
    const Bytes file = mainChunk({objectBlock("t", {triMesh({vertexList({{1, 2, 3}, {4, 5, 6}}, 60000),
                                                             mappingList({{0.5f, 0.5f}, {1, 1}, {2, 2}, {3, 3}}),
                                                             faceList({{0, 1, 1}})})})});
    // The list states 60000 vertices but holds two. The chunk after it is found through the
    // chunk's length and not through that count; otherwise the mapping list, checked through u of
    // vertex 1, would be lost. Vertex 100 would start 1200 bytes into the list, and the whole file
    // has little more than 100 bytes, so it cannot have been filled.
    const MeshData m = readMeshBytes(file, 0);
    ASSERT_EQ(m.vertexCount, 60000u) << "as stated";
    EXPECT_EQ(m.vertices[1].z, 6);
    EXPECT_EQ(m.vertices[1].u, 1);
    EXPECT_EQ(m.vertices[100].x, 0) << "past the file's end, unread";
    // The earlier of two vertex lists writes only as far as the buffer the last one sized.
    const Bytes two = mainChunk({objectBlock("t", {triMesh({vertexList({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}),
                                                            vertexList({{9, 9, 9}, {8, 8, 8}}), faceList({{0, 1, 0}})})})});
    // The first list has three vertices and the second two. The result has the second list's size
    // and values; the first list's third vertex has no place in that buffer and must not be
    // written.
    const MeshData t = readMeshBytes(two, 0);
    ASSERT_EQ(t.vertexCount, 2u);
    EXPECT_EQ(t.vertices[0].x, 9);
    EXPECT_EQ(t.vertices[1].x, 8);
}

TEST(MeshReader, FaceIndicesAreWidenedAsTheyStand) {
    const Bytes file = mainChunk({objectBlock("t", {triMesh({vertexList({{0, 0, 0}}), faceList({{65535, 0, 40000}})})})});
    // Both large indices have the top bit of 16 set, so reading them as signed numbers would give
    // negative or huge values. The reader does not compare them with the single vertex present:
    // sceneAddMesh is where an index past the vertices is refused.
    const MeshData m = readMeshBytes(file, 0);
    ASSERT_EQ(m.faceCount, 1u);
    EXPECT_EQ(m.faces[0].a, 65535u);
    EXPECT_EQ(m.faces[0].c, 40000u);
}

TEST(MeshWriter, ListsAndSkippedChunksAreWhereTheReaderLooks) {
    const Bytes file = write3ds({writerMesh("box", {{1, 2, 3}}, {{4, 5}}, {{0, 0, 0, 3}})});
    // Main opens the file and spans it.
    ASSERT_GE(file.size(), 6u);
    // The id is put together from its bytes, low one first, because it is stored in that order
    // whatever the host's own order is.
    EXPECT_EQ(file[0] | (file[1] << 8), 0x4D4D);
    uint32_t length = 0;
    std::memcpy(&length, &file[2], 4);
    EXPECT_EQ(length, file.size());
    // The object name follows the Object Block header, terminated.
    const std::string text(file.begin(), file.end());
    // The explicit length of 4 is needed: a string made from the plain literal would stop at the
    // zero byte, and the search would then accept a name without its terminator.
    EXPECT_NE(text.find(std::string("box\0", 4)), std::string::npos);
    // The list's count is a 16-bit field, so 70000 vertices cannot be written down. The writer
    // must throw instead of storing 70000 mod 65536 = 4464.
    EXPECT_THROW(write3ds({writerMesh("big", std::vector<Mesh3dsVertex>(70000), {}, {})}), std::length_error);
}

// ---------------------------------------------------------------------------------------
// Interop: a file written by another program

// The corner positions of each triangle, rotated so that the smallest comes first.
using Corner = std::array<float, 5>;
using Triangle = std::array<Corner, 3>;

Triangle canonical(Triangle t) {
    // Rotating keeps the cyclic order, and so the winding. Corners (b, c, a) and (a, b, c) become
    // equal, while the reversed face (a, c, b) stays different. Sorting the corners would hide a
    // face that came back turned over.
    const auto smallest = std::min_element(t.begin(), t.end());
    std::rotate(t.begin(), smallest, t.end());
    return t;
}

TEST(MeshInterop, ReadsWhatAssimpWrites) {
    // Skipping leaves the test at once, so a machine without the tool reports a skip and not a
    // failure.
    if (std::system("command -v assimp > /dev/null 2>&1") != 0) GTEST_SKIP() << "assimp not installed (Debian: assimp-utils)";
    const std::string dir = makeTempDir("assimp");
    // A tetrahedron with uneven edges, one texture coordinate per corner position.
    const std::vector<std::array<float, 3>> positions = {{1, 2, 3}, {10.5f, 2, 3}, {1, 20, 3}, {1, 2, -30}};
    const std::vector<std::array<float, 2>> uvs = {{0, 0}, {1, 0}, {0, 1}, {0.5f, 0.25f}};
    const std::vector<std::array<int, 3>> triangles = {{0, 1, 2}, {0, 2, 3}, {0, 3, 1}, {1, 3, 2}};
    {
        // The stream lives in a block of its own so that it is closed, and its text written out,
        // before the external program opens the file.
        std::ofstream obj(dir + "/in.obj");
        for (const auto& p : positions) obj << "v " << p[0] << ' ' << p[1] << ' ' << p[2] << '\n';
        for (const auto& t : uvs) obj << "vt " << t[0] << ' ' << t[1] << '\n';
        // OBJ counts from 1, so corner 0 is written as 1/1. Position and texture coordinate share
        // the index, which ties each uv to one position, as the 3DS lists do.
        for (const auto& f : triangles)
            obj << "f " << f[0] + 1 << '/' << f[0] + 1 << ' ' << f[1] + 1 << '/' << f[1] + 1 << ' ' << f[2] + 1 << '/'
                << f[2] + 1 << '\n';
    }
    const RunResult run = runProgram({"/bin/sh", "-c", "assimp export in.obj out.3ds"}, dir);
    ASSERT_EQ(run.status, 0) << run.output;
    const MeshData m = readMeshBytes(readFileBytes(dir + "/out.3ds"), 0);

    ASSERT_EQ(m.faceCount, triangles.size());
    EXPECT_GE(m.vertexCount, positions.size());   // shared corners may be split
    // Face order may change in the conversion, so the faces are compared as a collection; a
    // multiset also notices a face that is missing or comes twice. Comparing floats exactly works
    // because the coordinates, such as 10.5 and 0.25, are short decimals with exact binary forms
    // that survive the trip through text.
    std::multiset<Triangle> expected, got;
    for (const auto& f : triangles) {
        Triangle t;
        for (int k = 0; k < 3; ++k) {
            const auto& p = positions[size_t(f[size_t(k)])];
            const auto& uv = uvs[size_t(f[size_t(k)])];
            t[size_t(k)] = {p[0], p[1], p[2], uv[0], uv[1]};
        }
        expected.insert(canonical(t));
    }
    for (const MeshTriangle& f : m.faces) {
        // Checked before the indices are used below: the reader passes indices on unchecked, so a
        // bad one would read outside the vertex array.
        ASSERT_LT(std::max({f.a, f.b, f.c}), m.vertexCount);
        Triangle t;
        const uint32_t corners[3] = {f.a, f.b, f.c};
        for (int k = 0; k < 3; ++k) {
            const Vec3& v = m.vertices[corners[k]];
            t[size_t(k)] = {v.x, v.y, v.z, v.u, v.v};
        }
        got.insert(canonical(t));
    }
    EXPECT_EQ(got, expected);
    EXPECT_EQ(readMeshBytes(readFileBytes(dir + "/out.3ds"), 1).faceCount, 0u);
}

// ---------------------------------------------------------------------------------------
// Scene building

class SceneBuild : public DataFiles {};

// A header that gives 8 bits per pixel in one plane, then the data as it stands.
Bytes pcxFile(const Bytes& data, bool marker, int junkBeforeMarker = 0) {
    // Of the 128 header bytes only two are set, the bits at byte 3 and the planes at byte 65. The
    // size fields stay zero, so the pictures in the cases come out right only because the loader
    // takes width and height from its caller.
    Bytes file(128, 0);
    file[3] = 8;
    file[65] = 1;
    file.insert(file.end(), data.begin(), data.end());
    file.insert(file.end(), size_t(junkBeforeMarker), 0x55);
    if (marker) {
        file.push_back(12);
        // The values run 0 to 255 and start over, so the last one, at index 767, is 767 mod 256 =
        // 255 and the one at index 5 is 5. Loading divides by four, which gives the 63 and 1 that
        // the test checks.
        for (int i = 0; i < colourTableBytes; ++i) file.push_back(uint8_t(i));
    }
    return file;
}

TEST_F(SceneBuild, TextureFromThePcxWriter) {
    Bytes pixels(6 * 4), palette(colourTableBytes);
    // 200 has its two top bits set, which PCX reserves for run counts, so the first row can only
    // be stored as a run. The other pixels go from 42 to 161, below 192, and differ from their
    // neighbours, so they are stored as single bytes. Both paths of the writer and the loader are
    // used.
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i < 6 ? 200 : i * 7);   // a run, then literals
    for (size_t i = 0; i < palette.size(); ++i) palette[i] = uint8_t(i % 64);
    put("tex.pcx", writePcx(6, 4, pixels.data(), palette.data()));
    Scene s;
    sceneInit(s, 1, 2, 0);
    EXPECT_EQ(sceneLoadTexture(s, "tex.pcx", 6, 4), 0);
    EXPECT_EQ(s.textureCount, 1);
    const Texture& t = s.textures[0];
    EXPECT_EQ(t.width, 6);
    EXPECT_EQ(t.height, 4);
    EXPECT_EQ(t.pixels, pixels);
    EXPECT_TRUE(std::equal(palette.begin(), palette.end(), t.palette));
}

struct PcxCase {
    const char* why;
    Bytes file;
    Bytes pixels;        // 4 x 2
    bool paletteRead;
};

TEST_F(SceneBuild, TextureRowsRunOnAndStayInsideTheBuffer) {
    // 0xC6 is a run of 6. The first row of four takes the whole run, six 7s, and the second still
    // decodes four more bytes, 12, 2, 3 and 4, of which only 12 and 2 fit into the eight pixels.
    // The 12 here is a pixel and not the palette marker; the real marker comes after three filler
    // bytes that have to be stepped over.
    const PcxCase cases[] = {
        {"a run crossing a row's end carries into the next row, which still decodes 4 more",
         pcxFile({0xC6, 7, 12, 2, 3, 4}, true, 3), {7, 7, 7, 7, 7, 7, 12, 2}, true},
        {"a run far past the last pixel is cut", pcxFile({0xFF, 5, 1, 1, 1, 1}, true), {5, 5, 5, 5, 5, 5, 5, 5}, true},
        {"no palette marker: the palette stays black", pcxFile({1, 2, 3, 4, 5, 6, 7, 8}, false), {1, 2, 3, 4, 5, 6, 7, 8}, false},
        {"data ending inside the rows", pcxFile({0xC3, 9}, false), {9, 9, 9, 0, 0, 0, 0, 0}, false},
        {"data ending inside a run", pcxFile({1, 0xC3}, false), {1, 0, 0, 0, 0, 0, 0, 0}, false},
        {"a header only", pcxFile({}, false), {0, 0, 0, 0, 0, 0, 0, 0}, false},
    };
    for (const PcxCase& c : cases) {
        put("case.pcx", c.file);
        Scene s;
        sceneInit(s, 0, 1, 0);
        sceneLoadTexture(s, "case.pcx", 4, 2);
        EXPECT_EQ(s.textures[0].pixels, c.pixels) << c.why;
        // The palette is all zero unless a marker was found, so these two entries tell whether it
        // was read: 255 / 4 = 63 at the end and 5 / 4 = 1 near the start.
        EXPECT_EQ(s.textures[0].palette[767], c.paletteRead ? 255 / 4 : 0) << c.why;
        EXPECT_EQ(s.textures[0].palette[5], c.paletteRead ? 1 : 0) << c.why;
    }
}

// The writer's picture with its header's pixel layout changed, as other programs write it.
Bytes withPixelLayout(uint8_t bitsPerPixel, uint8_t planes) {
    // Starting from a file that the writer made leaves the two layout bytes as the only thing
    // wrong, so a refusal can have no other cause.
    const Bytes pixels(4 * 2, 9), palette(colourTableBytes, 0);
    Bytes file = writePcx(4, 2, pixels.data(), palette.data());
    file[3] = bitsPerPixel;
    file[65] = planes;
    return file;
}

TEST_F(SceneBuild, TextureOfAnotherPixelLayoutIsDamage) {
    const std::pair<const char*, Bytes> cases[] = {
        {"24-bit: 8 bits in three planes", withPixelLayout(8, 3)},
        {"16 colours in four planes", withPixelLayout(1, 4)},
        {"1 bit in one plane", withPixelLayout(1, 1)},
        {"4 bits in one plane", withPixelLayout(4, 1)},
        {"8 bits in two planes", withPixelLayout(8, 2)},
        {"shorter than its header", Bytes(127, 8)},
    };
    for (const auto& [why, file] : cases) {
        SCOPED_TRACE(why);
        put("case.pcx", file);
        Scene s;
        sceneInit(s, 0, 1, 0);
        expectFatal([&] { sceneLoadTexture(s, "case.pcx", 4, 2); }, "^case\\.pcx is damaged\n$");
        // The fatal load above ran in a child process and left this scene alone. This call takes
        // the same bytes without ending the program, so it is what shows the other half of the
        // rule: damage gives -1 and adds no texture.
        EXPECT_EQ(sceneLoadTextureBytes(s, file, 4, 2), -1);
        EXPECT_EQ(s.textureCount, 0);
    }
}

TEST_F(SceneBuild, MissingFilesEndTheProgram) {
    Scene s;
    sceneInit(s, 1, 1, 0);
    // The patterns are anchored at both ends, so they fix the whole output. The mesh message
    // starts with a line break and the texture message does not, and readMesh must word the
    // failure as sceneLoadMesh does.
    expectFatal([&] { sceneLoadTexture(s, "nothere.pcx", 4, 4); }, "^nothere\\.pcx not found\nmode13: looked in [^\n]+\n$");
    expectFatal([&] { sceneLoadMesh(s, "nothere.3ds", 0, 1, 0, 0, 0, 4, 0); }, "^\ncan't open nothere\\.3ds\nmode13: looked in [^\n]+\n$");
    expectFatal([] { readMesh("nothere.3ds", 0); }, "^\ncan't open nothere\\.3ds\nmode13: looked in [^\n]+\n$");
}

struct UnusableMeshCase {
    const char* why;
    Bytes file;
    int ordinal;
};

TEST_F(SceneBuild, MeshFilesWithoutTheMeshOrWithBadIndicesAreDamage) {
    const Bytes camera = objectBlock("camera", {chunk(0x4700, Bytes(32, 0))});
    const UnusableMeshCase cases[] = {
        {"an empty file", {}, 0},
        {"the writer's file with no mesh", write3ds({}), 0},
        {"cameras only", mainChunk({camera, objectBlock("camera2", {chunk(0x4700, Bytes(32, 0))})}), 0},
        {"one mesh, the second asked for", oneTriangleFile(), 1},
        {"a face index past the vertices",
         mainChunk({objectBlock("t", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                               faceList({{0, 1, 2}, {0, 3, 1}})})})}),
         0},
    };
    for (const UnusableMeshCase& c : cases) {
        SCOPED_TRACE(c.why);
        put("bad.3ds", c.file);
        Scene s;
        sceneInit(s, 1, 1, 0);
        expectFatal([&] { sceneLoadMesh(s, "bad.3ds", c.ordinal, 1, 0, 0, 0, 4, 0); }, "^bad\\.3ds is damaged\n$");
        // sceneAddMesh reports with -1 what sceneLoadMesh ends the program for. It must decide
        // before it changes the scene: no object may be left and vertexTotal must stay 0, since
        // that total later sets the size of the frame arrays. In the last case the bad index, 3
        // with vertices 0 to 2, is in the second face, so checking just the first would not do.
        EXPECT_EQ(sceneAddMesh(s, readMeshBytes(c.file, c.ordinal), 1, 0, 0, 0, 4, 0), -1);
        EXPECT_EQ(s.objectCount, 0);
        EXPECT_EQ(s.vertexTotal, 0u);
    }
    // A camera beside the mesh changes nothing.
    put("withcamera.3ds", mainChunk({camera, objectBlock("t", {triMesh({vertexList({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}),
                                                                       faceList({{0, 1, 2}})})})}));
    Scene s;
    sceneInit(s, 1, 1, 0);
    // The camera is an object block without a mesh, so it takes no ordinal, and mesh 0 is still
    // the triangle after it.
    EXPECT_EQ(sceneLoadMesh(s, "withcamera.3ds", 0, 1, 0, 0, 0, 4, 0), 0);
    EXPECT_EQ(s.objects[0].faceCount, 1u);
}

TEST_F(SceneBuild, MeshIsScaledWithNormalsOfLength255) {
    put("tri.3ds", oneTriangleFile());
    put("flat.3ds", write3ds({writerMesh("f", {{0, 0, 0}, {2, 0, 0}, {0, 3, 0}}, {}, {{0, 1, 2, 0}})}));
    Scene s;
    sceneInit(s, 2, 1, 0);
    // After the file come the ordinal, the scale, the position in x, y and z, the face kind and
    // the texture slot. The scale applies to the vertices only: (4, 5, 6) becomes (8, 10, 12),
    // while the position stays 200000.
    EXPECT_EQ(sceneLoadMesh(s, "tri.3ds", 0, 2.0f, 0, 0, 200000, 4, 0), 0);
    EXPECT_EQ(sceneLoadMesh(s, "flat.3ds", 0, 1.0f, 0, 0, 0, 1, 0), 1);
    EXPECT_EQ(s.vertexTotal, 6u);
    EXPECT_EQ(s.faceTotal, 2u);
    const MeshObject& tri = s.objects[0];
    EXPECT_EQ(tri.vertices[1].x, 8);
    EXPECT_EQ(tri.vertices[1].z, 12);
    EXPECT_EQ(tri.vertices[1].u, 0.75f);   // mapping coordinates are not scaled
    EXPECT_EQ(tri.position.z, 200000);
    EXPECT_EQ(tri.faces[0].kind, 4);
    EXPECT_EQ(tri.matrix.m[0], 1);
    EXPECT_EQ(tri.matrix.m[1], 0);
    const Face& flat = s.objects[1].faces[0];
    EXPECT_EQ(flat.normal.x, 0);
    EXPECT_EQ(flat.normal.y, 0);
    // Face normals have length 255 so that their component along the light can serve directly as a
    // colour from 0 to 255. Vertex normals have length 64, which the lookup of environment texels
    // is built around.
    EXPECT_FLOAT_EQ(flat.normal.z, 255);
    EXPECT_EQ(flat.kind, 1);
    EXPECT_FLOAT_EQ(s.objects[1].vertexNormals[2].z, 64);
}

TEST_F(SceneBuild, SharedVertexTakesThePlaneNormal) {
    // Four triangles around a centre vertex, in the plane z = x, plus a zero-area face.
    const float r = 10;
    put("fan.3ds", write3ds({writerMesh("fan", {{0, 0, 0}, {r, 0, r}, {0, r, 0}, {-r, 0, -r}, {0, -r, 0}, {5, 5, 5}},
                                        {}, {{0, 1, 2, 0}, {0, 2, 3, 0}, {0, 3, 4, 0}, {0, 4, 1, 0}, {5, 5, 0, 0}})}));
    Scene s;
    sceneInit(s, 1, 1, 0);
    sceneLoadMesh(s, "fan.3ds", 0, 1, 0, 0, 0, 4, 0);
    const MeshObject& fan = s.objects[0];
    // The edges (10, 0, 10) and (0, 10, 0) give the normal (-100, 0, 100), so each component is
    // the length divided by the square root of 2: about 45.25 for a vertex and 180.3 for a face.
    // The four faces lie in one plane, so the expected value does not depend on how they are
    // weighted.
    const float unit = 64.0f / std::sqrt(2.0f);
    EXPECT_NEAR(fan.vertexNormals[0].x, -unit, 1e-4);
    EXPECT_NEAR(fan.vertexNormals[0].y, 0, 1e-4);
    EXPECT_NEAR(fan.vertexNormals[0].z, unit, 1e-4);
    EXPECT_NEAR(fan.faces[0].normal.z, 255.0 / std::sqrt(2.0), 1e-3);
    // The face of no area has a zero normal and leaves its vertices' normals finite.
    EXPECT_EQ(fan.faces[4].normal.x, 0);
    EXPECT_EQ(fan.faces[4].normal.y, 0);
    EXPECT_EQ(fan.faces[4].normal.z, 0);
    // Vertex 5 belongs only to the face without area, so its normals add up to zero and scaling
    // that to length 64 must not divide by zero. The same face also uses vertex 0, whose normal
    // was checked above, so it must add nothing there either.
    EXPECT_EQ(fan.vertexNormals[5].x, 0);
    EXPECT_EQ(fan.vertexNormals[5].z, 0);
}

TEST_F(SceneBuild, MinusOneCentresTheMeshOnThatAxis) {
    put("off.3ds", write3ds({writerMesh("o", {{10, 20, -30}, {14, 20, -30}, {12, 26, -36}}, {}, {{0, 1, 2, 0}})}));
    Scene s;
    sceneInit(s, 3, 1, 0);
    // -1 is a request and not a coordinate: the position becomes the mean of the vertices, and the
    // mean is taken off each vertex. Here that is (10 + 14 + 12) / 3 = 12, (20 + 20 + 26) / 3 = 22
    // and (-30 - 30 - 36) / 3 = -32. The mesh so stays where the file put it but turns about its
    // own centre.
    sceneLoadMesh(s, "off.3ds", 0, 1, -1, -1, -1, 4, 0);
    const MeshObject& c = s.objects[0];
    EXPECT_FLOAT_EQ(c.position.x, 12);
    EXPECT_FLOAT_EQ(c.position.y, 22);
    EXPECT_FLOAT_EQ(c.position.z, -32);
    float sum[3] = {};
    for (const Vec3& v : c.vertices) {
        sum[0] += v.x;
        sum[1] += v.y;
        sum[2] += v.z;
    }
    for (float m : sum) EXPECT_NEAR(m, 0, 1e-5);
    // Any other value only places the mesh; -1.0 on one axis centres that axis alone.
    sceneLoadMesh(s, "off.3ds", 0, 1, -1, -1.5f, 7, 4, 0);
    // The choice is made for each axis separately. y is placed at -1.5 and z at 7 with their
    // vertices left as in the file, 20 and -30, while x is still centred on 12.
    EXPECT_FLOAT_EQ(s.objects[1].position.x, 12);
    EXPECT_EQ(s.objects[1].position.y, -1.5f);
    EXPECT_EQ(s.objects[1].vertices[0].y, 20);
    EXPECT_EQ(s.objects[1].vertices[0].z, -30);
    // A mesh with no vertices (its lists empty) centres at 0.
    put("empty.3ds", mainChunk({objectBlock("e", {triMesh({vertexList({}), faceList({})})})}));
    // There are no vertices to average, so the mean must not be formed by dividing by a count of
    // zero.
    EXPECT_EQ(sceneLoadMesh(s, "empty.3ds", 0, 1, -1, -1, -1, 4, 0), 2);
    EXPECT_EQ(s.objects[2].vertexCount, 0u);
    EXPECT_EQ(s.objects[2].position.x, 0);
}

TEST_F(SceneBuild, TransformAppendsMeshesToTheFrame) {
    put("two.3ds", write3ds({writerMesh("a", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}}, {{0.5f, 1}, {}, {}, {}},
                                        {{0, 1, 2, 0}, {1, 3, 2, 0}}),
                             writerMesh("b", {{0, 0, 5}, {2, 0, 5}, {0, 2, 5}}, {}, {{2, 1, 0, 0}})}));
    Scene s;
    sceneInit(s, 2, 1, 0);
    sceneLoadMesh(s, "two.3ds", 0, 1, 0, 0, 1000, faceFlat, 0);
    sceneLoadMesh(s, "two.3ds", 1, 1, 0, 0, 1000, faceEnvironment, 0);
    // Must follow the last mesh and come before the first transform. The totals gathered while
    // loading, 4 + 3 vertices and 2 + 1 faces, give the frame arrays their size; then the totals
    // go back to zero and serve as the position at which transformObject appends.
    sceneAllocFrame(s);
    EXPECT_EQ(s.vertexTotal, 0u);
    EXPECT_EQ(s.frameVertices.size(), 7u);
    EXPECT_EQ(s.frameFaces.size(), 3u);

    // The object turns 90 degrees about z; the camera moves everything by +100 in y.
    matRotateXYZ(s.objects[0].matrix, 0, 0, 1, 1, 1, 0);
    Matrix4 camera = identity();
    camera.m[13] = 100;
    // The order of the calls decides where each mesh lands. Object 0 fills vertices 0 to 3, so
    // object 1 starts at 4 and its face (2, 1, 0) must be renumbered to (6, 5, 4).
    transformObject(s, 0, camera);
    transformObject(s, 1, camera);
    EXPECT_EQ(s.vertexTotal, 7u);
    EXPECT_EQ(s.faceTotal, 3u);

    const Vec3& p = s.frameVertices[1];   // (1, 0, 0) turned to (0, 1, 0), placed, seen
    EXPECT_NEAR(p.x, 0, 1e-6);
    EXPECT_NEAR(p.y, 101, 1e-4);
    EXPECT_NEAR(p.z, 1000, 1e-4);
    EXPECT_EQ(s.frameVertices[0].u, 64);   // mapping 0.5 spans 64 texels
    EXPECT_EQ(s.frameVertices[0].v, 128);
    // Normals are turned but neither placed nor seen: (0, 0, 255) stays. The flat mesh's
    // faces have theirs, the environment-mapped mesh's vertices theirs.
    EXPECT_NEAR(s.frameFaceNormals[0].z, 255, 1e-4);
    EXPECT_NEAR(s.frameFaceNormals[0].y, 0, 1e-4);
    // The second mesh's face is wound the other way, (2, 1, 0), so its normal points along -z. Its
    // vertices start at index 4 of the frame, and the length is the 64 of vertex normals.
    EXPECT_NEAR(s.frameVertexNormals[4].z, -64, 1e-4);
    EXPECT_NEAR(s.frameVertexNormals[4].y, 0, 1e-4);

    const Face& second = s.frameFaces[2];
    EXPECT_EQ(second.a, 6u);
    EXPECT_EQ(second.b, 5u);
    EXPECT_EQ(second.c, 4u);
    EXPECT_EQ(second.kind, faceEnvironment);
    EXPECT_EQ(s.frameFaces[1].b, 3u);
    EXPECT_NEAR(s.frameVertices[4].z, 1005, 1e-3);
    EXPECT_NEAR(s.frameVertices[4].y, 100, 1e-3);
}

TEST_F(SceneBuild, TheShowsTwoScenes) {
    const Bytes palette(colourTableBytes, 0);
    for (const auto& [name, size] : {std::pair{"page02.pcx", 512}, std::pair{"page04.pcx", 256}, std::pair{"page05.pcx", 128}}) {
        // One flat colour for each file, 129, 65 or 33 for sizes 512, 256 and 128, so a texel
        // tells which picture was loaded into a slot.
        const Bytes texels(size_t(size * size), uint8_t(size / 4 + 1));
        put(name, writePcx(size, size, texels.data(), palette.data()));
    }
    const Mesh3ds first = writerMesh("a", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {}, {{0, 1, 2, 0}});
    const Mesh3ds second = writerMesh("b", {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {2, 2, 0}}, {}, {{0, 1, 2, 0}, {1, 3, 2, 0}});
    // The two files hold the same meshes in opposite order. The vertex counts, 3 and 4 in one and
    // 4 and 3 in the other, therefore show both which file and which ordinal each object came
    // from. The files have to exist before the two build calls, which load them by name.
    put("croom.3ds", write3ds({first, second}));
    put("kaupunki.3ds", write3ds({second, first}));
    buildRoomScene();
    buildCityScene();

    EXPECT_EQ(roomScene.lightDirection.z, -1);
    EXPECT_EQ(roomScene.objectCount, 2);
    EXPECT_EQ(roomScene.textureCount, 1);
    EXPECT_EQ(roomScene.lightCount, 0);
    EXPECT_EQ(roomScene.textures[size_t(roomTexture)].width, 512);
    EXPECT_EQ(roomScene.textures[size_t(roomTexture)].pixels.back(), 129);
    EXPECT_EQ(roomScene.objects[size_t(roomObject0)].vertexCount, 3u);
    EXPECT_EQ(roomScene.objects[size_t(roomObject1)].vertexCount, 4u);
    EXPECT_EQ(roomScene.objects[size_t(roomObject1)].position.z, 200000);
    EXPECT_EQ(roomScene.objects[size_t(roomObject1)].faces[1].kind, 4);
    EXPECT_EQ(roomScene.frameVertices.size(), 7u);
    EXPECT_EQ(roomScene.vertexTotal, 0u);

    EXPECT_EQ(cityScene.lightDirection.z, -1);
    EXPECT_EQ(cityScene.textureCount, 2);
    EXPECT_EQ(cityScene.textures[size_t(cityTexture0)].height, 256);
    EXPECT_EQ(cityScene.textures[size_t(cityTexture1)].height, 128);
    EXPECT_EQ(cityScene.objects[size_t(cityObject0)].vertexCount, 4u);
    EXPECT_EQ(cityScene.objects[size_t(cityObject0)].faces[0].texture, cityTexture0);
    EXPECT_EQ(cityScene.objects[size_t(cityObject1)].faces[0].texture, cityTexture1);
    EXPECT_EQ(cityScene.objects[size_t(cityObject1)].position.z, 130000);
    EXPECT_EQ(cityScene.faceTotal, 0u);
}

// ---------------------------------------------------------------------------------------
// Triangle fillers

struct Frame {
    // A frame starts black, and count() takes each nonzero byte as drawn, so a test that counts
    // must draw with colours or texels other than 0.
    std::vector<uint8_t> pixels = std::vector<uint8_t>(screenBytes, 0);
    uint8_t at(int x, int y) const { return pixels[size_t(y * screenWidth + x)]; }
    int count() const { return int(std::count_if(pixels.begin(), pixels.end(), [](uint8_t p) { return p != 0; })); }
};

// The one float-to-int conversion, at run time and in a constant expression alike: toward
// zero inside the int32 range, INT32_MIN for everything outside it and for NaN.
TEST(Arithmetic, FloatToIntTruncatesTowardZeroAndGivesIntegerIndefiniteOutside) {
    constexpr double nan = std::numeric_limits<double>::quiet_NaN(), inf = std::numeric_limits<double>::infinity();
    const std::vector<std::pair<double, int32_t>> cases = {
        {0.0, 0}, {-0.0, 0}, {1.9, 1}, {-1.9, -1}, {65535.99, 65535},
        {2147483647.0, INT32_MAX}, {2147483647.9, INT32_MAX}, {-2147483648.0, INT32_MIN}, {-2147483648.9, INT32_MIN},
        {2147483648.0, INT32_MIN}, {-2147483649.0, INT32_MIN}, {1e300, INT32_MIN}, {-1e300, INT32_MIN},
        {inf, INT32_MIN}, {-inf, INT32_MIN}, {nan, INT32_MIN},
    };
    for (const auto& [f, want] : cases) EXPECT_EQ(truncToInt32(f), want) << f;
    // The conversion must also work while compiling, where an out-of-range cast is an error, so
    // the limits have to be checked before casting. 2147483647.9 still fits, because its fraction
    // is dropped first; 2147483648.0 does not.
    static_assert(truncToInt32(-1.9) == -1 && truncToInt32(2147483647.9) == INT32_MAX);
    static_assert(truncToInt32(2147483648.0) == INT32_MIN && truncToInt32(nan) == INT32_MIN);
}

// The steps' division through doubles gives the divider's quotient: every width up to
// three times the screen's, either sign, and the extremes, against the largest, smallest
// and wrapping dividends and a spread of others.
TEST(Fillers, SpanDivisionIsTheDividersQuotient) {
    std::vector<int32_t> dividends = {0, 1, -1, 2, 65535, 65536, -65536, INT32_MAX, INT32_MIN, INT32_MIN + 1,
                                      INT32_MAX - 1, 0x40000000, -0x40000000};
    // A fixed seed and unsigned arithmetic, which wraps by definition, give the same dividends on
    // each run, so a failure can be repeated.
    uint32_t r = 12345;
    for (int i = 0; i < 200; ++i) dividends.push_back(int32_t(r = r * 1103515245u + 12345u));
    // The range passes through a divisor of 0, and the list holds INT32_MIN, which divided by -1
    // has no int32 result. A plain division would be undefined for both, so the two functions must
    // agree on defined answers there.
    for (int32_t d = -3 * screenWidth; d <= 3 * screenWidth; ++d)
        for (int32_t n : dividends) ASSERT_EQ(divideBySpan(n, d), wrapDiv(n, d)) << n << " / " << d;
    // These divisors are far outside the widths covered above, where a span between distant
    // corners can still end up.
    for (int32_t d : {INT32_MIN, INT32_MAX, 70000, -70000})
        for (int32_t n : dividends) ASSERT_EQ(divideBySpan(n, d), wrapDiv(n, d)) << n << " / " << d;
}

TEST(Fillers, FlatTriangleRowsAndSpans) {
    const std::array<std::array<int, 2>, 3> corners = {{{10, 10}, {10, 20}, {20, 20}}};
    const int orders[6][3] = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {1, 2, 0}, {2, 0, 1}, {2, 1, 0}};
    for (const auto& o : orders) {
        Frame f;
        fillFlatTriangle(corners[o[0]][0], corners[o[0]][1], corners[o[1]][0], corners[o[1]][1], corners[o[2]][0],
                         corners[o[2]][1], 0x1FF, f.pixels.data());
        int expected = 0;
        for (int y = 0; y < screenHeight; ++y)
            for (int x = 0; x < screenWidth; ++x) {
                // The slanted edge is at x = y. A span leaves out its right end, and the triangle
                // leaves out its last row, so row 11 has one pixel and row 19 has nine, 45 in all;
                // row 10 has no width. The colour 0x1FF is cut to its low byte, 0xFF. The six
                // corner orders must give the same pixels.
                const bool inside = y >= 11 && y <= 19 && x >= 10 && x <= y - 1;
                expected += inside;
                ASSERT_EQ(f.at(x, y), inside ? 0xFF : 0) << x << ", " << y << " order " << o[0] << o[1] << o[2];
            }
        EXPECT_EQ(f.count(), expected);
    }
}

TEST(Fillers, DegenerateAndOffscreenTrianglesDrawNothing) {
    const std::array<int, 6> flat[] = {
        {5, 50, 100, 50, 300, 50},        // one row high
        {0, 200, 50, 260, 100, 210},      // below the last row
        {320, 0, 400, 100, 330, 50},      // right of the last column
        {-90, 0, -10, 100, -30, 50},      // left of the first
        {10, -90, 100, -1, 50, -40},      // above the first row
    };
    for (const auto& t : flat) {
        Frame f;
        fillFlatTriangle(t[0], t[1], t[2], t[3], t[4], t[5], 9, f.pixels.data());
        EXPECT_EQ(f.count(), 0) << t[0] << "," << t[1];
    }
    Frame f;
    const uint8_t texel[4] = {1, 2, 3, 4};
    // The first of these has all corners at x = 40, so its spans have no width; the second lies
    // wholly in row 60, so it has no rows. Both would divide by zero if the steps were worked out
    // without a check.
    fillTexturedTriangle(40, 10, 0, 0, 40, 100, 1, 1, 40, 50, 0, 1, texel, f.pixels.data(), 2, 2);
    fillTexturedTriangle(10, 60, 0, 0, 90, 60, 1, 1, 200, 60, 0, 1, texel, f.pixels.data(), 2, 2);
    EXPECT_EQ(f.count(), 0);
}

TEST(Fillers, WideSpanIsClipped) {
    // Row 100 runs from x = -50 to x = 400.
    Frame flat;
    fillFlatTriangle(-50, 100, 400, 100, -50, 300, 7, flat.pixels.data());
    // The flat filler stops one column short of the right border, at 318, while the textured
    // filler below reaches 319. ClippedTriangleMatchesTheUncutOne keeps away from that last column
    // for the same reason.
    for (int x = 0; x < screenWidth; ++x) EXPECT_EQ(flat.at(x, 100), x <= 318 ? 7 : 0) << x;

    std::vector<uint8_t> texels(512);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(1 + i % 251);
    Frame tex;
    // u goes from 0 to 450 over 450 columns, one texel per pixel. The 50 columns left of the
    // screen must be counted and not just dropped, so column 0 shows texel 50.
    fillTexturedTriangle(-50, 100, 0, 0, -50, 300, 0, 0, 400, 100, 450, 0, texels.data(), tex.pixels.data(), 512, 1);
    for (int x = 0; x < screenWidth; ++x) ASSERT_EQ(tex.at(x, 100), texels[size_t(50 + x)]) << x;
}

TEST(Fillers, SpanGivenRightToLeftKeepsItsStartAndSteps) {
    // Clockwise: row 100 has slot 0 at x = 200 (u 100) and slot 1 at x = 100 (u 0). It is
    // drawn from x = 100 with the slot 0 texel and the step as computed, so texels run
    // 100, 101, ... rather than 0, 1, ...
    std::vector<uint8_t> texels(256);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(i);
    Frame f;
    fillTexturedTriangle(200, 100, 100, 0, 200, 300, 100, 0, 100, 100, 0, 0, texels.data(), f.pixels.data(), 256, 1);
    // The step is (0 - 100) / (100 - 200) = +1, and the span starts at x = 100 with u = 100, so
    // column x shows texel x. Column 200 is the end of the span and stays black.
    for (int x = 100; x < 200; ++x) ASSERT_EQ(f.at(x, 100), x) << x;
    EXPECT_EQ(f.at(200, 100), 0);
}

TEST(Fillers, ClippedTriangleMatchesTheUncutOne) {
    // The same triangle drawn 120 rows lower and 150 columns further right: its visible
    // part must be the uncut triangle's pixels, shifted.
    std::vector<uint8_t> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(1 + (i * 37) % 200);
    // The shift brings the corners to (50, 20), (260, 180) and (130, 195), all inside the frame,
    // so the second triangle needs no clipping. The first loses its upper 100 rows and its left
    // part to the border.
    const int dx = 150, dy = 120;
    Frame cutFlat, wholeFlat, cutTex, wholeTex;
    fillFlatTriangle(-100, -100, 110, 60, -20, 75, 5, cutFlat.pixels.data());
    fillFlatTriangle(-100 + dx, -100 + dy, 110 + dx, 60 + dy, -20 + dx, 75 + dy, 5, wholeFlat.pixels.data());
    fillTexturedTriangle(-100, -100, 0, 0, -20, 75, 10, 63, 110, 60, 63, 30, texels.data(), cutTex.pixels.data(), 64, 64);
    fillTexturedTriangle(-100 + dx, -100 + dy, 0, 0, -20 + dx, 75 + dy, 10, 63, 110 + dx, 60 + dy, 63, 30, texels.data(),
                         wholeTex.pixels.data(), 64, 64);
    EXPECT_GT(cutFlat.count(), 1000);
    EXPECT_GT(cutTex.count(), 1000);
    // The limits keep the shifted point inside the frame, 80 rows by 169 columns. Texels are
    // compared exactly, so clipping has to advance u and v by whole numbers of steps from the true
    // edge; starting them afresh at the border would shift the picture.
    for (int y = 0; y + dy < 200; ++y)
        for (int x = 0; x + dx < 319; ++x) {
            ASSERT_EQ(cutFlat.at(x, y), wholeFlat.at(x + dx, y + dy)) << x << ", " << y;
            ASSERT_EQ(cutTex.at(x, y), wholeTex.at(x + dx, y + dy)) << x << ", " << y;
        }
}

TEST(Fillers, TexelsOutsideTheTextureAreClamped) {
    // u runs from -40 to 40 across a 4 x 4 texture, v from -1 down the rows.
    const uint8_t texels[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    Frame f;
    fillTexturedTriangle(100, 50, -40, -1, 100, 150, -40, 40, 200, 50, 40, -1, texels, f.pixels.data(), 4, 4);
    // Texel values are the index plus one, so the value names the place: 1 is the first, 4 ends
    // the top row and 13 starts the bottom row. At x = 190 u is about 32, held to 3; at y = 140 v
    // is about 35, also held to 3.
    EXPECT_EQ(f.at(100, 50), 1);     // u < 0, v < 0: the first texel
    EXPECT_EQ(f.at(190, 50), 4);     // u past the right edge
    EXPECT_EQ(f.at(100, 140), 13);   // v past the bottom
    EXPECT_GT(f.count(), 4000);
}

TEST(Fillers, ExtremeCoordinatesNeitherTrapNorHang) {
    const int32_t big = INT32_MAX, small = INT32_MIN;
    const std::array<int32_t, 6> cases[] = {
        {small, small, big, big, 0, 0},
        {0, small, 100, big, 319, 0},
        {big, 5, small, 6, 0, 190},
        {-70000, 10, 70000, 150, 5, 199},
    };
    const uint8_t texel[1] = {3};
    for (const auto& t : cases) {
        Frame f;
        fillFlatTriangle(t[0], t[1], t[2], t[3], t[4], t[5], 1, f.pixels.data());
        // The differences between these corners do not fit in 32 bits, so edges and steps wrap to
        // arbitrary values. The texture's only texel is 3 and the flat colour is 1, so any pixel
        // above 3 would come from a read outside the texture.
        fillTexturedTriangle(t[0], t[1], small, big, t[2], t[3], big, small, t[4], t[5], 0, -1, texel, f.pixels.data(), 1, 1);
        for (uint8_t p : f.pixels) ASSERT_LE(p, 3);
    }
}

// The textured filler's plain definition: each edge walked from its upper end into a
// table of the rows it crosses, slot 0 for the edges that run down in vertex order, slot 1
// for those that run up, every value start + k * step modulo 2^32 and every step the
// divider's; then each row from the top corner down drawn from slot 0's x and texel toward
// slot 1's, every texel clamped into the texture.
struct TexturedCorners {
    // The order of the corners matters: it decides which edges run down and which run up, and so
    // which side a span takes its first texel from.
    int32_t x[3], y[3], u[3], v[3];
};

void drawByDefinition(const TexturedCorners& c, const std::vector<uint8_t>& texels, int32_t width, int32_t height,
                      std::vector<uint8_t>& frame) {
    const int32_t ymin = std::min({c.y[0], c.y[1], c.y[2]}), ymax = std::max({c.y[0], c.y[1], c.y[2]});
    const int32_t xmin = std::min({c.x[0], c.x[1], c.x[2]}), xmax = std::max({c.x[0], c.x[1], c.x[2]});
    // Rejection goes by the corners themselves, before anything is shifted. A triangle far to the
    // right could otherwise come back by wrapping: x = 65546 shifted left by 16 bits keeps only 10
    // << 16, which would be drawn at column 10.
    if (ymax < 0 || xmax < 0 || ymin > 199 || xmin > 319) return;
    int32_t x[200][2], u[200][2], v[200][2];
    bool seen[200][2] = {};
    auto at = [](int32_t start, int64_t k, int32_t step) {
        // The value is in 16.16 fixed point: start * 65536 plus k steps, modulo 2^32, then the
        // whole part. With start 10, step 0x8000 (one half) and k = 3 this is 11.5, which gives
        // 11. The shift back rounds downwards, so -0.5 gives -1 and not 0.
        return wrapAdd(shiftLeft16(start), wrapMul(int32_t(uint32_t(uint64_t(k))), step)) >> 16;
    };
    for (int e = 0; e < 3; ++e) {
        int a = e, b = (e + 1) % 3, slot = 0;
        // Edges are walked from top to bottom, so one that runs up has its ends swapped and is
        // noted as slot 1. Corners at y 10, 50 and 30 give one edge in slot 0 and two in slot 1,
        // each covering its own rows.
        if (c.y[a] > c.y[b]) std::swap(a, b), slot = 1;
        const int32_t dy = wrapSub(c.y[b], c.y[a]);
        // A level edge crosses no row, and its height would be the divisor of the steps below. The
        // other two edges still supply both slots.
        if (dy == 0) continue;
        const int32_t sx = wrapDiv(shiftLeft16(wrapSub(c.x[b], c.x[a])), dy);
        const int32_t su = wrapDiv(shiftLeft16(wrapSub(c.u[b], c.u[a])), dy);
        const int32_t sv = wrapDiv(shiftLeft16(wrapSub(c.v[b], c.v[a])), dy);
        // The rows run from the upper end up to but not including the lower end, so where two
        // edges of one slot meet, just one of them writes the shared row. Rows above the screen
        // are skipped by starting with a larger k, not by moving the corner.
        for (int64_t y = std::max<int64_t>(c.y[a], 0); y < std::min<int64_t>(c.y[b], 200); ++y) {
            x[y][slot] = at(c.x[a], y - c.y[a], sx);
            u[y][slot] = at(c.u[a], y - c.y[a], su);
            v[y][slot] = at(c.v[a], y - c.y[a], sv);
            seen[y][slot] = true;
        }
    }
    for (int64_t y = std::max(ymin, 0); y < std::min(ymax, 200); ++y) {
        // A closed outline crosses each of these rows once on the way down and once on the way up,
        // so both slots must be filled; reading an unfilled one would use undefined values. A
        // failure here leaves just this helper, and the caller goes on to compare the frames.
        ASSERT_TRUE(seen[y][0] && seen[y][1]) << "row " << y << " lacks an edge running down or one running up";
        const int32_t w = wrapSub(x[y][1], x[y][0]);
        if (w == 0) continue;
        const int32_t su = wrapDiv(shiftLeft16(wrapSub(u[y][1], u[y][0])), w);
        const int32_t sv = wrapDiv(shiftLeft16(wrapSub(v[y][1], v[y][0])), w);
        const int32_t left = std::min(x[y][0], x[y][1]), right = std::max(x[y][0], x[y][1]);
        // Columns are counted from the left end even if slot 0 is the right one, while the texel
        // still starts from slot 0. This is the behaviour that
        // SpanGivenRightToLeftKeepsItsStartAndSteps pins down.
        for (int32_t px = std::max(left, 0); px < std::min(right, 320); ++px) {
            const int32_t tu = std::clamp(at(u[y][0], px - left, su), 0, width - 1);
            const int32_t tv = std::clamp(at(v[y][0], px - left, sv), 0, height - 1);
            frame[size_t(y * 320 + px)] = texels[size_t(tv * width + tu)];
        }
    }
}

// Random triangles of each kind the filler meets, against the definition: large ones cut
// by every border, small ones as a distant city gives, texels past the texture's edges
// and spans given right to left, and coordinates far enough out that steps wrap; over
// textures of a power-of-two width, as the show's are, and of another width.
TEST(Fillers, TexturedTriangleMatchesItsPlainDefinition) {
    struct Kind {
        const char* name;
        // The four limits are inclusive, and next() can return both ends of a range.
        int32_t xFrom, xTo, yFrom, yTo;   // corner positions
        int32_t size;                     // largest distance from the first corner; 0: anywhere
        int32_t texelMargin;              // texels this far past each edge of the texture
    };
    const Kind kinds[] = {
        {"large and cut", -150, 470, -150, 350, 0, 0},
        {"small", -8, 328, -8, 208, 12, 0},
        {"texels outside", -40, 360, -40, 240, 0, 40},
        {"far out", -70000, 70000, -70000, 70000, 0, 40000},
    };
    const int32_t sizes[][2] = {{256, 256}, {64, 32}, {48, 40}};
    uint32_t r = 2024;
    auto next = [&r](int32_t from, int32_t to) {
        r = r * 1103515245u + 12345u;
        // r >> 1 is a number below 2^31, so multiplying by the size of the range and shifting
        // right by 31 gives 0 up to that size minus one. The 64-bit product is needed: the widest
        // range here has 140001 values.
        return from + int32_t((uint64_t(r >> 1) * uint64_t(int64_t(to) - from + 1)) >> 31);
    };
    for (const auto& [width, height] : sizes) {
        std::vector<uint8_t> texels(size_t(width * height));
        // Values go from 1 to 255, so a black pixel can only mean that nothing was drawn. 151 and
        // 255 share no factor, so 255 texels in a row all differ and an offset of one shows up.
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(1 + (i * 151) % 255);
        for (const Kind& kind : kinds)
            for (int n = 0; n < 400; ++n) {
                TexturedCorners c;
                for (int k = 0; k < 3; ++k) {
                    // For small triangles only the first corner is placed freely; the other two
                    // stay within 12 pixels of it. A size of 0 places all three independently.
                    if (k > 0 && kind.size > 0) {
                        c.x[k] = c.x[0] + next(-kind.size, kind.size);
                        c.y[k] = c.y[0] + next(-kind.size, kind.size);
                    } else {
                        c.x[k] = next(kind.xFrom, kind.xTo);
                        c.y[k] = next(kind.yFrom, kind.yTo);
                    }
                    c.u[k] = next(-kind.texelMargin, width - 1 + kind.texelMargin);
                    c.v[k] = next(-kind.texelMargin, height - 1 + kind.texelMargin);
                }
                std::vector<uint8_t> expected(screenBytes, 0), drawn(screenBytes, 0);
                drawByDefinition(c, texels, width, height, expected);
                fillTexturedTriangle(c.x[0], c.y[0], c.u[0], c.v[0], c.x[1], c.y[1], c.u[1], c.v[1], c.x[2], c.y[2],
                                     c.u[2], c.v[2], texels.data(), drawn.data(), width, height);
                ASSERT_EQ(drawn, expected) << kind.name << " triangle " << n << " on " << width << " x " << height
                                           << ": (" << c.x[0] << ", " << c.y[0] << ") (" << c.x[1] << ", " << c.y[1]
                                           << ") (" << c.x[2] << ", " << c.y[2] << ")";
            }
    }
}

// Frames of overlapping triangles drawn in order, against the same faces claimed last to
// first and drawn in order over their bands alone: the same pixels, with claims one row at
// a time and in each kind of lanes the processor has (the same bands and claimed bits).
// Tall narrow fronts as the city has, wide spans past the lanes' one load, faces cut by
// the frame's borders, far out and flat ones.
TEST(Fillers, FacesDrawnOverTheirBandsLeaveTheSameFrame) {
    uint32_t r = 77;
    auto next = [&r](int32_t from, int32_t to) {
        r = r * 1103515245u + 12345u;
        return from + int32_t((uint64_t(r >> 1) * uint64_t(int64_t(to) - from + 1)) >> 31);
    };
    std::vector<uint8_t> texels(64 * 64);
    for (size_t i = 0; i < texels.size(); ++i) texels[i] = uint8_t(1 + (i * 151) % 255);
    int64_t hidden = 0, cut = 0;
    for (int frame = 0; frame < 300; ++frame) {
        std::vector<TexturedTriangle> faces(size_t(next(1, 60)));
        for (TexturedTriangle& t : faces) {
            const int kind = next(0, 3);
            const int32_t x = next(-60, 380), y = next(-60, 260);
            for (int k = 0; k < 3; ++k) {
                // Kind 0 is tall and narrow, kinds 1 and 2 are wide and wider, and kind 3 has no
                // spread at all, so its three corners fall on one point and it draws nothing.
                const int32_t spread = kind == 0 ? 12 : kind == 1 ? 200 : kind == 2 ? 600 : 0;
                t.x[k] = kind == 0 ? x + next(-6, 6) : x + next(-spread, spread);
                t.y[k] = kind == 0 ? y + next(-150, 150) : y + next(-spread / 2, spread / 2);
                t.u[k] = next(-10, 73);
                t.v[k] = next(-10, 73);
            }
            t.texels = texels.data();
            t.texWidth = t.texHeight = 64;
        }
        std::vector<uint8_t> everyRow(screenBytes, 0), bandsOnly(screenBytes, 0);
        for (const TexturedTriangle& t : faces) fillTexturedTriangle(t, everyRow.data());
        // Each way of claiming needs its own record, because a claim changes what is left for the
        // next face. Sharing one would leave nothing to claim for the second way.
        ClaimedPixels oneByOne, avx2, avx512;
        std::vector<RowBand> bands(faces.size());
        // Later faces overwrite earlier ones, so going from last to first lets each pixel go to
        // the face that is finally seen there. What a face finds already claimed would be painted
        // over anyway. Counting with k-- > 0 lets the unsigned index reach 0 without wrapping.
        for (size_t k = faces.size(); k-- > 0;) {
            bands[k] = claimTexturedTriangle(faces[k], oneByOne, ClaimLanes::none);
            for (const auto& [lanes, claimed] : {std::pair{ClaimLanes::avx2, &avx2}, std::pair{ClaimLanes::avx512, &avx512}}) {
                const RowBand band = claimTexturedTriangle(faces[k], *claimed, lanes);
                ASSERT_EQ(band.first, bands[k].first) << "frame " << frame << " face " << k << " lanes " << int(lanes);
                ASSERT_EQ(band.end, bands[k].end) << "frame " << frame << " face " << k << " lanes " << int(lanes);
            }
            // A band that ends no later than it starts has no rows to draw, and such a face can be
            // left out altogether.
            hidden += bands[k].first >= bands[k].end;
        }
        for (const ClaimedPixels* claimed : {&avx2, &avx512})
            ASSERT_TRUE(std::equal(std::begin(oneByOne.words), std::end(oneByOne.words), std::begin(claimed->words)));
        for (size_t k = 0; k < faces.size(); ++k) {
            // Drawing goes forward again, because a band is a range of rows and may still contain
            // pixels that belong to a later face; that face has to come afterwards to cover them.
            fillTexturedTriangleRows(faces[k], bandsOnly.data(), bands[k]);
            const TexturedTriangle& t = faces[k];
            // Counts bands that start below the face's first row on the screen or end above its
            // last. The face's own range is cut to rows 0 to 200 first, so trimming by the screen
            // border alone does not count.
            cut += bands[k].first < bands[k].end && (bands[k].first > std::max(0, std::min({t.y[0], t.y[1], t.y[2]})) ||
                                                     bands[k].end < std::min(200, std::max({t.y[0], t.y[1], t.y[2]})));
        }
        ASSERT_EQ(bandsOnly, everyRow) << "frame " << frame;
    }
    // These two totals keep the test meaningful: if claiming returned full bands for each face,
    // the frames would still be equal, but nothing would be hidden or shortened.
    EXPECT_GT(hidden, 1000) << "faces wholly covered by later ones";
    EXPECT_GT(cut, 1000) << "bands shorter than their faces";
}

// ---------------------------------------------------------------------------------------
// Scene rendering, over frame arrays filled by hand

struct HandFace {
    std::array<uint32_t, 3> corners;
    int32_t kind;
    Vec3 normal;
};

// The camera-space point that projects to the given screen point. Rounding is
// trunc(c + 0.5), so a negative coordinate needs half a unit more to land on c.
float cameraCoordinate(float offset, float depth) {
    // Undoes the projection, which multiplies by 65536 and divides by the depth. At depth 131072 a
    // point 100 pixels from the centre therefore needs a camera coordinate of 200.
    const float c = offset * depth / 65536;
    // For c = -60 the projection would take trunc(-59.5) = -59, one pixel off. With -60.5 it takes
    // trunc(-60.0) = -60.
    return c < 0 ? c - 0.5f : c;
}
Vec3 seen(float screenX, float screenY, float depth = 65536) {
    // 160 and 100 are the screen's centre, which the projection adds. At the default depth one
    // camera unit is one pixel.
    return vec(cameraCoordinate(screenX - 160, depth), cameraCoordinate(screenY - 100, depth), depth);
}

Scene handScene(const std::vector<Vec3>& vertices, const std::vector<HandFace>& faces) {
    Scene s;
    sceneInit(s, 0, 1, 0);
    s.lightDirection = vec(0, 0, -1);
    s.frameVertices = vertices;
    // handScene fills what transformObject would otherwise have left: the frame arrays, one normal
    // for each vertex and each face, and the totals. The arrays run in parallel, so faces and face
    // normals are added in step. depthKeys and drawOrder need an entry per face before rendering,
    // and without the totals renderScene would draw nothing.
    s.frameVertexNormals.assign(vertices.size(), vec(0, 0, 64));
    for (const HandFace& f : faces) {
        Face face;
        face.a = f.corners[0];
        face.b = f.corners[1];
        face.c = f.corners[2];
        face.kind = f.kind;
        face.texture = 0;
        s.frameFaces.push_back(face);
        s.frameFaceNormals.push_back(f.normal);
    }
    s.depthKeys.assign(faces.size(), 0);
    s.drawOrder.assign(faces.size(), 0);
    s.vertexTotal = uint32_t(vertices.size());
    s.faceTotal = uint32_t(faces.size());
    return s;
}

void giveTexture(Scene& s, int width, int height, uint8_t (*texel)(int u, int v)) {
    // Slot 0 exists because handScene asks sceneInit for one texture. The texels are stored row by
    // row, and the function pointer means that only lambdas without captures can be passed.
    Texture& t = s.textures[0];
    t.width = width;
    t.height = height;
    t.pixels.resize(size_t(width * height));
    for (int v = 0; v < height; ++v)
        for (int u = 0; u < width; ++u) t.pixels[size_t(v * width + u)] = texel(u, v);
    s.textureCount = 1;
}

TEST(Render, ProjectionRoundsAndDivides) {
    Scene s = handScene({vec(100, -50, 65536), vec(0, 0, 0), vec(40000, -40000, 1), vec(3, 4, -65536)}, {});
    Frame f;
    renderScene(s, f.pixels.data());
    EXPECT_EQ(s.frameVertices[0].x, 260);
    EXPECT_EQ(s.frameVertices[0].y, 51);    // -50 + 0.5 truncates to -49
    EXPECT_EQ(s.frameVertices[0].z, 65536);
    EXPECT_EQ(s.frameVertices[1].z, 1);      // depth 0 becomes 1
    EXPECT_EQ(s.frameVertices[1].x, 160);
    // 40000 << 16 wraps in 32 bits: 40000 * 65536 mod 2^32 = -1673527296, by depth 1.
    EXPECT_EQ(s.frameVertices[2].x, float(-1673527296 + 160));
    // Behind the camera: depth -65535.5 truncates to -65535, and the point is mirrored.
    EXPECT_EQ(s.frameVertices[3].x, 157);
    EXPECT_EQ(s.frameVertices[3].y, 96);
}

TEST(Render, OnlyCounterClockwiseFacesAreDrawn) {
    const Vec3 n = vec(0, 0, 200);
    // Counter-clockwise; the same reversed; one of no area; another clockwise elsewhere.
    Scene s = handScene({seen(100, 50), seen(100, 150), seen(200, 150), seen(150, 100), seen(220, 50), seen(300, 150),
                         seen(220, 150)},
                        {{{0, 1, 2}, 1, n}, {{0, 2, 1}, 1, n}, {{0, 3, 2}, 1, n}, {{4, 5, 6}, 1, n}});
    Frame f;
    renderScene(s, f.pixels.data());
    EXPECT_EQ(f.at(110, 140), 200);
    EXPECT_EQ(f.at(230, 140), 0);
    // Only the first face: a right triangle of legs 100, less its bottom row and right ends.
    int inside = 0;
    // Row y has y - 50 pixels, from 0 in the first row to 99 in the last, 4950 in all.
    // TexturedFacesNeedDepth expects the same number for the same triangle, so both fillers cover
    // the same pixels here.
    for (int y = 50; y < 150; ++y) inside += y - 50;
    EXPECT_EQ(f.count(), inside);
}

TEST(Render, FarFacesAreDrawnOverNearOnes) {
    // Two overlapping faces; the far one (colour 90) is drawn last and covers the near one.
    Scene s = handScene({seen(50, 20), seen(50, 180), seen(250, 180), seen(60, 30, 131072), seen(60, 170, 131072),
                         seen(240, 170, 131072)},
                        {{{3, 4, 5}, 1, vec(0, 0, 90)}, {{0, 1, 2}, 1, vec(0, 0, 30)}});
    Frame f;
    renderScene(s, f.pixels.data());
    // Both faces cover (100, 160). The far one is first in the list, so drawing in list order
    // would leave 30 there; 90 shows that the order comes from depth. Column 55 is left of the far
    // face, which begins at 60, so the near face stays visible there.
    EXPECT_EQ(f.at(100, 160), 90);
    EXPECT_EQ(f.at(55, 170), 30);
}

TEST(Render, FlatShading) {
    struct LightCase {
        const char* why;
        Vec3 normal;
        bool pointLight;
        uint8_t colour;
    };
    const LightCase cases[] = {
        {"facing the direction light", vec(0, 0, 255), false, 255},
        {"facing away", vec(0, 0, -255), false, 0},
        {"at an angle, rounded", vec(0, 180.4f, 180.6f), false, 181},
        {"a point light in front: the vector runs light to face", vec(0, 0, 200), true, 200},
        {"a point light, face turned away", vec(0, 0, -200), true, 0},
    };
    for (const LightCase& c : cases) {
        Scene s = handScene({seen(100, 50), seen(100, 150), seen(200, 150)}, {{{0, 1, 2}, 1, c.normal}});
        if (c.pointLight) {
            // The face centre in screen x, y and camera z, moved 1000 towards the viewer.
            sceneAddLight(s, 400.0f / 3, 350.0f / 3, 65536 - 1000);
        }
        Frame f;
        renderScene(s, f.pixels.data());
        EXPECT_EQ(f.at(110, 140), c.colour) << c.why;
    }
}

TEST(Render, TexturedFacesNeedDepth) {
    const auto texel = [](int u, int v) { return uint8_t(1 + (u + 3 * v) % 250); };
    // In front of the camera: drawn with the texel the corners' u, v name.
    Scene front = handScene({seen(100, 50), seen(100, 150), seen(200, 150)}, {{{0, 1, 2}, 4, vec(0, 0, 0)}});
    for (Vec3& v : front.frameVertices) {
        v.u = 37;
        v.v = 21;
    }
    giveTexture(front, 128, 128, texel);
    Frame f;
    renderScene(front, f.pixels.data());
    // All three corners name the same texel, so the whole face has one colour and the check does
    // not depend on interpolation. The face normal is zero, which shows that this kind takes no
    // shading from it.
    EXPECT_EQ(f.at(110, 140), texel(37, 21));
    EXPECT_EQ(f.count(), 4950);

    // Behind the camera, mirrored onto the screen: flat faces are drawn, textured not.
    for (const int32_t kind : {1, 4, 5, 2}) {
        // Screen (100, 149), (199, 50), (100, 50) once mirrored: counter-clockwise.
        Scene behind = handScene({vec(60, -50, -65536), vec(60, 50, -65536), vec(-40, 50, -65536)},
                                 {{{0, 2, 1}, kind, vec(0, 0, 100)}});
        giveTexture(behind, 128, 128, texel);
        Frame b;
        renderScene(behind, b.pixels.data());
        // Negative coordinates lose a unit by rounding, -50 to -49 and -40 to -39, which is why
        // the mirrored corners land on 149 and 199. The winding passes the facing test, as kind 1
        // proves by being drawn, so the other kinds must be refused for their depth.
        EXPECT_EQ(b.count() > 0, kind == 1) << "kind " << kind;
    }
}

TEST(Render, EnvironmentMappingFromVertexNormals) {
    struct EnvCase {
        Vec3 normal;
        int u, v;
    };
    const EnvCase cases[] = {{vec(0, 0, 64), 127, 127}, {vec(64, -64, 0), 255, 0}, {vec(-10.6f, 20.2f, 0), 105, 167}};
    for (const EnvCase& c : cases) {
        Scene s = handScene({seen(100, 50), seen(100, 150), seen(200, 150)}, {{{0, 1, 2}, 5, vec(0, 0, 0)}});
        s.frameVertexNormals.assign(3, c.normal);
        // Texels on the diagonal are 1 and the rest are at least 2, so a lookup at (127, 127) can
        // be told from one where u and v differ.
        giveTexture(s, 256, 256, [](int u, int v) { return uint8_t(u == v ? 1 : 2 + (u * 7 + v) % 200); });
        Frame f;
        renderScene(s, f.pixels.data());
        // The expected texel is 127 plus twice the rounded component. -10.6 rounds to -11 and
        // gives 105, 20.2 rounds to 20 and gives 167, and 64 gives 255; -64 would give -1, and the
        // expected texel is 0.
        const uint8_t expected = c.u == c.v ? 1 : uint8_t(2 + (c.u * 7 + c.v) % 200);
        EXPECT_EQ(f.at(110, 140), expected) << c.u << ", " << c.v;
    }
}

TEST(Render, SecondRenderWithoutTransformsDrawsNothing) {
    Scene s = handScene({seen(100, 50), seen(100, 150), seen(200, 150)}, {{{0, 1, 2}, 1, vec(0, 0, 100)}});
    Frame first, second;
    renderScene(s, first.pixels.data());
    EXPECT_GT(first.count(), 0);
    // Rendering projects the vertices in place, so drawing the same arrays again would project
    // screen coordinates. Setting the totals to zero prevents that, and lets the next frame's
    // transforms append from the start.
    EXPECT_EQ(s.vertexTotal, 0u);
    EXPECT_EQ(s.faceTotal, 0u);
    renderScene(s, second.pixels.data());
    EXPECT_EQ(second.count(), 0);
}

// The sort's order, equal keys included, against Hoare's partition written out as scans:
// every array up to seven long over up to four keys, then random ones, some longer than
// the ranges partitioned from lists, with few keys or many, sorted, reversed.
TEST(Render, SortGivesHoaresOrderForEveryArray) {
    std::function<void(std::vector<int32_t>&, std::vector<int32_t>&, int, int)> hoare =
        [&hoare](std::vector<int32_t>& keys, std::vector<int32_t>& values, int lo, int hi) {
            // The pivot is copied, because the swaps below may move the element it came from.
            const int32_t pivot = keys[size_t((lo + hi) / 2)];
            int i = lo, j = hi;
            do {
                while (keys[size_t(i)] < pivot) ++i;
                while (keys[size_t(j)] > pivot) --j;
                // Both scans stop on keys equal to the pivot, so equal keys are swapped too, and
                // that fixes their final order. Three equal keys with values 0, 1, 2 swap their
                // ends and come out as 2, 1, 0.
                if (i <= j) {
                    std::swap(keys[size_t(i)], keys[size_t(j)]);
                    std::swap(values[size_t(i)], values[size_t(j)]);
                    ++i;
                    --j;
                }
            } while (i <= j);
            if (lo < j) hoare(keys, values, lo, j);
            if (i < hi) hoare(keys, values, i, hi);
        };
    auto check = [&hoare](const std::vector<int32_t>& keys) {
        // The values start as 0, 1, 2 and so on, so afterwards they record where each key came
        // from. Comparing the keys alone would accept any order among equal ones. The array must
        // not be empty, as the last index is taken as the size minus one.
        std::vector<int32_t> expectedKeys = keys, keysSorted = keys, expected(keys.size()), values(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) expected[i] = values[i] = int32_t(i);
        hoare(expectedKeys, expected, 0, int(keys.size()) - 1);
        sortFaces(keysSorted.data(), values.data(), 0, int(keys.size()) - 1);
        return values == expected && keysSorted == expectedKeys;
    };
    for (int n = 1; n <= 7; ++n) {
        // Seven places over four keys make 16384 arrays, few enough to try them all. Shorter
        // arrays need no more different keys than they have places.
        const int alphabet = std::min(n, 4);
        int total = 1;
        for (int i = 0; i < n; ++i) total *= alphabet;
        for (int c = 0; c < total; ++c) {
            std::vector<int32_t> keys(static_cast<size_t>(n));
            // The case number is read as digits in base alphabet, lowest first: for n = 3, case 5
            // gives the keys 2, 1, 0. Counting c up to alphabet^n therefore visits each array
            // once.
            for (int i = 0, x = c; i < n; ++i, x /= alphabet) keys[size_t(i)] = x % alphabet;
            ASSERT_TRUE(check(keys)) << "length " << n << ", case " << c;
        }
    }
    uint32_t state = 9;
    auto next = [&state](uint32_t below) {
        state = state * 1103515245u + 12345u;
        // The low bits of this generator repeat after short periods, so eight of them are dropped
        // before the remainder is taken.
        return (state >> 8) % below;
    };
    for (int round = 0; round < 3000; ++round) {
        // The added 1 keeps the array from being empty. Each tenth round may have up to 1500 keys,
        // the others up to 300.
        std::vector<int32_t> keys(1 + next(round % 10 == 0 ? 1500 : 300));
        const uint32_t spread = round % 3 == 0 ? 4 : round % 3 == 1 ? 60 : 1000000;
        for (int32_t& k : keys) k = int32_t(next(spread)) - int32_t(spread / 2);
        if (round % 7 == 0) std::sort(keys.begin(), keys.end());
        // Sorting through reverse iterators gives descending order. It comes after the ascending
        // sort, so a round divisible by both 7 and 11 ends up descending.
        if (round % 11 == 0) std::sort(keys.rbegin(), keys.rend());
        ASSERT_TRUE(check(keys)) << "round " << round << ", " << keys.size() << " keys";
    }
}

TEST(Render, SortLeavesEqualKeysInItsOwnOrder) {
    struct SortCase {
        std::vector<int32_t> keys, values, sortedValues;
    };
    // In the second case the pivot is the 1 at index 1. The first swap exchanges the outer 3 and
    // 1, giving values 3, 1, 2, 0; the upper half then swaps its two equal 3s and leaves 3, 1, 0,
    // 2.
    const SortCase cases[] = {
        {{5, 5, 5}, {0, 1, 2}, {2, 1, 0}},
        {{3, 1, 3, 1}, {0, 1, 2, 3}, {3, 1, 0, 2}},
        {{2, 2}, {0, 1}, {1, 0}},
        {{9, 4, 4, 1, 4}, {0, 1, 2, 3, 4}, {3, 4, 2, 1, 0}},
    };
    for (const SortCase& c : cases) {
        std::vector<int32_t> keys = c.keys, values = c.values;
        sortFaces(keys.data(), values.data(), 0, int(keys.size()) - 1);
        EXPECT_EQ(values, c.sortedValues);
        EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    }
    // A larger run: sorted, and every key still travels with its value.
    std::vector<int32_t> keys(300), values(300);
    uint32_t state = 1;
    for (size_t i = 0; i < keys.size(); ++i) {
        state = state * 1103515245u + 12345u;
        // 300 keys spread over the 40 values from -20 to 19 must contain many equal ones, and
        // negative keys are included.
        keys[i] = int32_t((state >> 16) % 40) - 20;
        values[i] = int32_t(i);
    }
    const std::vector<int32_t> original = keys;
    sortFaces(keys.data(), values.data(), 0, int(keys.size()) - 1);
    EXPECT_TRUE(std::is_sorted(keys.begin(), keys.end()));
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(original[size_t(values[i])], keys[i]);
}

TEST_F(SceneBuild, MeshFileToPixels) {
    // A square facing the camera, wound so that it stays counter-clockwise after the
    // camera's mirroring of x; textured with one colour per quadrant.
    put("square.3ds", write3ds({writerMesh("sq", {{-100, -100, 0}, {100, -100, 0}, {100, 100, 0}, {-100, 100, 0}},
                                           {{0, 0}, {1, 0}, {1, 1}, {0, 1}}, {{0, 1, 2, 0}, {0, 2, 3, 0}})}));
    Bytes pixels(128 * 128), palette(colourTableBytes, 0);
    // The colours are 10 for the top left quadrant, 11 top right, 12 bottom left and 13 bottom
    // right, so one pixel tells both its half in u and its half in v.
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) pixels[size_t(y * 128 + x)] = uint8_t(10 + (x >= 64) + 2 * (y >= 64));
    put("square.pcx", writePcx(128, 128, pixels.data(), palette.data()));
    Scene s;
    sceneInit(s, 1, 1, 0);
    const int slot = sceneLoadTexture(s, "square.pcx", 128, 128);
    // At depth 65536 a unit is a pixel, so the 200-unit square spans columns 60 to 260; column 30,
    // checked last, lies outside it. The texture is loaded first because its slot number goes into
    // the faces.
    sceneLoadMesh(s, "square.3ds", 0, 1, 0, 0, 65536, 4, slot);
    // From here the order is fixed: the arrays are sized once all meshes are in, the transform
    // appends to them, and the render uses them up.
    sceneAllocFrame(s);
    Matrix4 camera;
    matLookAt(camera, 0, 0, 0, 0, 0, 100000, 0);
    transformObject(s, 0, camera);
    Frame f;
    renderScene(s, f.pixels.data());
    // x is mirrored: file x < 0 (texture u < 64) lands right of the centre.
    EXPECT_EQ(f.at(120, 60), 11);
    EXPECT_EQ(f.at(200, 60), 10);
    EXPECT_EQ(f.at(120, 140), 13);
    EXPECT_EQ(f.at(200, 140), 12);
    EXPECT_EQ(f.at(30, 100), 0);
}

}  // namespace
