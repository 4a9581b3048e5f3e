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
    // Sixteen bytes at a time: colour 0 is transparent, every other byte replaces the one
    // under it. Where the layer's byte is 0, or-ing in the byte under it gives that byte.
    typedef uint8_t Block __attribute__((vector_size(16)));
    static_assert(frameBytes % sizeof(Block) == 0);
    for (int i = 0; i < frameBytes; i += int(sizeof(Block))) {
        Block ink, under;
        std::memcpy(&ink, layer + i, sizeof ink);
        std::memcpy(&under, target + i, sizeof under);
        const Block clear = reinterpret_cast<Block>(ink == Block{});
        const Block merged = ink | (under & clear);
        std::memcpy(target + i, &merged, sizeof merged);
    }
}

void clearFrame(uint8_t* frame) { std::memset(frame, 0, frameBytes); }
