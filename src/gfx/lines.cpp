// src/gfx/lines.cpp — the single-colour line and the three sprite blits, each clipped per
// pixel against the 320x200 target. The clipping is done by narrowing the walked ranges
// to the screen before the loops; the pixels and the sprite bytes they take are those of
// a walk over every pixel with a test at each.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <type_traits>
#include <utility>

#include "gfx/gfx.h"

namespace {

constexpr uint8_t scaledCeiling = 63;

// The half-open range [first, end) of offsets k = 0 .. count - 1 with 0 <= origin + k < limit.
struct Span {
    int64_t first = 0;
    int64_t end = 0;
};

Span visibleSpan(int64_t origin, int64_t count, int64_t limit) {
    Span s;
    s.first = std::max<int64_t>(0, -origin);
    s.end = std::min<int64_t>(count, limit - origin);
    if (s.end < s.first) {
        s.end = s.first;
    }
    return s;
}

// 65536 × from / to toward zero, in floating point.
int32_t fixedRatio(int from, int to) { return truncToInt32(65536.0 * from / to); }

}  // namespace

void drawLine(int x1, int y1, int x2, int y2, uint8_t colour, uint8_t* target) {
    const int64_t dx = std::llabs(int64_t{x2} - x1);
    const int64_t dy = std::llabs(int64_t{y2} - y1);
    const bool xMajor = dx >= dy;
    // Major coordinate a, minor b, ordered so that a increases.
    int64_t a0 = xMajor ? x1 : y1, a1 = xMajor ? x2 : y2;
    int64_t b0 = xMajor ? y1 : x1, b1 = xMajor ? y2 : x2;
    if (a0 > a1) {
        std::swap(a0, a1);
        std::swap(b0, b1);
    }
    const int64_t step = b1 >= b0 ? 1 : -1;
    const uint64_t major = static_cast<uint64_t>(a1 - a0);
    const uint64_t minor = static_cast<uint64_t>(xMajor ? dy : dx);
    const int64_t majorLimit = xMajor ? screenWidth : screenHeight;
    const int64_t minorLimit = xMajor ? screenHeight : screenWidth;

    auto plot = [&](int64_t a, int64_t b) {
        if (b >= 0 && b < minorLimit) {
            const int64_t x = xMajor ? a : b, y = xMajor ? b : a;
            target[y * screenWidth + x] = colour;
        }
    };

    if (major == 0) {
        // The step test fires at once when the major delta is 0: the one pixel sits one
        // minor step past the start.
        if (a0 >= 0 && a0 < majorLimit) {
            plot(a0, b0 + step);
        }
        return;
    }

    // Pixel k sits at minor b0 + step × floor(k × minor / major): the minor coordinate
    // moves late. Start the error walk at the first on-screen k.
    const Span span = visibleSpan(a0, static_cast<int64_t>(major) + 1, majorLimit);
    if (span.first >= span.end) {
        return;
    }
    const uint64_t start = static_cast<uint64_t>(span.first) * minor;   // < 2^64
    uint64_t moved = start / major;
    uint64_t error = start % major;
    for (int64_t k = span.first; k < span.end; ++k) {
        plot(a0 + k, b0 + step * static_cast<int64_t>(moved));
        error += minor;
        if (error >= major) {
            error -= major;
            ++moved;
        }
    }
}

namespace {

// A row of sprite bytes is blended in blocks of sixteen bytes (eight or four for a shorter
// row) in the compiler's vector types, only a row of under four bytes one by one. The
// vector types keep the blend one SIMD step at every optimisation level (a sixteen-step
// byte loop is unrolled into byte code at -O3 before it can be vectorised). A row that is
// not a whole number of blocks ends with a block that overlaps the one before it: it is
// loaded and blended before any block of the row is stored, so it blends the target's
// bytes as they were and writes the overlap with the very values already there.
typedef uint8_t Block16 __attribute__((vector_size(16)));
typedef uint8_t Block8 __attribute__((vector_size(8)));
typedef uint8_t Block4 __attribute__((vector_size(4)));

template <class V>
inline V loadBytes(const uint8_t* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
inline void storeBytes(uint8_t* p, V v) {
    std::memcpy(p, &v, sizeof v);
}

template <class V>
inline V splat(uint8_t b) {
    if constexpr (std::is_same_v<V, uint8_t>) {
        return b;
    } else {
        return V{} + b;
    }
}

// All ones in each lane where v is 0.
template <class V>
inline V lanesClear(V v) {
    if constexpr (std::is_same_v<V, uint8_t>) {
        return v == 0 ? uint8_t{0xFF} : uint8_t{0};
    } else {
        return reinterpret_cast<V>(v == splat<V>(0));
    }
}

// The smaller of a and b (unsigned) in each lane.
template <class V>
inline V lanesMin(V a, V b) {
    if constexpr (std::is_same_v<V, uint8_t>) {
        return std::min(a, b);
    } else {
        return a < b ? a : b;
    }
}

// The blends, each written once for a byte and for a vector of bytes; a sprite byte of 0
// leaves the target byte alone.
struct TransparentBlend {
    template <class V>
    V operator()(V s, V t) const {
        return V(s | (t & lanesClear(s)));
    }
};

// min(t + s, ceiling) for a ceiling of a byte where s is not 0, t where it is. The sum
// saturated at 255 is min(t, 255 - s) + s, which cannot carry (SIMD's saturating add); where
// s is 0 that is t, and lifting the ceiling to 255 there leaves t as it is.
struct AdditiveBlend {
    uint8_t ceiling;
    template <class V>
    V operator()(V s, V t) const {
        const V sum = V(lanesMin(t, V(~s)) + s);
        return lanesMin(sum, V(splat<V>(ceiling) | lanesClear(s)));
    }
};

template <class V, class Blend>
inline void blendBlock(const uint8_t* from, uint8_t* to, Blend blend) {
    storeBytes(to, blend(loadBytes<V>(from), loadBytes<V>(to)));
}

// count >= sizeof(V): whole blocks, the last one ending at the row's end.
template <class V, class Blend>
inline void blendBlocks(const uint8_t* from, uint8_t* to, size_t count, Blend blend) {
    const size_t last = count - sizeof(V);
    const V end = blend(loadBytes<V>(from + last), loadBytes<V>(to + last));
    for (size_t i = 0; i < last; i += sizeof(V)) blendBlock<V>(from + i, to + i, blend);
    storeBytes(to + last, end);
}

template <class Blend>
inline void blendRow(const uint8_t* from, uint8_t* to, size_t count, Blend blend) {
    if constexpr (std::is_invocable_v<Blend, Block16, Block16>) {
        if (count >= sizeof(Block16)) return blendBlocks<Block16>(from, to, count, blend);
        if (count >= sizeof(Block8)) return blendBlocks<Block8>(from, to, count, blend);
        if (count >= sizeof(Block4)) return blendBlocks<Block4>(from, to, count, blend);
    }
    for (size_t i = 0; i < count; ++i) to[i] = blend(from[i], to[i]);
}

// Walks the visible part of a sprite placed with its top-left corner at (x, y), row by
// row, blending each visible run of sprite bytes onto the target. Clipped pixels are
// skipped without shifting the rest: the sprite index stays that of the unclipped walk.
template <class Blend>
void blitClipped(int x, int y, int width, int height, const uint8_t* sprite, uint8_t* target, Blend blend) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const Span columns = visibleSpan(x, width, screenWidth);
    const Span rows = visibleSpan(y, height, screenHeight);
    const size_t count = static_cast<size_t>(columns.end - columns.first);
    for (int64_t j = rows.first; j < rows.end; ++j) {
        blendRow(sprite + j * width + columns.first, target + (y + j) * screenWidth + (x + columns.first), count,
                 blend);
    }
}

}  // namespace

void blitTransparent(int x, int y, int width, int height, const uint8_t* sprite, uint8_t* target) {
    blitClipped(x, y, width, height, sprite, target, TransparentBlend{});
}

void blitAdditive(int x, int y, int width, int height, const uint8_t* sprite, uint8_t* target,
                  int ceiling) {
    if (ceiling < 0 || ceiling > 255) {
        // The compare is on unsigned values, as the sum is; no show blit takes this way,
        // so it goes a byte at a time.
        const unsigned limit = static_cast<unsigned>(ceiling);
        blitClipped(x, y, width, height, sprite, target, [limit](uint8_t s, uint8_t t) {
            const unsigned blended = std::min(unsigned(t) + s, limit);
            return static_cast<uint8_t>(s != 0 ? blended : t);
        });
        return;
    }
    blitClipped(x, y, width, height, sprite, target, AdditiveBlend{static_cast<uint8_t>(ceiling)});
}

void blitScaledAdditive(int cx, int cy, int width, int height, int srcWidth, int srcHeight,
                        const uint8_t* sprite, uint8_t* target) {
    if (width <= 0 || height <= 0 || srcWidth <= 0 || srcHeight <= 0) {
        return;
    }
    const int64_t x0 = int64_t{cx} - (width >> 1);
    const int64_t y0 = int64_t{cy} - (height >> 1);
    const uint32_t stepU = static_cast<uint32_t>(fixedRatio(srcWidth, width));
    const uint32_t stepV = static_cast<uint32_t>(fixedRatio(srcHeight, height));
    const Span columns = visibleSpan(x0, width, screenWidth);
    const Span rows = visibleSpan(y0, height, screenHeight);

    // The sprite column of each visible screen column, from u = i × stepU (wrapping as
    // the 16.16 accumulator does); -1 where a wrapped step would leave the sprite.
    int32_t spriteColumn[screenWidth] = {};
    for (int64_t i = columns.first; i < columns.end; ++i) {
        const int32_t c = static_cast<int32_t>(static_cast<uint32_t>(i) * stepU) >> 16;
        spriteColumn[x0 + i] = c < srcWidth ? c : -1;
    }
    // Each row's sprite bytes are gathered into a row of their own first (0, which adds
    // nothing, where a column left the sprite), then added as the plain additive blit adds.
    const int64_t left = x0 + columns.first, count = columns.end - columns.first;
    uint8_t gathered[screenWidth];
    for (int64_t j = rows.first; j < rows.end; ++j) {
        const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(j) * stepV) >> 16;
        if (r < 0 || r >= srcHeight) {
            continue;
        }
        const uint8_t* from = sprite + int64_t{r} * srcWidth;
        for (int64_t x = left; x < left + count; ++x) {
            const int32_t c = spriteColumn[x];
            gathered[x] = c < 0 ? uint8_t{0} : from[c];
        }
        blendRow(gathered + left, target + (y0 + j) * screenWidth + left, static_cast<size_t>(count),
                 AdditiveBlend{scaledCeiling});
    }
}
