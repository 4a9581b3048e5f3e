// Writes 3D Studio chunk files, little-endian. Every chunk is a u16 id and a u32 length
// that counts its 6-byte header, its payload and its children; a chunk is opened with a
// placeholder length and closed once its children are written.
#include "writers/mesh3ds.h"

#include <cstring>
#include <limits>
#include <stdexcept>

namespace {

// Turns a list of meshes into one in-memory byte stream. A single ChunkWriter is handed from
// helper to helper, each appending to its buffer strictly in file order, so the nesting of open
// and close calls becomes the nesting of the chunks. write3ds holds the outer chunks open while
// the helpers add their parts. A child has to be closed before its parent, since close measures up
// to the current end of the buffer. A list too long for its count ends the write with an
// exception, and no partial result is returned.
constexpr uint16_t chunkMain = 0x4D4D;
constexpr uint16_t chunkVersion = 0x0002;
constexpr uint16_t chunkObjectMesh = 0x3D3D;
constexpr uint16_t chunkMeshVersion = 0x3D3E;
constexpr uint16_t chunkMaterial = 0xAFFF;
constexpr uint16_t chunkMaterialName = 0xA000;
constexpr uint16_t chunkObjectBlock = 0x4000;
constexpr uint16_t chunkTriMesh = 0x4100;
constexpr uint16_t chunkVertexList = 0x4110;
constexpr uint16_t chunkFaceList = 0x4120;
constexpr uint16_t chunkFaceMaterial = 0x4130;
constexpr uint16_t chunkMappingList = 0x4140;
constexpr uint16_t chunkSmoothingGroups = 0x4150;
constexpr uint16_t chunkLocalAxis = 0x4160;
constexpr uint16_t chunkKeyframes = 0xB000;
constexpr uint16_t chunkKeyframeHeader = 0xB00A;

constexpr uint32_t fileVersion = 3;
// Written both as the material's own name and in each mesh's face material chunk; the two must
// match for the faces to find their material.
constexpr char materialName[] = "default";
constexpr uint32_t animationLength = 100;

struct ChunkWriter {
    std::vector<uint8_t> bytes;

    void u8(unsigned v) { bytes.push_back(uint8_t(v)); }
    void u16(unsigned v) { u8(v & 0xFF); u8((v >> 8) & 0xFF); }
    void u32(uint32_t v) { u16(v & 0xFFFF); u16(v >> 16); }
    // Copies the float's bit pattern through memcpy, which stays clear of the aliasing rules; 1.0f
    // goes out as 00 00 80 3F.
    void f32(float f) {
        uint32_t bits = 0;
        std::memcpy(&bits, &f, sizeof bits);
        u32(bits);
    }
    void name(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        u8(0);
    }

    // Returns where the chunk starts, for close().
    size_t open(uint16_t id) {
        size_t start = bytes.size();
        u16(id);
        u32(0);
        return start;
    }
    // Overwrites the zero length that open left two bytes past the chunk's start. The start is an
    // index, not a pointer, because the buffer may move as it grows. A version chunk comes to 6 +
    // 4 = 10 bytes, stored as 0A 00 00 00.
    void close(size_t start) {
        uint32_t length = uint32_t(bytes.size() - start);
        for (int i = 0; i < 4; ++i) bytes[start + 2 + i] = uint8_t(length >> (8 * i));
    }
};

// The format counts list entries in 16 bits.
uint16_t listCount(size_t n, const char* what) {
    // 65535 entries still pass; 65536 would wrap to a count of 0 in the cast below.
    if (n > std::numeric_limits<uint16_t>::max())
        throw std::length_error(std::string("3DS ") + what + " list longer than 65535 entries");
    return uint16_t(n);
}

void writeVersion(ChunkWriter& out, uint16_t id) {
    size_t chunk = out.open(id);
    out.u32(fileVersion);
    out.close(chunk);
}

void writeMaterial(ChunkWriter& out) {
    size_t material = out.open(chunkMaterial);
    size_t nameChunk = out.open(chunkMaterialName);
    out.name(materialName);
    out.close(nameChunk);
    out.close(material);
}

void writeFaceList(ChunkWriter& out, const Mesh3ds& mesh) {
    uint16_t count = listCount(mesh.faces.size(), "face");
    size_t list = out.open(chunkFaceList);
    out.u16(count);
    for (const Mesh3dsFace& f : mesh.faces) {
        out.u16(f.a);
        out.u16(f.b);
        out.u16(f.c);
        out.u16(f.flags);
    }
    // The smoothing and material chunks are children of the face list, so they follow its entries
    // while the list is still open.
    size_t smoothing = out.open(chunkSmoothingGroups);
    for (size_t i = 0; i < mesh.faces.size(); ++i) out.u32(1);
    out.close(smoothing);
    size_t material = out.open(chunkFaceMaterial);
    out.name(materialName);
    out.u16(count);
    // Names every face of the mesh, as one material covers them all. Even at the largest count,
    // 65535, i reaches the count without wrapping.
    for (uint16_t i = 0; i < count; ++i) out.u16(i);
    out.close(material);
    out.close(list);
}

void writeObjectBlock(ChunkWriter& out, const Mesh3ds& mesh) {
    size_t block = out.open(chunkObjectBlock);
    out.name(mesh.name);
    size_t triMesh = out.open(chunkTriMesh);

    size_t vertices = out.open(chunkVertexList);
    out.u16(listCount(mesh.vertices.size(), "vertex"));
    for (const Mesh3dsVertex& v : mesh.vertices) {
        out.f32(v.x);
        out.f32(v.y);
        out.f32(v.z);
    }
    out.close(vertices);

    if (!mesh.mappings.empty()) {
        size_t mappings = out.open(chunkMappingList);
        out.u16(listCount(mesh.mappings.size(), "mapping"));
        for (const Mesh3dsMapping& m : mesh.mappings) {
            out.f32(m.u);
            out.f32(m.v);
        }
        out.close(mappings);
    }

    // An identity local axis: three axis rows, then the origin.
    size_t axis = out.open(chunkLocalAxis);
    constexpr float identityAxis[12] = {1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0};
    for (float f : identityAxis) out.f32(f);
    out.close(axis);

    writeFaceList(out, mesh);
    out.close(triMesh);
    out.close(block);
}

void writeKeyframes(ChunkWriter& out) {
    size_t keyframes = out.open(chunkKeyframes);
    size_t header = out.open(chunkKeyframeHeader);
    out.u16(5);
    out.name("MAXSCENE");
    out.u32(animationLength);
    out.close(header);
    out.close(keyframes);
}

}  // namespace

std::vector<uint8_t> write3ds(const std::vector<Mesh3ds>& meshes) {
    ChunkWriter out;
    size_t main = out.open(chunkMain);
    writeVersion(out, chunkVersion);
    size_t objectMesh = out.open(chunkObjectMesh);
    writeVersion(out, chunkMeshVersion);
    writeMaterial(out);
    for (const Mesh3ds& mesh : meshes) writeObjectBlock(out, mesh);
    out.close(objectMesh);
    // The keyframe section is a sibling of the object mesh chunk, which is therefore closed first.
    writeKeyframes(out);
    out.close(main);
    return out.bytes;
}
