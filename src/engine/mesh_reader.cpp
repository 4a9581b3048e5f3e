// The scene engine's 3DS mesh reader: two walks over the chunk tree, one to count the
// wanted mesh's lists and one to read them into buffers sized by the first.
#include <cstdint>
#include <iterator>
#include <string>
#include <utility>

#include "engine/engine.h"
#include "platform/platform.h"

namespace {

struct MeshReader {
    bool reading = false;
    int meshSelector = 0;
    int faceListCounter = 0;
    MeshData mesh;
};

constexpr uint32_t faceRecordBytes = 8;

MeshReader& readerOf(ChunkWalk& walk) { return *static_cast<MeshReader*>(walk.reader); }

bool isWantedMesh(const MeshReader& r) { return r.faceListCounter == r.meshSelector; }

void readVertexList(ChunkWalk& walk, uint32_t /*end*/) {
    MeshReader& r = readerOf(walk);
    uint16_t count = 0;   // taken as stated, even past the chunk: the reads stop at the end of the file
    if (!chunkReadU16(walk.file, count)) return;
    if (!isWantedMesh(r)) return;
    if (!r.reading) {
        r.mesh.vertexCount = count;
        return;
    }
    // A mesh may carry several vertex lists; only the last sized the buffer, so the
    // others keep to it.
    for (uint32_t i = 0; i < count; ++i) {
        float x = 0, y = 0, z = 0;
        if (!chunkReadFloat(walk.file, x) || !chunkReadFloat(walk.file, y) ||
            !chunkReadFloat(walk.file, z))
            return;
        if (i < r.mesh.vertices.size()) {
            r.mesh.vertices[i].x = x;
            r.mesh.vertices[i].y = y;
            r.mesh.vertices[i].z = z;
        }
    }
}

void readMappingList(ChunkWalk& walk, uint32_t /*end*/) {
    MeshReader& r = readerOf(walk);
    uint16_t count = 0;   // taken as stated, even past the chunk: the reads stop at the end of the file
    if (!chunkReadU16(walk.file, count)) return;
    if (!r.reading || !isWantedMesh(r)) return;
    // Mappings pair with vertices by position; those past the last vertex are dropped.
    for (uint32_t i = 0; i < count; ++i) {
        float u = 0, v = 0;
        if (!chunkReadFloat(walk.file, u) || !chunkReadFloat(walk.file, v)) return;
        if (i < r.mesh.vertices.size()) {
            r.mesh.vertices[i].u = u;
            r.mesh.vertices[i].v = v;
        }
    }
}

void readFaceList(ChunkWalk& walk, uint32_t end) {
    MeshReader& r = readerOf(walk);
    uint16_t count = 0;   // taken as stated, even past the chunk: the reads stop at the end of the file
    if (!chunkReadU16(walk.file, count)) return;
    bool wanted = isWantedMesh(r);
    if (wanted && !r.reading) {
        r.mesh.faceCount = count;
        r.mesh.found = true;
    }
    if (wanted && r.reading) {
        for (uint32_t i = 0; i < count; ++i) {
            uint16_t abcf[4] = {};
            for (uint16_t& word : abcf)
                if (!chunkReadU16(walk.file, word)) return;
            if (i < r.mesh.faces.size()) r.mesh.faces[i] = MeshTriangle{abcf[0], abcf[1], abcf[2]};
        }
    } else {
        chunkSeek(walk.file, uint64_t(walk.file.position) + count * faceRecordBytes);
    }
    walkChunks(walk, end);   // smoothing groups and materials: skipped
    ++r.faceListCounter;
}

constexpr ChunkKind chunkTable[] = {
    {0x4D4D, "Main", nullptr},
    {0x3D3D, "Object Mesh", nullptr},
    {0x4000, "Object Block", walkObjectBlock},
    {0x4100, "Tri-Mesh", nullptr},
    {0x4110, "Vertex list", readVertexList},
    {0x4120, "Face list", readFaceList},
    {0x4140, "Mappings list", readMappingList},
};

void walkWholeFile(const std::vector<uint8_t>& bytes, MeshReader& reader) { walkChunkFile(bytes, chunkTable, &reader); }

}  // namespace

MeshData readMeshBytes(const std::vector<uint8_t>& bytes, int ordinal) {
    MeshReader reader;
    reader.meshSelector = ordinal;
    walkWholeFile(bytes, reader);   // counting pass

    reader.faceListCounter = 0;
    reader.reading = true;
    reader.mesh.vertices.assign(reader.mesh.vertexCount, Vec3{});
    reader.mesh.faces.assign(reader.mesh.faceCount, MeshTriangle{});
    walkWholeFile(bytes, reader);   // reading pass
    return std::move(reader.mesh);
}

MeshData readMesh(const char* path, int ordinal) {
    const std::vector<uint8_t> bytes =
        readDataFileOrExit(path, "\ncan't open " + std::string(path) + "\n", std::string(path) + " is damaged\n");
    return readMeshBytes(bytes, ordinal);
}
