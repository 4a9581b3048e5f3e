// src/engine/engine.h — the scene engine: 32-bit float vectors and matrices, the 3DS
// chunk reader, scenes of textured meshes, the triangle fillers and scene rendering.
#pragma once
#include <bit>
#include <cstdint>
#include <vector>

#include "numbers/numbers.h"
#include "gfx/gfx.h"

// ---------------------------------------------------------------------------------------
// Vectors and matrices. Row vectors multiplied on the left: p' = (x, y, z, 1) * M, so the
// translation is row 3 (elements 12, 13, 14) and A * B applies A first.

struct Vec3 {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;          // texture coordinates of a mesh vertex; spare otherwise
};

struct Matrix4 {
    float m[16] = {};            // element (r, c) is m[r * 4 + c]
};

void vecNormalise(Vec3& v);
Vec3& vecCross(Vec3& out, const Vec3& a, const Vec3& b);
Vec3& triangleNormal(Vec3& out, const Vec3& p0, const Vec3& p1, const Vec3& p2);
void matIdentity(Matrix4& m);
void matMultiply(Matrix4& a, const Matrix4& b);                  // a := a * b
void transformPoint(const Vec3& p, const Matrix4& m, Vec3& out);  // out.u, out.v untouched
void transformPoints(Vec3* points, size_t count, const Matrix4& m);  // each in place, as transformPoint
void matRotateXYZ(Matrix4& m, float sx, float sy, float sz, float cx, float cy, float cz);
// Angles in radians about the x, y and z axes.
struct RotationAngles {
    double x = 0, y = 0, z = 0;
};
// matRotateXYZ with the sines and cosines of the angles, each taken in double and stored
// as a float.
void matRotateByAngles(Matrix4& m, const RotationAngles& angles);
void matLookAt(Matrix4& m, float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
               float targetZ, float roll);
// The identity turned by `radians` about the y axis alone, through matRotateXYZ with the
// angle's sine and cosine as floats (the x and z sines 0, their cosines 1): the turn the
// scene sequences multiply into their meshes' matrices every tick.
Matrix4 turnAboutY(double radians);



// ---------------------------------------------------------------------------------------
// 3DS chunk walk, shared by the scene engine's mesh reader and the toolkit's point loader.
// A file is read whole; ChunkCursor stands in for the open stream (position, reads that
// fail when short, seeks that may go past the end, where every read fails). Each reader
// supplies its own table of chunk kinds and handlers. A chunk is read as its header says,
// as the show always read it: one whose length runs past its parent or the file is still
// entered, its children walked and its lists read on until a read fails at the end of
// the file, and a list count larger than its chunk is taken as stated. What is never
// trusted: no read leaves the file's bytes, a chunk shorter than its header ends the walk
// at its level, nesting deeper than maxChunkDepth is skipped, and a walk stops after
// maxChunkVisits headers, so that no file can make it loop or run for long. Inline, so
// that the toolkit's loader shares it without linking the engine.

inline constexpr uint32_t chunkHeaderBytes = 6;
inline constexpr int maxChunkDepth = 32;     // real files nest five deep
// Chunks that overlap their parents' ends can be visited again from each level above;
// no real file comes near this many headers.
inline constexpr int maxChunkVisits = 1 << 20;

struct ChunkCursor {
    const uint8_t* bytes = nullptr;
    uint32_t size = 0;
    uint32_t position = 0;       // may lie past the end after a seek: reads fail there
};

struct ChunkWalk;
// Called with the cursor just after the chunk header and the offset where the chunk ends.
using ChunkHandler = void (*)(ChunkWalk& walk, uint32_t end);

struct ChunkKind {
    uint16_t id = 0;
    const char* name = "";
    ChunkHandler handler = nullptr;  // null: a pure container, its children are walked
};

struct ChunkWalk {
    ChunkCursor file;
    const ChunkKind* kinds = nullptr;
    int kindCount = 0;
    void* reader = nullptr;          // the handlers' own state
    int depth = 0;
    int visits = 0;                  // chunk headers read so far
};

// Reads n bytes whole; a short read takes what is left and fails.
inline bool chunkRead(ChunkCursor& c, void* out, uint32_t n) {
    uint32_t left = c.position < c.size ? c.size - c.position : 0;
    if (n > left) {
        c.position = c.size;
        return false;
    }
    for (uint32_t i = 0; i < n; ++i) static_cast<uint8_t*>(out)[i] = c.bytes[c.position + i];
    c.position += n;
    return true;
}

inline bool chunkReadU16(ChunkCursor& c, uint16_t& value) {
    uint8_t b[2] = {};
    if (!chunkRead(c, b, 2)) return false;
    value = uint16_t(b[0] | (b[1] << 8));
    return true;
}

inline bool chunkReadU32(ChunkCursor& c, uint32_t& value) {
    uint8_t b[4] = {};
    if (!chunkRead(c, b, 4)) return false;
    value = uint32_t(b[0]) | (uint32_t(b[1]) << 8) | (uint32_t(b[2]) << 16) | (uint32_t(b[3]) << 24);
    return true;
}

inline bool chunkReadFloat(ChunkCursor& c, float& value) {
    uint32_t bits = 0;
    if (!chunkReadU32(c, bits)) return false;
    value = std::bit_cast<float>(bits);
    return true;
}

// A seek past the end of the file is allowed, as on a stream; every read fails there.
inline void chunkSeek(ChunkCursor& c, uint64_t position) {
    c.position = position < c.size ? uint32_t(position) : c.size;
}

// Skips a NUL-terminated name, stopping at the chunk's end if it has no terminator.
inline void chunkSkipName(ChunkCursor& c, uint32_t end) {
    uint32_t limit = end < c.size ? end : c.size;
    while (c.position < limit)
        if (c.bytes[c.position++] == 0) return;
}

// Table index of a chunk id, or -1 when the table does not know it.
inline int findChunk(const ChunkWalk& walk, uint16_t id) {
    for (int i = 0; i < walk.kindCount; ++i)
        if (walk.kinds[i].id == id) return i;
    return -1;
}

// Walks the chunks from the cursor up to `end`, dispatching known ids to their handlers
// and descending into containers; unknown ids are skipped by their length.
inline void walkChunks(ChunkWalk& walk, uint32_t end) {
    ChunkCursor& file = walk.file;
    for (;;) {
        if (file.position >= end) return;
        uint32_t start = file.position;
        uint16_t id = 0;
        uint32_t length = 0;
        if (++walk.visits > maxChunkVisits) return;
        if (!chunkReadU16(file, id) || !chunkReadU32(file, length)) return;
        if (length < chunkHeaderBytes) return;
        // Past the file, the end is as good as the file's: every read there fails.
        const uint64_t past = uint64_t(start) + length;
        const uint32_t next = past < file.size ? uint32_t(past) : file.size;
        int kind = findChunk(walk, id);
        if (kind >= 0 && walk.depth < maxChunkDepth) {
            ++walk.depth;
            if (walk.kinds[kind].handler)
                walk.kinds[kind].handler(walk, next);
            else
                walkChunks(walk, next);
            --walk.depth;
        }
        chunkSeek(file, next);
    }
}

// Walks a whole file in memory with a reader's table of chunk kinds.
template <size_t kindCount>
void walkChunkFile(const std::vector<uint8_t>& bytes, const ChunkKind (&kinds)[kindCount], void* reader) {
    ChunkWalk walk;
    walk.file.bytes = bytes.data();
    walk.file.size = bytes.size() > UINT32_MAX ? UINT32_MAX : uint32_t(bytes.size());
    walk.kinds = kinds;
    walk.kindCount = int(kindCount);
    walk.reader = reader;
    walkChunks(walk, walk.file.size);
}

// The Object Block handler both readers share: skip the NUL-terminated object name, then
// walk the children.
inline void walkObjectBlock(ChunkWalk& walk, uint32_t end) {
    chunkSkipName(walk.file, end);
    walkChunks(walk, end);
}

// ---------------------------------------------------------------------------------------
// 3DS mesh reader

struct MeshTriangle {
    uint32_t a = 0, b = 0, c = 0;
};

// One mesh of a file: vertexCount positions with their mapping coordinates (u = v = 0
// without a mapping list) and faceCount index triples, exactly as the file gives them
// (indices are not checked against the vertex count).
struct MeshData {
    bool found = false;   // the file holds the face list asked for
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    std::vector<Vec3> vertices;
    std::vector<MeshTriangle> faces;
};

// The mesh whose face list is number `ordinal` (from 0) in the file, with the vertex and
// mapping lists before it. An ordinal past the last mesh yields an empty mesh, not found.
// A missing file prints "\ncan't open %s\n" and exits with 255.
MeshData readMesh(const char* path, int ordinal);
// The same over a file's bytes.
MeshData readMeshBytes(const std::vector<uint8_t>& bytes, int ordinal);

// ---------------------------------------------------------------------------------------
// Scenes: textured meshes, textures and lights, built once; per frame each mesh drawn is
// transformed into the frame arrays, which renderScene draws and empties.

struct Face {
    uint32_t a = 0, b = 0, c = 0;    // into the mesh's vertices; in frameFaces, frameVertices
    Vec3 normal;                     // length 255; not written in frameFaces
    int32_t kind = 0;                // faceFlat, faceTextured, faceEnvironment; else not drawn
    int32_t texture = 0;             // texture slot for the textured kinds
};

inline constexpr int32_t faceFlat = 1;
inline constexpr int32_t faceTextured = 4;
inline constexpr int32_t faceEnvironment = 5;

struct Texture {
    int32_t width = 0;
    int32_t height = 0;
    std::vector<uint8_t> pixels;     // width * height palette indices, row-major
    uint8_t palette[768] = {};       // 256 x red, green, blue, 6-bit levels
};

struct MeshObject {
    uint32_t vertexCount = 0;
    uint32_t faceCount = 0;
    std::vector<Vec3> vertices;       // object space, scaled, maybe centred; u, v from the file
    std::vector<Vec3> vertexNormals;  // unit normals x 64
    std::vector<Face> faces;
    Vec3 position;                    // added after the object's own matrix
    Matrix4 matrix;                   // the object's rotation; identity at load
    Matrix4 workMatrix;               // scratch for transformObject
};

// A textured triangle's arguments, as fillTexturedTriangle takes them.
struct TexturedTriangle {
    int32_t x[3] = {}, y[3] = {}, u[3] = {}, v[3] = {};
    const uint8_t* texels = nullptr;
    int32_t texWidth = 0, texHeight = 0;
};

// Rows first .. end - 1 of the frame.
struct RowBand {
    int32_t first = 0, end = 0;
};

struct Scene {
    uint32_t vertexTotal = 0;   // building: vertices loaded; in a frame: vertices appended
    uint32_t faceTotal = 0;
    int32_t objectCount = 0;
    int32_t textureCount = 0;
    int32_t lightCount = 0;
    std::vector<Vec3> frameVertices;       // camera x, y, z (screen x, y once projected), u, v
    std::vector<Vec3> frameFaceNormals;    // world space; of objects with flat faces
    std::vector<Vec3> frameVertexNormals;  // world space; of objects with environment faces
    std::vector<Face> frameFaces;
    std::vector<MeshObject> objects;
    std::vector<Texture> textures;
    std::vector<Vec3> lights;              // point-light positions
    Vec3 lightDirection;                   // used when lightCount is 0
    std::vector<int32_t> depthKeys;
    std::vector<int32_t> drawOrder;
    std::vector<TexturedTriangle> frameTriangles;   // renderScene's, in drawing order
    std::vector<RowBand> frameBands;
};

void sceneInit(Scene& scene, int maxObjects, int maxTextures, int maxLights);
int sceneAddLight(Scene& scene, float x, float y, float z);
// Reads a 256-colour PCX of the stated size (of the header only the pixel layout is
// read). A missing file prints "%s not found\n", one whose header gives another layout
// than 8 bits per pixel in one plane "%s is damaged\n"; each exits with 255.
int sceneLoadTexture(Scene& scene, const char* path, int width, int height);
// The same over a file's bytes; another pixel layout gives -1 and takes no slot.
int sceneLoadTextureBytes(Scene& scene, const std::vector<uint8_t>& file, int width, int height);
// A position component of exactly -1.0 centres the mesh on that axis and places it at the
// old mean. A file without that mesh, or face indices past the vertices, print
// "%s is damaged\n" and exit with 255.
int sceneLoadMesh(Scene& scene, const char* path, int ordinal, float scale, float x, float y,
                  float z, int kind, int textureSlot);
// The same from a mesh already read; one not found, or with indices past its vertices,
// gives -1 and adds no object.
int sceneAddMesh(Scene& scene, const MeshData& mesh, float scale, float x, float y, float z, int kind,
                 int textureSlot);
// Sizes the frame arrays for one copy of every mesh loaded so far.
void sceneAllocFrame(Scene& scene);
// Appends object k, moved into camera space by `camera`, to the frame arrays.
void transformObject(Scene& scene, int k, const Matrix4& camera);

// The two scenes of the show, built at start-up, with their texture slots and objects.
extern Scene roomScene;
extern Scene cityScene;
extern int roomTexture;
extern int roomObject0, roomObject1;
extern int cityTexture0, cityTexture1;
extern int cityObject0, cityObject1;
void buildRoomScene();
void buildCityScene();

// ---------------------------------------------------------------------------------------
// Triangle fillers: integer screen coordinates, 16.16 edges, clipped to 320x200, no depth
// test. The bottom row and the right end of every span are not drawn.

// wrapDiv(n, d), the division of an edge's steps by its height: through doubles for |d|
// of 2 and more, directly for 0 and 1. The same quotient for every n and d.
int32_t divideBySpan(int32_t n, int32_t d);

// Column 319 is never written by this filler.
void fillFlatTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t colour, uint8_t* target);
// Affine texture mapping; texel (u, v) is texels[v * texWidth + u]. Coordinates outside
// texWidth x texHeight are clamped to the nearest edge texel.
void fillTexturedTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t x1, int32_t y1,
                          int32_t u1, int32_t v1, int32_t x2, int32_t y2, int32_t u2, int32_t v2,
                          const uint8_t* texels, uint8_t* target, int32_t texWidth,
                          int32_t texHeight);
void fillTexturedTriangle(const TexturedTriangle& t, uint8_t* target);

// The frame's pixels claimed so far, a bit each, in 64-bit words: the first word of every
// row, then the second of every row and so on, so that eight rows' words lie together (a
// spare word past each row's 320 bits, spare rows past the last).
inline constexpr int claimWords = 6;
inline constexpr int claimRows = screenHeight + 8;
struct ClaimedPixels {
    uint64_t words[claimWords * claimRows] = {};
};

// Faces drawn in order, later ones over earlier ones, can be claimed in the opposite
// order: a face's claim marks the pixels its triangle draws and returns its band, the
// rows from the first to the last in which it has a pixel not claimed before (no rows
// when it has none). Drawn in order over their bands alone, the faces leave the same
// frame: every pixel outside a face's band is drawn again by a later face whose band
// holds it.
// Claims walk the rows one by one, or eight at a time in the vector lanes of AVX2 or of
// AVX-512 (no wider than the processor has).
enum class ClaimLanes { none, avx2, avx512 };
RowBand claimTexturedTriangle(const TexturedTriangle& t, ClaimedPixels& claimed, ClaimLanes lanes);
// The widest lanes this processor claims in (none off x86 and on the page).
ClaimLanes widestClaimLanes();
// fillTexturedTriangle over the rows of `band` only.
void fillTexturedTriangleRows(const TexturedTriangle& t, uint8_t* target, RowBand band);

// ---------------------------------------------------------------------------------------
// Scene rendering

// Projects, culls, sorts (nearest first) and draws the frame arrays into target, then
// empties them.
void renderScene(Scene& scene, uint8_t* target);
// Sorts keys[lo .. hi] ascending, moving values along.
void sortFaces(int32_t* keys, int32_t* values, int lo, int hi);
