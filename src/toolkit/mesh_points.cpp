// The mesh point loader: a 3DS file's vertices as integer points and its triangles as
// index triples, over the scene engine's chunk walk. Every list restarts at entry 0, so
// the file is expected to hold one mesh.
#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "platform/platform.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint32_t mappingRecordBytes = 8;

// Sized by the caller's counts; list entries past them are read and dropped.
struct PointReader {
    std::vector<PointRecord> points;
    std::vector<FaceIndices> faces;
    uint32_t verticesRead = 0;   // whole vertices of the longest vertex list
};

PointReader& readerOf(ChunkWalk& walk) { return *static_cast<PointReader*>(walk.reader); }

void readVertexList(ChunkWalk& walk, uint32_t /*end*/) {
    PointReader& r = readerOf(walk);
    uint16_t count = 0;   // taken as stated, even past the chunk: the reads stop at the end of the file
    if (!chunkReadU16(walk.file, count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        float xyz[3] = {};
        for (float& f : xyz)
            if (!chunkReadFloat(walk.file, f)) return;
        if (i >= r.verticesRead) r.verticesRead = i + 1;
        if (i < r.points.size()) {
            r.points[i].x = truncToInt32(xyz[0]);
            r.points[i].y = truncToInt32(xyz[1]);
            r.points[i].z = truncToInt32(xyz[2]);
        }
    }
}

void readFaceList(ChunkWalk& walk, uint32_t end) {
    PointReader& r = readerOf(walk);
    uint16_t count = 0;   // taken as stated, even past the chunk: the reads stop at the end of the file
    if (!chunkReadU16(walk.file, count)) return;
    for (uint32_t i = 0; i < count; ++i) {
        uint16_t abcf[4] = {};
        for (uint16_t& word : abcf)
            if (!chunkReadU16(walk.file, word)) return;
        if (i < r.faces.size()) r.faces[i] = FaceIndices{abcf[0], abcf[1], abcf[2]};
    }
    walkChunks(walk, end);
}

// The mapping coordinates are not kept: the points' u and v stay 0.
void skipMappingList(ChunkWalk& walk, uint32_t /*end*/) {
    uint16_t count = 0;   // taken as stated, even past the chunk: the reads stop at the end of the file
    if (!chunkReadU16(walk.file, count)) return;
    chunkSeek(walk.file, uint64_t(walk.file.position) + count * mappingRecordBytes);
}

constexpr ChunkKind pointChunkTable[] = {
    {0x4D4D, "Main", nullptr},
    {0x3D3D, "Object Mesh", nullptr},
    {0x4000, "Object Block", walkObjectBlock},
    {0x4100, "Tri-Mesh", nullptr},
    {0x4110, "Vertex list", readVertexList},
    {0x4120, "Face list", readFaceList},
    {0x4140, "Mappings list", skipMappingList},
};

// The file's bytes, or the loader's message and exit status 255 when it cannot be opened.
std::vector<uint8_t> meshFileBytes(const char* path) {
    return readDataFileOrExit(path, "\ncan't open " + std::string(path) + "\n", std::string(path) + " is damaged\n");
}

void walkPointFile(const std::vector<uint8_t>& bytes, PointReader& reader) {
    walkChunkFile(bytes, pointChunkTable, &reader);
}

}  // namespace

// Face indices are stored as the file gives them (plus indexBase), whether or not they
// name a loaded vertex: the caller, who owns the point array, checks them before use.
void loadMeshPoints(const char* path, int firstVertex, int vertexCount, PointRecord* points,
                    int indexBase, int firstFace, int faceCount, FaceIndices* faces) {
    loadMeshPointsBytes(meshFileBytes(path), firstVertex, vertexCount, points, indexBase, firstFace, faceCount,
                        faces);
}

void loadMeshPointsBytes(const std::vector<uint8_t>& bytes, int firstVertex, int vertexCount, PointRecord* points,
                         int indexBase, int firstFace, int faceCount, FaceIndices* faces) {
    PointReader reader;
    reader.points.assign(vertexCount > 0 ? size_t(vertexCount) : 0, PointRecord{});
    reader.faces.assign(faceCount > 0 ? size_t(faceCount) : 0, FaceIndices{});

    walkPointFile(bytes, reader);

    for (size_t i = 0; i < reader.points.size(); ++i) points[size_t(firstVertex) + i] = reader.points[i];
    for (size_t i = 0; i < reader.faces.size(); ++i) {
        const FaceIndices& f = reader.faces[i];
        faces[size_t(firstFace) + i] = FaceIndices{wrapAdd(f.a, indexBase), wrapAdd(f.b, indexBase),
                                                   wrapAdd(f.c, indexBase)};
    }
}

void requireMeshPoints(const char* path) {
    PointReader reader;   // no room: every list is read and dropped, only counted
    walkPointFile(meshFileBytes(path), reader);
    if (reader.verticesRead == 0) fatalExit(std::string(path) + " is damaged\n");
}
