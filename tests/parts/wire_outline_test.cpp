// The turning wire outline, stepped: the fade in and the fade out that stays, the three
// angles, and the depth rule of its lines, on a small outline of its own.
#include "parts/sequence_fixture.h"

#include "data/data.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "support/test_support.h"
#include "toolkit/toolkit.h"
#include "writers/mesh3ds.h"

namespace {

TEST(WireOutline, FadesInAndFadesOutForGoodOnFlagThree) {
    SequenceSteps s = stepsFor(wireOutline, 75);
    raiseFlag(3);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank5 + 768)) << "its own palette";
    EXPECT_EQ(syncFlag3.load(), 0);
    EXPECT_TRUE(fadedInBy(1));
    for (int tick = 2; tick <= 64; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());
    EXPECT_TRUE(fadesOutForGoodOnFlagThree(s, paletteBank5 + 768));
}

TEST(WireOutline, TheAnglesTurnOppositeWaysAndComeBackEvery256Ticks) {
    SequenceSteps s = stepsFor(wireOutline, 75);
    s.setUp();
    s.update();
    EXPECT_EQ(s.value("angleA"), 1);
    EXPECT_EQ(s.value("angleB"), 255);
    EXPECT_EQ(s.value("angleC"), 1);
    for (int tick = 1; tick < 256; ++tick) s.update();
    EXPECT_EQ(s.value("angleA"), 0);
    EXPECT_EQ(s.value("angleB"), 0);
    EXPECT_EQ(s.value("angleC"), 0);
}

int brightestIn(int x0, int y0, int x1, int y1) {
    int brightest = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) brightest = std::max(brightest, int(displayMemory[y * screenWidth + x]));
    return brightest;
}

// Vertex 2 lies behind the eye and projects mirrored to (262, 168): the line from vertex
// 1 at (59, 33) runs to it through the centre, the line from it up to vertex 3 at
// (261, 33) is not drawn. The others sit on vertex 0 at (261, 33).
TEST(WireOutline, AVertexBehindTheEyeDropsTheLineFromItNotTheLineToIt) {
    stepsFor(splineLoop, 69).setUp();   // the sequence before it builds the turn's tables
    Mesh3ds outline;
    outline.name = "outline";
    outline.vertices.assign(216, {60, -40, 0});
    outline.vertices[1] = {-60, -40, 0};
    outline.vertices[2] = {-60, -40, -300};
    const std::string folder = makeTempDir("outline");
    writeFileBytes(folder + "/laati.3ds", write3ds({outline}));
    const std::string data = std::getenv("MODE13_DATA");
    setenv("MODE13_DATA", folder.c_str(), 1);
    SequenceSteps s = stepsFor(wireOutline, 75);
    s.setUp();
    setenv("MODE13_DATA", data.c_str(), 1);

    s.render();   // all three angles 0: the points unturned
    // The whole frame: lines of colour 127 between the points 150 before the eye, streamed
    // once, zoom 0.97 and one blur pass.
    std::vector<PointRecord> points(216), projected(216);
    for (size_t i = 0; i < 216; ++i) {
        const Mesh3dsVertex& v = outline.vertices[i];
        points[i] = PointRecord{.x = int32_t(v.x), .y = int32_t(v.y), .z = int32_t(v.z)};
    }
    rotatePoints(points.data(), projected.data(), 0, 216, 0, 0, 0);
    projectPoints(projected.data(), 216, 150);
    std::vector<uint8_t> want(frameBytes, 0), scratch(frameBytes);
    for (size_t i = 0; i < 216; ++i) {
        const PointRecord &from = projected[i], &to = projected[(i + 1) % 216];
        if (from.z > 1) drawLine(from.x, from.y, to.x, to.y, 127, want.data());
    }
    streamTrails(want.data(), scratch.data(), 0.97f, 1);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), displayMemory));
    EXPECT_GT(brightestIn(45, 22, 70, 42), 0) << "the line from vertex 1, where it turned to";
    EXPECT_GT(brightestIn(150, 90, 170, 110), 0) << "the line to the vertex behind the eye";
    // Magnified by 1 / 0.97 about the centre, the dropped line would lie near column 265.
    EXPECT_EQ(brightestIn(255, 70, 275, 130), 0) << "the line from it";
}

}  // namespace
