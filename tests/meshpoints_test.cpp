// The mesh point loader: integer points and index triples from 3DS files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "toolkit/toolkit.h"
#include "writers/mesh3ds.h"

namespace {

constexpr int32_t untouched = 77;

class MeshPoints : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder() = makeTempDir("meshpoints");
        setenv("MODE13_DATA", folder().c_str(), 1);
    }
    static std::string& folder() {
        static std::string f;
        return f;
    }
    static void put(const std::string& name, const std::vector<Mesh3ds>& meshes) {
        writeFileBytes(folder() + "/" + name, write3ds(meshes));
    }

    std::vector<PointRecord> points = std::vector<PointRecord>(8, PointRecord{untouched, untouched, untouched, untouched, untouched});
    std::vector<FaceIndices> faces = std::vector<FaceIndices>(6, FaceIndices{untouched, untouched, untouched});
};

Mesh3ds mesh(std::vector<Mesh3dsVertex> v, std::vector<Mesh3dsFace> f, std::vector<Mesh3dsMapping> m = {}) {
    Mesh3ds out;
    out.name = "m";
    out.vertices = std::move(v);
    out.faces = std::move(f);
    out.mappings = std::move(m);
    return out;
}

void expectPoint(const PointRecord& p, int32_t x, int32_t y, int32_t z, int32_t uv) {
    EXPECT_EQ(p.x, x);
    EXPECT_EQ(p.y, y);
    EXPECT_EQ(p.z, z);
    EXPECT_EQ(p.u, uv);
    EXPECT_EQ(p.v, uv);
}

TEST_F(MeshPoints, TruncatesAndPlacesAtTheGivenOffsets) {
    put("one.3ds", {mesh({{12.9f, -12.9f, 0.5f}, {-0.7f, 3.99f, 100000.6f}}, {{1, 0, 65535, 0}}, {{0.5f, 0.5f}, {9, 9}})});
    loadMeshPoints("one.3ds", 2, 4, points.data(), 10, 1, 2, faces.data());
    expectPoint(points[1], untouched, untouched, untouched, untouched);
    expectPoint(points[2], 12, -12, 0, 0);            // toward zero, mappings not kept
    expectPoint(points[3], 0, 3, 100000, 0);
    expectPoint(points[4], 0, 0, 0, 0);               // not in the file: cleared
    expectPoint(points[5], 0, 0, 0, 0);
    expectPoint(points[6], untouched, untouched, untouched, untouched);

    EXPECT_EQ(faces[0].a, untouched);
    EXPECT_EQ(faces[1].a, 11);
    EXPECT_EQ(faces[1].b, 10);
    EXPECT_EQ(faces[1].c, 65545);                     // 65535 zero-extended, plus the base
    EXPECT_EQ(faces[2].a, 10);                        // not in the file: the base alone
    EXPECT_EQ(faces[3].a, untouched);
}

TEST_F(MeshPoints, EntriesPastTheCapacityAreDropped) {
    put("long.3ds", {mesh({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{0, 1, 2, 0}, {2, 1, 0, 0}})});
    loadMeshPoints("long.3ds", 0, 1, points.data(), 0, 0, 1, faces.data());
    expectPoint(points[0], 1, 1, 1, 0);
    expectPoint(points[1], untouched, untouched, untouched, untouched);
    EXPECT_EQ(faces[0].c, 2);
    EXPECT_EQ(faces[1].a, untouched);
}

TEST_F(MeshPoints, EachListStartsOverAtTheFirstEntry) {
    // Two meshes: the second's lists overwrite the start of the first's.
    put("two.3ds", {mesh({{1, 1, 1}, {2, 2, 2}, {3, 3, 3}}, {{0, 1, 2, 0}, {0, 2, 1, 0}}),
                    mesh({{7, 7, 7}}, {{5, 5, 5, 0}})});
    loadMeshPoints("two.3ds", 0, 3, points.data(), 0, 0, 2, faces.data());
    expectPoint(points[0], 7, 7, 7, 0);
    expectPoint(points[1], 2, 2, 2, 0);
    expectPoint(points[2], 3, 3, 3, 0);
    EXPECT_EQ(faces[0].a, 5);
    EXPECT_EQ(faces[1].b, 2);
}

TEST_F(MeshPoints, DamagedFileKeepsWhatItHolds) {
    // The file cut inside its face list: every chunk now reaches past the end, and all is
    // read up to the cut. The vertex stands; the face, cut short, stays cleared.
    std::vector<uint8_t> bytes = write3ds({mesh({{4, 5, 6}}, {{1, 2, 3, 0}})});
    const uint8_t face[] = {1, 0, 2, 0, 3, 0};
    const auto at = std::search(bytes.begin(), bytes.end(), std::begin(face), std::end(face));
    ASSERT_NE(at, bytes.end());
    bytes.erase(at + 4, bytes.end());   // inside the face record
    writeFileBytes(folder() + "/cut.3ds", bytes);
    loadMeshPoints("cut.3ds", 0, 2, points.data(), 0, 0, 1, faces.data());
    expectPoint(points[0], 4, 5, 6, 0);
    expectPoint(points[1], 0, 0, 0, 0);
    EXPECT_EQ(faces[0].a, 0);
    // A Main chunk whose length says two bytes more than the file holds: read whole.
    bytes = write3ds({mesh({{4, 5, 6}}, {{1, 2, 3, 0}})});
    const uint32_t longer = uint32_t(bytes.size() + 2);
    std::memcpy(&bytes[2], &longer, 4);
    writeFileBytes(folder() + "/long.3ds", bytes);
    loadMeshPoints("long.3ds", 0, 2, points.data(), 0, 0, 1, faces.data());
    expectPoint(points[0], 4, 5, 6, 0);
    EXPECT_EQ(faces[0].a, 1);
    EXPECT_EQ(faces[0].c, 3);
}

// The start-up's look at a file before the display changes: a file the loader gets no
// vertex from ends the show; a short vertex list is the loader's business.
TEST_F(MeshPoints, TheStartUpCheckTurnsAwayFilesWithoutAVertex) {
    std::vector<uint8_t> cut = write3ds({mesh({{4, 5, 6}}, {{0, 0, 0, 0}})});
    cut.resize(cut.size() - 10);
    writeFileBytes(folder() + "/cut.3ds", cut);
    writeFileBytes(folder() + "/empty.3ds", {});
    writeFileBytes(folder() + "/text.3ds", {'n', 'o', 't', ' ', '3', 'd', 's', '\n'});
    put("novertex.3ds", {mesh({}, {})});
    for (const char* name : {"empty.3ds", "text.3ds", "novertex.3ds"}) {
        EXPECT_EXIT(
            {
                dup2(2, 1);
                requireMeshPoints(name);
            },
            ::testing::ExitedWithCode(255), std::string("^") + name + " is damaged\n$")
            << name;
    }
    EXPECT_EXIT(
        {
            dup2(2, 1);
            requireMeshPoints("absent.3ds");
        },
        ::testing::ExitedWithCode(255), "^\ncan't open absent\\.3ds\nmode13: looked in [^\n]+\n$");

    put("one.3ds", {mesh({{1, 2, 3}}, {})});
    requireMeshPoints("one.3ds");   // passes: one vertex is enough
    requireMeshPoints("cut.3ds");   // so does a file cut after its vertex: the walk reads up to the cut
}

TEST_F(MeshPoints, MissingFileEndsTheProgram) {
    EXPECT_EXIT(
        {
            dup2(2, 1);
            loadMeshPoints("absent.3ds", 0, 1, points.data(), 0, 0, 1, faces.data());
        },
        ::testing::ExitedWithCode(255), "^\ncan't open absent\\.3ds\nmode13: looked in [^\n]+\n$");
}

}  // namespace
