// Fuzz target of a scene built and drawn from a mesh file from outside: the mesh reader's
// result built into a scene, transformed, projected, culled, sorted and drawn into a
// frame that is a heap block of exactly 320 x 200 bytes. Inputs are at most
// maxInputBytes long, so that a frame, whose cost grows with the faces drawn (each up to
// the whole screen), stays cheap; the mesh target reads files of any length.
//
// Input: an options byte (bits 0-1: mesh ordinal; bits 2-3: face kind; bit 4: centre the
// mesh; bit 5: one point light; bit 6: two copies of the mesh in the frame), the
// object's turn about y (a byte, in 256ths of a turn), then the file.
#include <numbers>
#include <vector>

#include "engine/engine.h"
#include "fuzz_support.h"
#include "gfx/gfx.h"

namespace {

constexpr size_t maxInputBytes = 512;
// The longest lists such an input can hold: 12 bytes a vertex, 8 a face. A stated count
// past them only adds zero records, the reader's fill for a list cut short.
constexpr uint32_t vertexLimit = maxInputBytes / 12;
constexpr uint32_t faceLimit = maxInputBytes / 8;
constexpr int textureSide = 8;
constexpr float sceneDepth = 200000.0f;
constexpr int32_t faceKinds[4] = {faceFlat, faceTextured, faceEnvironment, 0};

struct Options {
    int ordinal = 0;
    int32_t kind = faceFlat;
    bool centre = false;
    bool light = false;
    bool twoCopies = false;
    double turn = 0;   // radians
};

Options takeOptions(fuzz::Input& in) {
    const uint8_t bits = in.takeByte();
    Options o;
    o.ordinal = bits & 3;
    o.kind = faceKinds[(bits >> 2) & 3];
    o.centre = (bits & 0x10) != 0;
    o.light = (bits & 0x20) != 0;
    o.twoCopies = (bits & 0x40) != 0;
    o.turn = in.takeByte() * (2 * std::numbers::pi / 256);
    return o;
}

void addTexture(Scene& scene) {
    Texture& tex = scene.textures[0];
    tex.width = textureSide;
    tex.height = textureSide;
    tex.pixels.resize(size_t(textureSide * textureSide));
    for (size_t i = 0; i < tex.pixels.size(); ++i) tex.pixels[i] = uint8_t(i * 7);
    scene.textureCount = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > maxInputBytes) return 0;
    fuzz::Input in{data, size};
    const Options o = takeOptions(in);
    const MeshData mesh = readMeshBytes(in.rest(), o.ordinal);
    if (mesh.vertexCount > vertexLimit || mesh.faceCount > faceLimit) return 0;

    Scene scene;
    sceneInit(scene, 1, 1, o.light ? 1 : 0);
    scene.lightDirection.z = -1.0f;
    if (o.light) sceneAddLight(scene, 100.0f, -50.0f, 0.0f);
    addTexture(scene);
    const float at = o.centre ? -1.0f : 0.0f;
    if (sceneAddMesh(scene, mesh, 1.0f, at, at, o.centre ? -1.0f : sceneDepth, o.kind, 0) != 0) return 0;
    scene.objects[0].matrix = turnAboutY(o.turn);

    sceneAllocFrame(scene);
    Matrix4 camera;
    matIdentity(camera);
    transformObject(scene, 0, camera);
    if (o.twoCopies) transformObject(scene, 0, camera);
    std::vector<uint8_t> frame(size_t(frameBytes), 0);
    renderScene(scene, frame.data());
    fuzz::require(scene.vertexTotal == 0 && scene.faceTotal == 0, "rendering empties the frame arrays");
    return 0;
}
