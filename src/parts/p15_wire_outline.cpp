// The turning wire outline: the 216 vertices of laati.3ds, in file order, are one closed
// path of lines that turns about three axes before the eye; the feedback chain draws
// every line out into streaming, fading trails, and the intensities are the colours.
#include <cstdint>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "gfx/gfx.h"
#include "parts/parts.h"
#include "toolkit/toolkit.h"

namespace {

constexpr const char* meshFile = "laati.3ds";
constexpr uint32_t endPosition = 77;
constexpr int vertexCount = 216;
constexpr int faceCount = 300;            // loaded with the vertices, not drawn
constexpr int eyeDistance = 150;
constexpr uint8_t lineColour = 127;
constexpr float trailScale = 0.97f;
constexpr int trailBlurPasses = 1;

struct WireOutline {
    std::vector<PointRecord> vertices;
    std::vector<PointRecord> projected;
    std::vector<FaceIndices> faces;
    uint8_t angleA = 0, angleB = 0, angleC = 0;   // table indices, wrapping at 256
};

void setUp(WireOutline& s) {
    s.vertices.assign(vertexCount, PointRecord{});
    s.projected.assign(vertexCount, PointRecord{});
    s.faces.assign(faceCount, FaceIndices{});
    loadMeshPoints(meshFile, 0, vertexCount, s.vertices.data(), 0, 0, faceCount, s.faces.data());
    clearFrame(backBuffer);
    std::memset(displayMemory, 0, frameBytes);
    clearFrame(secondBuffer);
    fadeInFromBlack(paletteBank5 + 768);
    clearSyncFlags({3});
}

void update(WireOutline& s) {
    fadeStep();
    // Left raised: the target is cleared again every tick, and the next sequence lowers it.
    if (syncFlag3.load(std::memory_order_relaxed) != 0) clearTargetPalette();
    ++s.angleA;
    --s.angleB;
    ++s.angleC;
}

// A line starts at every vertex in front of the eye (offset depth above 1) and runs to
// the next one, the last back to the first; only the starting end's depth is looked at.
// Lines overwrite: where a trail is brighter than the line, the line darkens it.
void drawOutline(const std::vector<PointRecord>& p) {
    for (int i = 0; i < vertexCount; ++i) {
        const PointRecord& from = p[size_t(i)];
        const PointRecord& to = p[size_t((i + 1) % vertexCount)];
        if (from.z > 1) drawLine(from.x, from.y, to.x, to.y, lineColour, backBuffer);
    }
}

void render(WireOutline& s) {
    // The turn reads sinTable256 and cosTable256 as the spline loop's set-up left them (the
    // spline of light builds them first); this sequence never builds them itself.
    rotatePoints(s.vertices.data(), s.projected.data(), 0, vertexCount, s.angleA, s.angleB, s.angleC);
    projectPoints(s.projected.data(), vertexCount, eyeDistance);
    drawOutline(s.projected);
    streamTrails(backBuffer, secondBuffer, trailScale, trailBlurPasses);
    presentFrame(backBuffer);
    clearFrame(secondBuffer);
}

const Sequence<WireOutline> sequence{
    .name = "turning wire outline",
    .setUp = setUp,
    .update = update,
    .render = render,
    .checkFiles = [] { requireMeshPoints(meshFile); },
    .end = {.position = endPosition},
    .watches = {
        {"angleA", [](const WireOutline& s) -> int64_t { return s.angleA; }},
        {"angleB", [](const WireOutline& s) -> int64_t { return s.angleB; }},
        {"angleC", [](const WireOutline& s) -> int64_t { return s.angleC; }},
        {"lastVertexX", [](const WireOutline& s) -> int64_t { return s.vertices.empty() ? 0 : s.vertices.back().x; }},
    },
};

}  // namespace

const ShowSequence wireOutline = showSequence<WireOutline, sequence>();
