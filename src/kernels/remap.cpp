// src/kernels/remap.cpp — the masked remaps: a frame recoloured through a 256x256 table
// where the mask (or the frame itself) is non-zero.
#include <bit>
#include <cstring>

#include "gfx/gfx.h"
#include "kernels/kernels.h"

namespace {

// The frame is taken eight pixels at a time, its selectors read as one 64-bit word. Most
// words are all zero (nothing to do) or all non-zero (every pixel remapped, with no test
// per pixel and one store); only the words across an edge of the selection go pixel by
// pixel.
constexpr int wordBytes = 8;
static_assert(frameBytes % wordBytes == 0);
// The remapped word is put together first pixel lowest.
static_assert(std::endian::native == std::endian::little);

constexpr uint64_t lowBits = 0x0101010101010101;
constexpr uint64_t highBits = 0x8080808080808080;

uint64_t loadWord(const uint8_t* p) {
    uint64_t w;
    std::memcpy(&w, p, sizeof w);
    return w;
}

// Whether any byte of w is zero, all eight at once. With no zero byte, subtracting 1 from
// every byte borrows nothing from the next, and (b − 1) & ~b never has its top bit set
// for b ≥ 1; the lowest zero byte, if any, becomes 0xFF and keeps its top bit.
bool hasZeroByte(uint64_t w) { return ((w - lowBits) & ~w & highBits) != 0; }

// Where selector[p] != 0: destination[p] = table[mask[p] × 256 + source[p]].
void remapWhere(const uint8_t* selector, const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                const uint8_t* table) {
    for (int p = 0; p < frameBytes; p += wordBytes) {
        const uint64_t selectors = loadWord(selector + p);
        if (selectors == 0) continue;
        if (!hasZeroByte(selectors)) {
            // Every lookup is made before the store, so the destination may be the source.
            uint64_t remapped = 0;
            for (int i = 0; i < wordBytes; ++i)
                remapped |= uint64_t(table[mask[p + i] * 256 + source[p + i]]) << (8 * i);
            std::memcpy(destination + p, &remapped, sizeof remapped);
            continue;
        }
        for (int i = p; i < p + wordBytes; ++i)
            if (selector[i] != 0) destination[i] = table[mask[i] * 256 + source[i]];
    }
}

}  // namespace

void remapMasked(const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                 const uint8_t* table) {
    remapWhere(mask, source, mask, destination, table);
}

void remapWhereSource(const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                      const uint8_t* table) {
    remapWhere(source, source, mask, destination, table);
}
