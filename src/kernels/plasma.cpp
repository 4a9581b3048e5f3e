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

void streamPlasma(int phase, int wobble, int uOffset, int vOffset, const uint8_t* picture,
                  const uint8_t* table) {
    addPlasma(backBuffer, phase, wobble, uOffset, vOffset);
    zoomFeedback(streamScale, 0.0f, backBuffer, secondBuffer, -1);
    blurDecay(secondBuffer);
    std::memcpy(backBuffer, secondBuffer, frameBytes);   // the faded image seeds the next frame
    remapThroughTable(backBuffer, picture, secondBuffer, table);
}
