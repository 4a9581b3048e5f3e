// src/kernels/remap.cpp — the masked remaps: a frame recoloured through a 256x256 table
// where the mask (or the frame itself) is non-zero.
#include "gfx/gfx.h"
#include "kernels/kernels.h"

void remapMasked(const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                 const uint8_t* table) {
    for (int p = 0; p < frameBytes; ++p) {
        const unsigned m = mask[p];
        if (m != 0) {
            destination[p] = table[m * 256 + source[p]];
        }
    }
}

void remapWhereSource(const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                      const uint8_t* table) {
    for (int p = 0; p < frameBytes; ++p) {
        const unsigned s = source[p];
        if (s != 0) {
            destination[p] = table[mask[p] * 256 + s];
        }
    }
}
