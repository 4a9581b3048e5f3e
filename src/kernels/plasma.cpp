// src/kernels/plasma.cpp — the plasma of light of the glowing sequences: the glow map
// sampled through a wobble of the two sine tables and added onto an intensity image, and
// the feedback stream that carries it outward and colours it against a picture.
#include <algorithm>
#include <cstring>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int tableMask = sinTableEntries - 1;
constexpr float streamScale = 0.92f;

}  // namespace

void addPlasma(uint8_t* target, int phase, int wobble, int uOffset, int vOffset) {
    // The texel of pixel (x, y) is glowMap[v × 256 + u], a 16-bit index whose column part
    // (wave << 8) + x is the same on every row, and whose row part adds the offsets. Where
    // u passes 255 on a row its carry must not reach v: the row is taken in runs between
    // those places, each with the carries so far taken back out.
    uint16_t columnPart[screenWidth];
    for (int x = 0; x < screenWidth; ++x)
        columnPart[x] = uint16_t((unsigned(sinTable[(phase + x) & tableMask]) << 8) + unsigned(x));
    uint8_t texels[screenWidth];
    uint8_t* row = target;
    for (int y = 0; y < screenHeight; ++y, row += screenWidth) {
        const int rowWave = cosTable[(sinTable[(phase + y) & tableMask] + wobble) & tableMask];
        const unsigned firstU = (unsigned(uOffset) + unsigned(rowWave)) & 255;
        const unsigned rowPart = ((unsigned(vOffset) + unsigned(y)) << 8) + firstU;
        int x = 0;
        for (unsigned carries = 0; x < screenWidth; ++carries) {
            const int runEnd = std::min(screenWidth, int(256 * (carries + 1) - firstU));
            const unsigned base = rowPart - (carries << 8);
            for (; x < runEnd; ++x) texels[x] = glowMap[uint16_t(columnPart[x] + base)];
        }
        for (int i = 0; i < screenWidth; ++i) {
            const uint8_t sum = uint8_t(row[i] + texels[i]);
            row[i] = sum < row[i] ? uint8_t(255) : sum;   // capped at 255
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
