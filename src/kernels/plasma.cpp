// src/kernels/plasma.cpp — the plasma of light of the glowing sequences: the glow map
// sampled through a wobble of the two sine tables and added onto an intensity image, and
// the feedback stream that carries it outward and colours it against a picture.
#include <algorithm>
#include <bit>
#include <cstring>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int tableMask = sinTableEntries - 1;
constexpr float streamScale = 0.92f;

}  // namespace

#if defined(__wasm_simd128__)

// The texel of pixel (x, y) is glowMap[v × 256 + u] with v = wave(x) + vOffset + y and
// u = x + uOffset + rowWave(y), each wrapped to a byte: the index's two bytes are summed
// apart, sixteen pixels at a time in byte lanes, and the lookups gathered into one vector
// (lookUpSixteen). The capped add is one saturating add (i8x16.add_sat_u), the same as
// the wrapped sum forced to 255 where it wrapped.
void addPlasma(uint8_t* target, int phase, int wobble, int uOffset, int vOffset) {
    constexpr int blockBytes = 16;
    static_assert(screenWidth % blockBytes == 0);
    uint8_t columnWave[screenWidth], column[screenWidth];
    for (int x = 0; x < screenWidth; ++x) {
        columnWave[x] = uint8_t(sinTable[(phase + x) & tableMask]);
        column[x] = uint8_t(x);
    }
    uint8_t* row = target;
    for (int y = 0; y < screenHeight; ++y, row += screenWidth) {
        const int rowWave = cosTable[(sinTable[(phase + y) & tableMask] + wobble) & tableMask];
        const v128_t u = wasm_i8x16_splat(int8_t(uint8_t(unsigned(uOffset) + unsigned(rowWave))));
        const v128_t v = wasm_i8x16_splat(int8_t(uint8_t(unsigned(vOffset) + unsigned(y))));
        for (int x = 0; x < screenWidth; x += blockBytes) {
            const v128_t texels = lookUpSixteen(glowMap, wasm_i8x16_add(wasm_v128_load(column + x), u),
                                                wasm_i8x16_add(wasm_v128_load(columnWave + x), v));
            wasm_v128_store(row + x, wasm_u8x16_add_sat(wasm_v128_load(row + x), texels));
        }
    }
}

#else

namespace {

typedef uint8_t Eight __attribute__((vector_size(8)));   // eight pixels in vector lanes
constexpr int eightBytes = sizeof(Eight);
static_assert(screenWidth % eightBytes == 0);
static_assert(std::endian::native == std::endian::little);

}  // namespace

void addPlasma(uint8_t* target, int phase, int wobble, int uOffset, int vOffset) {
    // The texel of pixel (x, y) is glowMap[v × 256 + u], a 16-bit index whose column part
    // (wave << 8) + x is the same on every row, and whose row part adds the offsets. Where
    // u passes 255 on a row its carry must not reach v: the row is taken in runs between
    // those places, each with the carries so far taken back out.
    uint16_t columnPart[screenWidth];
    for (int x = 0; x < screenWidth; ++x)
        columnPart[x] = uint16_t((unsigned(sinTable[(phase + x) & tableMask]) << 8) + unsigned(x));
    uint16_t index[screenWidth];
    uint8_t* row = target;
    for (int y = 0; y < screenHeight; ++y, row += screenWidth) {
        const int rowWave = cosTable[(sinTable[(phase + y) & tableMask] + wobble) & tableMask];
        const unsigned firstU = (unsigned(uOffset) + unsigned(rowWave)) & 255;
        const unsigned rowPart = ((unsigned(vOffset) + unsigned(y)) << 8) + firstU;
        int x = 0;
        for (unsigned carries = 0; x < screenWidth; ++carries) {
            const int runEnd = std::min(screenWidth, int(256 * (carries + 1) - firstU));
            const uint16_t base = uint16_t(rowPart - (carries << 8));
            for (; x < runEnd; ++x) index[x] = uint16_t(columnPart[x] + base);
        }
        // Eight texels at a time put together in a word (first pixel lowest) and added onto
        // eight pixels in vector lanes: the texels never pass through memory.
        for (int i = 0; i < screenWidth; i += eightBytes) {
            uint64_t texels = 0;
            for (int c = 0; c < eightBytes; ++c) texels |= uint64_t(glowMap[index[i + c]]) << (8 * c);
            Eight pixels;
            std::memcpy(&pixels, row + i, sizeof pixels);
            const Eight sum = pixels + std::bit_cast<Eight>(texels);
            const Eight capped = sum | reinterpret_cast<Eight>(sum < pixels);   // 255 where the sum wrapped
            std::memcpy(row + i, &capped, sizeof capped);
        }
    }
}

#endif

void streamPlasma(int phase, int wobble, int uOffset, int vOffset, const uint8_t* picture,
                  const uint8_t* table) {
    addPlasma(backBuffer, phase, wobble, uOffset, vOffset);
    zoomFeedback(streamScale, 0.0f, backBuffer, secondBuffer, -1);
    blurDecay(secondBuffer);
    std::memcpy(backBuffer, secondBuffer, frameBytes);   // the faded image seeds the next frame
    remapThroughTable(backBuffer, picture, secondBuffer, table);
}
