// Fuzz target of the scene engine's 3DS mesh reader, over the file's bytes, and of a mesh
// that passes the scene's checks built into a scene and transformed into its frame arrays
// twice. The toolkit's point loader has a target of its own (points_fuzz), and drawing
// is scene_fuzz's, whose inputs are kept small: a frame costs far more than a file.
//
// Input: an options byte (bits 0-1: mesh ordinal - 1; bits 2-3: face kind; bit 4: centre
// the mesh), then the file.
#include <algorithm>
#include <vector>

#include "engine/engine.h"
#include "fuzz_support.h"

namespace {

constexpr uint32_t maxListCount = 0xFFFF;
constexpr float sceneDepth = 200000.0f;
constexpr int32_t faceKinds[4] = {faceFlat, faceTextured, faceEnvironment, 0};
// The longest input the fuzz script gives this target, and the longest lists such an
// input can hold: 12 bytes a vertex, 8 a face.
constexpr size_t longestInput = 4096;
constexpr uint32_t builtVertexLimit = longestInput / 12;
constexpr uint32_t builtFaceLimit = longestInput / 8;

struct Options {
    int ordinal = 0;
    int32_t kind = faceFlat;
    bool centre = false;
};

void checkMeshData(const MeshData& mesh, int ordinal) {
    fuzz::require(mesh.vertices.size() == mesh.vertexCount && mesh.faces.size() == mesh.faceCount,
                  "the mesh's lists hold their counts");
    // A list's count is taken as stated, even past its chunk and the file: the stated
    // count is a 16-bit word, so that is as far as a buffer can grow.
    fuzz::require(mesh.vertexCount <= maxListCount && mesh.faceCount <= maxListCount,
                  "no list holds more records than a 16-bit count states");
    if (ordinal < 0)
        fuzz::require(!mesh.found && mesh.vertexCount == 0 && mesh.faceCount == 0, "no mesh has a negative ordinal");
    if (!mesh.found) fuzz::require(mesh.faceCount == 0, "a mesh not found has no faces");
}

bool indicesInside(const MeshData& mesh) {
    return std::all_of(mesh.faces.begin(), mesh.faces.end(), [&](const MeshTriangle& t) {
        return t.a < mesh.vertexCount && t.b < mesh.vertexCount && t.c < mesh.vertexCount;
    });
}

// Meshes whose stated counts run past anything the file can hold (their last records are
// zeros, as the reader fills them) are not built: the build treats them like any other
// mesh, and their megabytes would cost most of the target's time.
void checkSceneBuild(const MeshData& mesh, const Options& o) {
    if (mesh.vertexCount > builtVertexLimit || mesh.faceCount > builtFaceLimit) return;
    Scene scene;
    sceneInit(scene, 1, 1, 0);
    const float at = o.centre ? -1.0f : 0.0f;
    const int k = sceneAddMesh(scene, mesh, 1.0f, at, at, o.centre ? -1.0f : sceneDepth, o.kind, 0);
    const bool usable = mesh.found && indicesInside(mesh);
    if (!usable) {
        fuzz::require(k == -1 && scene.objectCount == 0 && scene.vertexTotal == 0 && scene.faceTotal == 0,
                      "a mesh not found or with indices past its vertices adds nothing");
        return;
    }
    fuzz::require(k == 0, "the first mesh takes object 0");
    const MeshObject& obj = scene.objects[0];
    fuzz::require(obj.vertexCount == mesh.vertexCount && obj.faceCount == mesh.faceCount,
                  "the scene keeps the file's counts");
    fuzz::require(obj.vertices.size() == obj.vertexCount && obj.vertexNormals.size() == obj.vertexCount &&
                      obj.faces.size() == obj.faceCount,
                  "the object's arrays hold their counts");

    sceneAllocFrame(scene);
    Matrix4 camera;
    matIdentity(camera);
    // Twice in one frame: the second copy widens the frame arrays.
    transformObject(scene, 0, camera);
    transformObject(scene, 0, camera);
    fuzz::require(scene.vertexTotal == 2 * obj.vertexCount && scene.faceTotal == 2 * obj.faceCount,
                  "each copy adds the object's counts to the frame");
    fuzz::require(scene.frameVertices.size() >= scene.vertexTotal && scene.frameFaces.size() >= scene.faceTotal,
                  "the frame arrays hold every copy");
    fuzz::require(std::all_of(scene.frameFaces.begin(), scene.frameFaces.begin() + long(scene.faceTotal),
                              [&](const Face& f) {
                                  return f.a < scene.vertexTotal && f.b < scene.vertexTotal && f.c < scene.vertexTotal;
                              }),
                  "every frame face names frame vertices");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const uint8_t bits = in.takeByte();
    Options o;
    o.ordinal = (bits & 3) - 1;
    o.kind = faceKinds[(bits >> 2) & 3];
    o.centre = (bits & 0x10) != 0;

    const MeshData mesh = readMeshBytes(in.rest(), o.ordinal);
    checkMeshData(mesh, o.ordinal);
    checkSceneBuild(mesh, o);
    return 0;
}
