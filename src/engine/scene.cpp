// Scenes: building them (textures, meshes, lights, the frame arrays) and the per-frame
// transform that appends a mesh, in camera space, to the frame arrays.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <string>

#include "data/data.h"
#include "engine/engine.h"
#include "platform/platform.h"

Scene roomScene;
Scene cityScene;
int roomTexture = 0;
int roomObject0 = 0, roomObject1 = 0;
int cityTexture0 = 0, cityTexture1 = 0;
int cityObject0 = 0, cityObject1 = 0;

namespace {

constexpr uint8_t pcxRunFlags = 0xC0;
constexpr uint8_t pcxRunCountMask = 0x3F;
constexpr uint8_t pcxPaletteMarker = 12;
constexpr int paletteBytes = 768;
constexpr float faceNormalLength = 255.0f;
constexpr float vertexNormalLength = 64.0f;
constexpr float centreOnAxis = -1.0f;
constexpr float texelsPerMappingUnit = 128.0f;


// Capacities are fixed at sceneInit; a caller that goes past one gets a larger array
// rather than a write past the end.
template <class T>
T& slotAt(std::vector<T>& array, int32_t index) {
    if (size_t(index) >= array.size()) array.resize(size_t(index) + 1);
    return array[size_t(index)];
}

size_t nonNegative(int n) { return n > 0 ? size_t(n) : 0; }

// Rows of run-length pairs; the write position runs on across rows, so a run crossing a
// row's end carries into the next row, which still decodes `width` more pixels. Runs past
// the last pixel are dropped; the data ending early leaves the rest at 0.
void decodePcxRows(const std::vector<uint8_t>& file, size_t& at, Texture& tex) {
    size_t written = 0;
    const size_t total = tex.pixels.size();
    auto put = [&](uint8_t value, int count) {
        for (int i = 0; i < count && written < total; ++i) tex.pixels[written++] = value;
    };
    for (int row = 0; row < tex.height; ++row) {
        int n = 0;
        do {
            if (at >= file.size()) return;
            uint8_t b = file[at++];
            if ((b & pcxRunFlags) == pcxRunFlags) {
                int count = b & pcxRunCountMask;
                if (at >= file.size()) return;
                put(file[at++], count);
                n += count;
            } else {
                put(b, 1);
                n += 1;
            }
        } while (n < tex.width);
    }
}

// The palette follows the first marker byte after the rows. Without a marker the palette
// stays black; a palette cut short keeps what it has.
void readPcxPalette(const std::vector<uint8_t>& file, size_t at, Texture& tex) {
    while (at < file.size() && file[at] != pcxPaletteMarker) ++at;
    if (at >= file.size()) return;
    ++at;
    for (int i = 0; i < paletteBytes && at < file.size(); ++i) tex.palette[i] = uint8_t(file[at++] / 4);
}

Vec3 scaled(const Vec3& v, float factor) {
    Vec3 out = v;
    out.x = v.x * factor;
    out.y = v.y * factor;
    out.z = v.z * factor;
    return out;
}

bool isFinite(const Vec3& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }

// Length 255; a face with no area has no direction and gets a zero normal.
Vec3 faceNormal(const std::vector<Vec3>& vertices, const Face& f) {
    Vec3 n;
    triangleNormal(n, vertices[f.a], vertices[f.b], vertices[f.c]);
    float length = std::sqrt(n.x * n.x + n.y * n.y + n.z * n.z);
    n = scaled(scaled(n, faceNormalLength), 1.0f / length);
    if (!isFinite(n)) n = Vec3{};
    n.u = 0;
    n.v = 0;
    return n;
}

// Each face adds its normal to its three vertices, in face order. A face naming one
// vertex twice has no area and a zero normal, so it adds nothing twice.
void computeVertexNormals(MeshObject& obj) {
    std::vector<Vec3> sums(obj.vertexCount);
    for (const Face& f : obj.faces)
        for (const uint32_t corner : {f.a, f.b, f.c}) {
            Vec3& s = sums[corner];
            s.x += f.normal.x;
            s.y += f.normal.y;
            s.z += f.normal.z;
        }
    for (uint32_t i = 0; i < obj.vertexCount; ++i) {
        vecNormalise(sums[i]);
        obj.vertexNormals[i] = scaled(sums[i], vertexNormalLength);
        obj.vertexNormals[i].u = 0;
        obj.vertexNormals[i].v = 0;
    }
}

// A position component of exactly -1.0 asks for the mesh to be centred on that axis:
// the mean moves into the position and out of the vertices. A mesh without vertices has
// mean 0.
void centreAxis(MeshObject& obj, float Vec3::*axis) {
    if (obj.position.*axis != centreOnAxis) return;
    float sum = 0;
    for (const Vec3& v : obj.vertices) sum += v.*axis;
    float mean = obj.vertexCount > 0 ? sum / float(obj.vertexCount) : 0.0f;
    obj.position.*axis = mean;
    if (mean != 0)
        for (Vec3& v : obj.vertices) v.*axis -= mean;
}

bool hasFaceOfKind(const MeshObject& obj, int32_t kind) {
    return std::any_of(obj.faces.begin(), obj.faces.end(), [kind](const Face& f) { return f.kind == kind; });
}

void ensureFrameRoom(Scene& scene, uint32_t vertices, uint32_t faces) {
    size_t v = size_t(scene.vertexTotal) + vertices;
    size_t f = size_t(scene.faceTotal) + faces;
    if (scene.frameVertices.size() < v) {
        scene.frameVertices.resize(v);
        scene.frameVertexNormals.resize(v);
    }
    if (scene.frameFaces.size() < f) {
        scene.frameFaces.resize(f);
        scene.frameFaceNormals.resize(f);
        scene.depthKeys.resize(f);
        scene.drawOrder.resize(f);
    }
}

}  // namespace

void sceneInit(Scene& scene, int maxObjects, int maxTextures, int maxLights) {
    scene.vertexTotal = 0;
    scene.faceTotal = 0;
    scene.objectCount = 0;
    scene.textureCount = 0;
    scene.lightCount = 0;
    scene.objects.assign(nonNegative(maxObjects), MeshObject{});
    scene.textures.assign(nonNegative(maxTextures), Texture{});
    scene.lights.assign(nonNegative(maxLights), Vec3{});
}

int sceneAddLight(Scene& scene, float x, float y, float z) {
    Vec3& light = slotAt(scene.lights, scene.lightCount);
    light.x = x;
    light.y = y;
    light.z = z;
    return scene.lightCount++;
}

int sceneLoadTexture(Scene& scene, const char* path, int width, int height) {
    const std::vector<uint8_t> file =
        readDataFileOrExit(path, std::string(path) + " not found\n", std::string(path) + " is damaged\n");
    const int slot = sceneLoadTextureBytes(scene, file, width, height);
    if (slot < 0) fatalExit(std::string(path) + " is damaged\n");
    return slot;
}

int sceneLoadTextureBytes(Scene& scene, const std::vector<uint8_t>& file, int width, int height) {
    // Only the pixel layout is checked: the size is the caller's, as the reader has it.
    if (checkPcxPixelLayout(file) != PcxStatus::ok) return -1;
    Texture& tex = slotAt(scene.textures, scene.textureCount);
    tex.width = width;
    tex.height = height;
    tex.pixels.assign(nonNegative(width) * nonNegative(height), 0);
    std::fill(std::begin(tex.palette), std::end(tex.palette), uint8_t(0));
    size_t at = pcxHeaderBytes;
    decodePcxRows(file, at, tex);
    readPcxPalette(file, at, tex);
    return scene.textureCount++;
}

int sceneLoadMesh(Scene& scene, const char* path, int ordinal, float scale, float x, float y,
                  float z, int kind, int textureSlot) {
    const int k = sceneAddMesh(scene, readMesh(path, ordinal), scale, x, y, z, kind, textureSlot);
    if (k < 0) fatalExit(std::string(path) + " is damaged\n");
    return k;
}

int sceneAddMesh(Scene& scene, const MeshData& mesh, float scale, float x, float y, float z, int kind,
                 int textureSlot) {
    // A file without the mesh asked for (an empty one, cameras only) would give an empty
    // object where the scene needs one.
    if (!mesh.found) return -1;
    for (const MeshTriangle& t : mesh.faces)
        if (t.a >= mesh.vertexCount || t.b >= mesh.vertexCount || t.c >= mesh.vertexCount) return -1;

    MeshObject& obj = slotAt(scene.objects, scene.objectCount);
    obj = MeshObject{};
    obj.vertexCount = mesh.vertexCount;
    obj.faceCount = mesh.faceCount;
    obj.vertices.resize(obj.vertexCount);
    obj.vertexNormals.resize(obj.vertexCount);
    obj.faces.resize(obj.faceCount);
    obj.position.x = x;
    obj.position.y = y;
    obj.position.z = z;

    for (uint32_t i = 0; i < obj.vertexCount; ++i) obj.vertices[i] = scaled(mesh.vertices[i], scale);
    for (uint32_t i = 0; i < obj.faceCount; ++i) {
        Face& f = obj.faces[i];
        f.a = mesh.faces[i].a;
        f.b = mesh.faces[i].b;
        f.c = mesh.faces[i].c;
        f.kind = kind;
        f.texture = textureSlot;
        f.normal = faceNormal(obj.vertices, f);
    }
    computeVertexNormals(obj);
    matIdentity(obj.matrix);
    matIdentity(obj.workMatrix);
    centreAxis(obj, &Vec3::x);
    centreAxis(obj, &Vec3::y);
    centreAxis(obj, &Vec3::z);

    scene.vertexTotal += obj.vertexCount;
    scene.faceTotal += obj.faceCount;
    return scene.objectCount++;
}

void sceneAllocFrame(Scene& scene) {
    scene.frameVertices.assign(scene.vertexTotal, Vec3{});
    scene.frameVertexNormals.assign(scene.vertexTotal, Vec3{});
    scene.frameFaces.assign(scene.faceTotal, Face{});
    scene.frameFaceNormals.assign(scene.faceTotal, Vec3{});
    scene.depthKeys.assign(scene.faceTotal, 0);
    scene.drawOrder.assign(scene.faceTotal, 0);
    scene.vertexTotal = 0;
    scene.faceTotal = 0;
}

void transformObject(Scene& scene, int k, const Matrix4& camera) {
    if (k < 0 || size_t(k) >= scene.objects.size()) return;
    MeshObject& obj = scene.objects[size_t(k)];
    const uint32_t v0 = scene.vertexTotal;
    const uint32_t f0 = scene.faceTotal;
    // One copy of each mesh fits; a second in the same frame widens the arrays.
    ensureFrameRoom(scene, obj.vertexCount, obj.faceCount);

    matIdentity(obj.workMatrix);
    matMultiply(obj.workMatrix, obj.matrix);
    // Normals go through the whole object matrix, translation row included. Face normals
    // shade flat faces and vertex normals map environment faces, and nothing else reads
    // them: an object without such faces leaves them be.
    if (hasFaceOfKind(obj, faceFlat))
        for (uint32_t f = 0; f < obj.faceCount; ++f)
            transformPoint(obj.faces[f].normal, obj.workMatrix, scene.frameFaceNormals[f0 + f]);
    if (hasFaceOfKind(obj, faceEnvironment))
        for (uint32_t v = 0; v < obj.vertexCount; ++v)
            transformPoint(obj.vertexNormals[v], obj.workMatrix, scene.frameVertexNormals[v0 + v]);

    obj.workMatrix.m[12] += obj.position.x;
    obj.workMatrix.m[13] += obj.position.y;
    obj.workMatrix.m[14] += obj.position.z;
    matMultiply(obj.workMatrix, camera);

    for (uint32_t v = 0; v < obj.vertexCount; ++v) {
        Vec3& out = scene.frameVertices[v0 + v];
        transformPoint(obj.vertices[v], obj.workMatrix, out);
        out.u = obj.vertices[v].u * texelsPerMappingUnit;
        out.v = obj.vertices[v].v * texelsPerMappingUnit;
    }
    for (uint32_t f = 0; f < obj.faceCount; ++f) {
        const Face& in = obj.faces[f];
        Face& out = scene.frameFaces[f0 + f];
        out.a = in.a + v0;
        out.b = in.b + v0;
        out.c = in.c + v0;
        out.kind = in.kind;
        out.texture = in.texture;
    }
    scene.vertexTotal += obj.vertexCount;
    scene.faceTotal += obj.faceCount;
}

namespace {

void setDownwardLight(Scene& scene) {
    scene.lightDirection = Vec3{};
    scene.lightDirection.z = -1.0f;
    vecNormalise(scene.lightDirection);
}

constexpr float roomDepth = 200000.0f;
constexpr float cityDepth = 130000.0f;

}  // namespace

void buildRoomScene() {
    Scene& s = roomScene;
    setDownwardLight(s);
    sceneInit(s, 2, 1, 0);
    roomTexture = sceneLoadTexture(s, "page02.pcx", 512, 512);
    roomObject0 = sceneLoadMesh(s, "croom.3ds", 0, 1.0f, 0, 0, roomDepth, faceTextured, roomTexture);
    roomObject1 = sceneLoadMesh(s, "croom.3ds", 1, 1.0f, 0, 0, roomDepth, faceTextured, roomTexture);
    sceneAllocFrame(s);
}

void buildCityScene() {
    Scene& s = cityScene;
    setDownwardLight(s);
    sceneInit(s, 2, 2, 0);
    cityTexture0 = sceneLoadTexture(s, "page04.pcx", 256, 256);
    cityTexture1 = sceneLoadTexture(s, "page05.pcx", 128, 128);
    cityObject0 = sceneLoadMesh(s, "kaupunki.3ds", 0, 1.0f, 0, 0, cityDepth, faceTextured, cityTexture0);
    cityObject1 = sceneLoadMesh(s, "kaupunki.3ds", 1, 1.0f, 0, 0, cityDepth, faceTextured, cityTexture1);
    sceneAllocFrame(s);
}
