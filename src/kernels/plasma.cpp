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
    // The row term of v depends only on the column: look it up once per frame.
    int columnWave[screenWidth];
    for (int x = 0; x < screenWidth; ++x) columnWave[x] = sinTable[(phase + x) & tableMask];
    uint8_t* pixel = target;
    for (int y = 0; y < screenHeight; ++y) {
        const int rowWave = cosTable[(sinTable[(phase + y) & tableMask] + wobble) & tableMask];
        const unsigned uRow = unsigned(uOffset) + unsigned(rowWave);
        const unsigned vRow = unsigned(vOffset) + unsigned(y);
        for (int x = 0; x < screenWidth; ++x, ++pixel) {
            const unsigned u = (uRow + unsigned(x)) & 255;
            const unsigned v = (vRow + unsigned(columnWave[x])) & 255;
            const int sum = *pixel + glowMap[v * 256 + u];
            *pixel = uint8_t(std::min(255, sum));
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
