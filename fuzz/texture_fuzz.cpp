// Fuzz target of the scene engine's PCX texture reader, over the file's bytes
// (sceneLoadTextureBytes, which sceneLoadTexture hands a data file's bytes to).
//
// Input: the texture's width (u16 modulo 513: 0 to 512, the show's widest), its height
// (u16, 0 to 512 as well, but taken modulo one more than the tallest that keeps the
// texture within maxPixels), then the file. Every row length and every row count of the
// show's textures is tried, only not both at their largest: the reader's paths do not
// depend on the size, and a quarter-million-pixel texture per input costs the fuzzer
// most of its speed. Checked besides the sanitizers: a file of another pixel layout is
// refused and takes no slot, the texture holds exactly width x height pixels and a
// palette of 6-bit levels, and an even-width texture comes back unchanged through the
// PCX writer (its rows are padded to an even length, so odd widths do not round-trip
// through this reader, whose runs carry across rows).
#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

#include "data/data.h"
#include "engine/engine.h"
#include "fuzz_support.h"
#include "writers/pcx.h"

namespace {

constexpr int largestSide = 512;
constexpr int maxPixels = 4096;

int tallestFor(int width) { return std::min(largestSide, maxPixels / std::max(width, 1)); }

// Reads `file` into a fresh scene; false when the reader refuses it.
bool loadOne(const std::vector<uint8_t>& file, int width, int height, Texture& tex) {
    Scene scene;
    sceneInit(scene, 0, 1, 0);
    const int slot = sceneLoadTextureBytes(scene, file, width, height);
    if (slot < 0) {
        fuzz::require(slot == -1 && scene.textureCount == 0, "a refused texture takes no slot");
        return false;
    }
    fuzz::require(slot == 0 && scene.textureCount == 1, "the first texture takes slot 0");
    tex = std::move(scene.textures[0]);
    return true;
}

bool samePalette(const Texture& a, const Texture& b) {
    return std::equal(std::begin(a.palette), std::end(a.palette), std::begin(b.palette));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const int width = in.takeU16() % (largestSide + 1);
    const int height = in.takeU16() % (tallestFor(width) + 1);
    const std::vector<uint8_t> file = in.rest();

    Texture tex;
    const bool read = loadOne(file, width, height, tex);
    fuzz::require(read == (checkPcxPixelLayout(file) == PcxStatus::ok),
                  "only a file of another pixel layout is refused");
    if (!read) return 0;
    fuzz::require(tex.width == width && tex.height == height, "the texture keeps its stated size");
    fuzz::require(tex.pixels.size() == size_t(width) * size_t(height), "the texture holds width x height pixels");
    fuzz::require(std::all_of(std::begin(tex.palette), std::end(tex.palette), [](uint8_t v) { return v < 64; }),
                  "the texture palette holds 6-bit levels");

    if (width > 0 && height > 0 && width % 2 == 0) {
        const std::vector<uint8_t> again = writePcx(width, height, tex.pixels.data(), tex.palette);
        Texture back;
        fuzz::require(loadOne(again, width, height, back), "a written texture is read");
        fuzz::require(back.pixels == tex.pixels, "a written texture reads back the same pixels");
        fuzz::require(samePalette(back, tex), "a written texture reads back the same palette");
    }
    return 0;
}
