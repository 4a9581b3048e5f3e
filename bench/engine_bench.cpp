// The scene engine per frame: a textured torus of 2,048 faces, turned, transformed and
// rendered into a 320x200 frame, as the 3D sequences do every pass.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/engine.h"
#include "writers/mesh3ds.h"
#include "writers/pcx.h"

namespace {

constexpr int ringSteps = 32;     // around the tube's centre line
constexpr int tubeSteps = 32;     // around the tube
constexpr float ringRadius = 140;
constexpr float tubeRadius = 55;
constexpr float depth = 131072;   // about half a pixel per unit
constexpr int textureSize = 256;

// Vertices are stored ring step by ring step, so vertex (i, j) sits at i * 32 + j, the order the
// face indices rely on. The 32 x 32 = 1,024 vertices make as many quads, each split into two
// faces.
Mesh3ds torus() {
    Mesh3ds m;
    m.name = "torus";
    const double twoPi = 6.283185307179586;
    for (int i = 0; i < ringSteps; ++i)
        for (int j = 0; j < tubeSteps; ++j) {
            const double a = twoPi * i / ringSteps, b = twoPi * j / tubeSteps;
            // The distance from the y axis runs from 140 - 55 = 85 to 140 + 55 = 195. At i = 0, j
            // = 8 the cosine of b is 0, which puts the vertex at about (140, 55, 0).
            const double r = ringRadius + tubeRadius * std::cos(b);
            m.vertices.push_back({float(r * std::cos(a)), float(tubeRadius * std::sin(b)), float(r * std::sin(a))});
            m.mappings.push_back({float(i) / ringSteps * 1.9f, float(j) / tubeSteps * 1.9f});
        }
    // Both indices wrap, which closes the surface without doubled vertices: at(32, 5) is 5 and
    // at(31, 32) is 992. The highest index, 1023, fits the 16 bits.
    auto at = [](int i, int j) { return uint16_t((i % ringSteps) * tubeSteps + j % tubeSteps); };
    for (int i = 0; i < ringSteps; ++i)
        for (int j = 0; j < tubeSteps; ++j) {
            // Both halves share the diagonal from (i, j) to (i + 1, j + 1) and list their corners
            // in the same turning direction, so the whole surface faces one way.
            m.faces.push_back({at(i, j), at(i + 1, j), at(i + 1, j + 1), 0});
            m.faces.push_back({at(i, j), at(i + 1, j + 1), at(i, j + 1), 0});
        }
    return m;
}

void writeBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The mesh and texture go through the real loaders, from a folder of their own.
Scene& benchScene() {
    static Scene scene;
    // The library may call a benchmark several times while it looks for an iteration count. The
    // flag keeps the files and loads to one round, and the object's matrix carries on from the
    // previous call.
    static bool built = false;
    if (built) return scene;
    const std::string folder = (std::filesystem::temp_directory_path() / "mode13-engine-bench").string();
    std::filesystem::create_directories(folder);
    setenv("MODE13_DATA", folder.c_str(), 1);
    writeBytes(folder + "/torus.3ds", write3ds({torus()}));
    std::vector<uint8_t> texels(textureSize * textureSize), palette(colourTableBytes, 0);
    // Setting the low bit keeps every texel above 0, as where u equals v. The frame's pixel count
    // takes 0 as background and would miss such texels.
    for (int v = 0; v < textureSize; ++v)
        for (int u = 0; u < textureSize; ++u) texels[size_t(v * textureSize + u)] = uint8_t((u ^ v) | 1);
    writeBytes(folder + "/torus.pcx", writePcx(textureSize, textureSize, texels.data(), palette.data()));

    sceneInit(scene, 1, 1, 0);
    scene.lightDirection = Vec3{0, 0, -1};
    // The texture is loaded before the mesh because the mesh load takes its slot.
    const int slot = sceneLoadTexture(scene, "torus.pcx", textureSize, textureSize);
    sceneLoadMesh(scene, "torus.3ds", 0, 1.0f, 0, 0, depth, faceTextured, slot);
    sceneAllocFrame(scene);
    // The arguments are three sines, then three cosines. This tilts the torus by 0.6 radians about
    // x and leaves the other axes at sine 0, cosine 1.
    matRotateXYZ(scene.objects[0].matrix, std::sin(0.6f), 0, 0, std::cos(0.6f), 1, 1);
    built = true;
    return scene;
}

void BM_TexturedSceneFrame(benchmark::State& state) {
    Scene& scene = benchScene();
    Matrix4 turn;
    matIdentity(turn);
    // A turn of 0.05 radians about y comes full circle in about 126 frames, so the time averages
    // over many poses.
    matRotateXYZ(turn, 0, std::sin(0.05f), 0, 1, std::cos(0.05f), 1);
    Matrix4 camera;
    matLookAt(camera, 0, 0, 0, 0, 0, 100000, 0);
    std::vector<uint8_t> frame(screenBytes, 0);
    for (auto _ : state) {
        matMultiply(scene.objects[0].matrix, turn);
        transformObject(scene, 0, camera);
        renderScene(scene, frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
    state.counters["faces"] = double(scene.objects[0].faceCount);
    // Counted once after the loop, from the bytes of the frame that are not 0.
    state.counters["pixels"] = double(screenBytes - std::count(frame.begin(), frame.end(), uint8_t(0)));
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_TexturedSceneFrame)->Unit(benchmark::kMicrosecond);

// One large textured triangle, about half the frame.
void BM_TexturedTriangle(benchmark::State& state) {
    std::vector<uint8_t> texels(textureSize * textureSize, 7), frame(screenBytes, 0);
    for (auto _ : state) {
        // Each corner is x, y, u, v. The triangle covers the lower left, about 319 x 199 / 2 =
        // 31,700 pixels, and steps about 0.8 texel per pixel.
        fillTexturedTriangle(0, 0, 0, 0, 0, 199, 0, 255, 319, 199, 255, 255, texels.data(), frame.data(), textureSize,
                             textureSize);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_TexturedTriangle)->Unit(benchmark::kMicrosecond);

}  // namespace
