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
    for (int i = 0; i < frameBytes; ++i)
        if (layer[i] != 0) target[i] = layer[i];   // colour 0 is transparent
}

void clearFrame(uint8_t* frame) { std::memset(frame, 0, frameBytes); }
