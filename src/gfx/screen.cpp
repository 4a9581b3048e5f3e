// The two shared frame buffers and the copy of a finished frame to the screen.
#include <cstring>

#include "gfx/gfx.h"

uint8_t* backBuffer = nullptr;     // allocated by the start-up catalogue
uint8_t* secondBuffer = nullptr;

void presentFrame(const uint8_t* frame) {
    waitRetrace();
    std::memcpy(displayMemory, frame, frameBytes);
}

void mergeLayer(const uint8_t* layer, uint8_t* target) {
    // Eight bytes at a time: colour 0 is transparent, every other byte replaces the one
    // under it. The same result as a byte-by-byte copy of the inked bytes, a few times
    // faster.
    constexpr uint64_t lowBits = 0x7F7F7F7F7F7F7F7Full;
    constexpr uint64_t topBits = 0x8080808080808080ull;
    constexpr int word = sizeof(uint64_t);
    static_assert(frameBytes % word == 0);
    for (int i = 0; i < frameBytes; i += word) {
        uint64_t ink = 0, under = 0;
        std::memcpy(&ink, layer + i, word);
        std::memcpy(&under, target + i, word);
        // The top bit of each byte is set where the layer's byte is not 0 (no carry
        // leaves a byte: 0x7F + 0x7F < 0x100); spread to the whole byte.
        const uint64_t inked = (((ink & lowBits) + lowBits) | ink) & topBits;
        const uint64_t keep = (inked >> 7) * 0xFF;
        const uint64_t merged = (ink & keep) | (under & ~keep);
        std::memcpy(target + i, &merged, word);
    }
}

void clearFrame(uint8_t* frame) { std::memset(frame, 0, frameBytes); }
