// src/kernels/remap.cpp — the masked remaps: a frame recoloured through a 256x256 table
// where the mask (or the frame itself) is non-zero.
#include <bit>
#include <cstring>

#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "toolkit/toolkit.h"

namespace {

#if defined(__wasm_simd128__)

// On the page the frame is taken sixteen pixels at a time, in vectors: a block with no
// selector set is skipped (v128.any_true), one with all set is its sixteen lookups stored
// at once, and one across an edge of the selection is the lookups blended with the
// destination's bytes where the selector is 0 (v128.bitselect). The blend reads table
// entries for pixels it then drops, which changes nothing: every index is below 65,536,
// and no pixel not selected is written with other than its own byte. The word-by-word
// form below costs V8 a scalar load and shift per pixel.
constexpr int blockBytes = 16;
static_assert(frameBytes % blockBytes == 0);

// Where selector[p] != 0: destination[p] = table[mask[p] × 256 + source[p]].
void remapWhere(const uint8_t* selector, const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                const uint8_t* table) {
    for (int p = 0; p < frameBytes; p += blockBytes) {
        const v128_t selectors = wasm_v128_load(selector + p);
        if (!wasm_v128_any_true(selectors)) continue;
        // Every lookup is made before the store, so the destination may be the source.
        const v128_t remapped = lookUpSixteen(table, wasm_v128_load(source + p), wasm_v128_load(mask + p));
        if (wasm_i8x16_all_true(selectors)) {
            wasm_v128_store(destination + p, remapped);
            continue;
        }
        const v128_t kept = wasm_i8x16_eq(selectors, wasm_i8x16_splat(0));
        wasm_v128_store(destination + p, wasm_v128_bitselect(wasm_v128_load(destination + p), remapped, kept));
    }
}

#else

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

#endif

}  // namespace

void remapMasked(const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                 const uint8_t* table) {
    remapWhere(mask, source, mask, destination, table);
}

void remapWhereSource(const uint8_t* source, const uint8_t* mask, uint8_t* destination,
                      const uint8_t* table) {
    remapWhere(source, source, mask, destination, table);
}
