// Fuzz target of the 3DS readers: the scene engine's mesh reader over the bytes, the
// toolkit's point loader through a private data folder (it only reads a named file), and
// a mesh that passes the scene's checks built into a scene, transformed and drawn,
// since a mesh file from outside drives the renderer too.
//
// Input: an options byte (bits 0-1: mesh ordinal - 1; bits 2-3: face kind; bit 4: centre
// the mesh; bit 5: one point light), the point loader's vertex and face counts (u16 each,
// modulo 1024), first vertex and first face (a byte each, modulo 16), its index base (a
// signed byte), then the file. The point loader's arrays are heap blocks of exactly the
// size it is told, with marked entries before the first ones it may write.
#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "fuzz_support.h"
#include "toolkit/toolkit.h"

namespace {

constexpr const char* meshName = "fuzz.3ds";
constexpr uint32_t maxListCount = 0xFFFF;
constexpr int countChoices = 1024;
constexpr int firstChoices = 16;
constexpr int32_t marker = 0x5A5A5A5A;
constexpr int textureSide = 8;
constexpr float sceneDepth = 200000.0f;
constexpr int32_t faceKinds[4] = {faceFlat, faceTextured, faceEnvironment, 0};
std::string fuzzFolder;

struct Options {
    int ordinal = 0;
    int32_t kind = faceFlat;
    bool centre = false;
    bool light = false;
};

void checkMeshData(const MeshData& mesh) {
    fuzz::require(mesh.vertices.size() == mesh.vertexCount && mesh.faces.size() == mesh.faceCount,
                  "the mesh's lists hold their counts");
    // A list's count is taken as stated, even past its chunk and the file: the stated
    // count is a 16-bit word, so that is as far as a buffer can grow.
    fuzz::require(mesh.vertexCount <= maxListCount && mesh.faceCount <= maxListCount,
                  "no list holds more records than a 16-bit count states");
}

void checkPointLoader(fuzz::Input& in) {
    const int vertexCount = in.takeU16() % countChoices;
    const int faceCount = in.takeU16() % countChoices;
    const int firstVertex = in.takeByte() % firstChoices;
    const int firstFace = in.takeByte() % firstChoices;
    const int indexBase = int(int8_t(in.takeByte()));
    fuzz::writeDataFile(fuzzFolder, meshName, in.rest());

    const PointRecord markedPoint{marker, marker, marker, marker, marker};
    const FaceIndices markedFace{marker, marker, marker};
    std::vector<PointRecord> points(size_t(firstVertex + vertexCount), markedPoint);
    std::vector<FaceIndices> faces(size_t(firstFace + faceCount), markedFace);
    loadMeshPoints(meshName, firstVertex, vertexCount, points.data(), indexBase, firstFace, faceCount,
                   faces.data());
    for (int i = 0; i < firstVertex; ++i)
        fuzz::require(points[size_t(i)].x == marker && points[size_t(i)].u == marker,
                      "the point loader writes nothing before the first vertex");
    for (int i = 0; i < firstFace; ++i)
        fuzz::require(faces[size_t(i)].a == marker, "the point loader writes nothing before the first face");
    for (int i = firstVertex; i < firstVertex + vertexCount; ++i)
        fuzz::require(points[size_t(i)].u == 0 && points[size_t(i)].v == 0, "loaded points carry u = v = 0");
}

bool indicesInside(const MeshData& mesh) {
    return std::all_of(mesh.faces.begin(), mesh.faces.end(), [&](const MeshTriangle& t) {
        return t.a < mesh.vertexCount && t.b < mesh.vertexCount && t.c < mesh.vertexCount;
    });
}

// The file written by checkPointLoader is the one the scene reads.
void buildAndDraw(const MeshData& mesh, const Options& o) {
    Scene scene;
    sceneInit(scene, 1, 1, o.light ? 1 : 0);
    scene.lightDirection.z = -1.0f;
    if (o.light) sceneAddLight(scene, 100.0f, -50.0f, 0.0f);
    Texture& tex = scene.textures[0];
    tex.width = textureSide;
    tex.height = textureSide;
    tex.pixels.resize(size_t(textureSide * textureSide));
    for (size_t i = 0; i < tex.pixels.size(); ++i) tex.pixels[i] = uint8_t(i * 7);
    scene.textureCount = 1;

    const float at = o.centre ? -1.0f : 0.0f;
    const int k = sceneLoadMesh(scene, meshName, o.ordinal, 1.0f, at, at, o.centre ? -1.0f : sceneDepth,
                                o.kind, 0);
    fuzz::require(k == 0, "the first mesh takes object 0");
    const MeshObject& obj = scene.objects[0];
    fuzz::require(obj.vertexCount == mesh.vertexCount && obj.faceCount == mesh.faceCount,
                  "the scene keeps the file's counts");
    fuzz::require(obj.vertices.size() == obj.vertexCount && obj.vertexNormals.size() == obj.vertexCount &&
                      obj.faces.size() == obj.faceCount,
                  "the object's arrays hold its counts");

    sceneAllocFrame(scene);
    Matrix4 camera;
    matIdentity(camera);
    std::vector<uint8_t> target(size_t(320 * 200), 0);
    // Twice in one frame: the second copy widens the frame arrays.
    transformObject(scene, 0, camera);
    transformObject(scene, 0, camera);
    renderScene(scene, target.data());
    fuzz::require(scene.vertexTotal == 0 && scene.faceTotal == 0, "rendering empties the frame arrays");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzFolder = fuzz::makeDataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const uint8_t bits = in.takeByte();
    Options o;
    o.ordinal = (bits & 3) - 1;
    o.kind = faceKinds[(bits >> 2) & 3];
    o.centre = (bits & 0x10) != 0;
    o.light = (bits & 0x20) != 0;

    fuzz::Input forPoints = in;
    for (int i = 0; i < 7; ++i) in.takeByte();   // the point loader's options
    const std::vector<uint8_t> file = in.rest();

    const MeshData mesh = readMeshBytes(file, o.ordinal);
    checkMeshData(mesh);
    if (o.ordinal < 0)
        fuzz::require(!mesh.found && mesh.vertexCount == 0 && mesh.faceCount == 0, "no mesh has a negative ordinal");
    if (!mesh.found) fuzz::require(mesh.faceCount == 0, "a mesh not found has no faces");

    checkPointLoader(forPoints);
    // The scene refuses, with a fatal exit, a file without the mesh or with indices past it.
    if (mesh.found && indicesInside(mesh)) buildAndDraw(mesh, o);
    return 0;
}
