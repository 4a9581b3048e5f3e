// Fuzz target of the scene engine's PCX texture reader, which only reads a named data
// file: each input is written to a private data folder and read through
// sceneLoadTexture itself, when its header gives 8 bits per pixel in one plane (any other
// is refused with a fatal exit).
//
// Input: the texture's width and height (u16 each, taken modulo 513: 0 to 512, the
// show's largest), then the file. Checked besides the sanitizers: the texture holds
// exactly width x height pixels and a palette of 6-bit levels, and an even-width texture
// comes back unchanged through the PCX writer (its rows are padded to an even length,
// so odd widths do not round-trip through this reader, whose runs carry across rows).
#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "data/data.h"
#include "engine/engine.h"
#include "fuzz_support.h"
#include "writers/pcx.h"

namespace {

constexpr const char* textureName = "fuzz.pcx";
constexpr int sizeChoices = 513;
std::string fuzzFolder;

Texture loadOne(const std::vector<uint8_t>& file, int width, int height) {
    fuzz::writeDataFile(fuzzFolder, textureName, file);
    Scene scene;
    sceneInit(scene, 0, 1, 0);
    const int slot = sceneLoadTexture(scene, textureName, width, height);
    fuzz::require(slot == 0 && scene.textureCount == 1, "the first texture takes slot 0");
    return scene.textures[0];
}

bool samePalette(const Texture& a, const Texture& b) {
    return std::equal(std::begin(a.palette), std::end(a.palette), std::begin(b.palette));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzFolder = fuzz::makeDataFolder();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const int width = in.takeU16() % sizeChoices;
    const int height = in.takeU16() % sizeChoices;
    const std::vector<uint8_t> file = in.rest();
    // The loader refuses, with a fatal exit, a header that gives another pixel layout.
    if (checkPcxPixelLayout(file) != PcxStatus::ok) return 0;
    const Texture tex = loadOne(file, width, height);
    fuzz::require(tex.width == width && tex.height == height, "the texture keeps its stated size");
    fuzz::require(tex.pixels.size() == size_t(width) * size_t(height), "the texture holds width x height pixels");
    fuzz::require(std::all_of(std::begin(tex.palette), std::end(tex.palette), [](uint8_t v) { return v < 64; }),
                  "the texture palette holds 6-bit levels");

    if (width > 0 && height > 0 && width % 2 == 0) {
        const std::vector<uint8_t> again = writePcx(width, height, tex.pixels.data(), tex.palette);
        const Texture back = loadOne(again, width, height);
        fuzz::require(back.pixels == tex.pixels, "a written texture reads back the same pixels");
        fuzz::require(samePalette(back, tex), "a written texture reads back the same palette");
    }
    return 0;
}
