// src/gfx/lines.cpp — the single-colour line and the three sprite blits, each clipped per
// pixel against the 320x200 target. The clipping is done by narrowing the walked ranges
// to the screen before the loops; the pixels and the sprite bytes they take are those of
// a walk over every pixel with a test at each.
#include <algorithm>
#include <cstring>
#include <cstdlib>
#include <utility>

#include "gfx/gfx.h"

namespace {

constexpr int scaledCeiling = 63;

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

// Blends up to 16 bytes through local copies, so that the compiler knows the sprite and
// the target apart and does the 16 at once. A short block is padded with empty sprite
// bytes, which every blend leaves alone, and only its own bytes are written back.
constexpr size_t blendBlockBytes = 16;

template <class Blend>
inline void blendBlock(const uint8_t* from, uint8_t* to, size_t n, Blend blend) {
    uint8_t s[blendBlockBytes] = {};
    uint8_t t[blendBlockBytes] = {};
    std::memcpy(s, from, n);
    std::memcpy(t, to, n);
    for (size_t k = 0; k < blendBlockBytes; ++k) t[k] = blend(s[k], t[k]);
    std::memcpy(to, t, n);
}

// Walks the visible part of a sprite placed with its top-left corner at (x, y), row by
// row, handing each sprite byte and its target byte to `blend`, which must leave the
// target byte as it is for a sprite byte of 0. Clipped pixels are skipped without
// shifting the rest: the sprite index stays that of the unclipped walk.
template <class Blend>
void blitClipped(int x, int y, int width, int height, const uint8_t* sprite, uint8_t* target, Blend blend) {
    if (width <= 0 || height <= 0) {
        return;
    }
    const Span columns = visibleSpan(x, width, screenWidth);
    const Span rows = visibleSpan(y, height, screenHeight);
    for (int64_t j = rows.first; j < rows.end; ++j) {
        const uint8_t* from = sprite + j * width + columns.first;
        uint8_t* to = target + (y + j) * screenWidth + (x + columns.first);
        const size_t count = static_cast<size_t>(columns.end - columns.first);
        size_t i = 0;
        for (; i + blendBlockBytes <= count; i += blendBlockBytes) blendBlock(from + i, to + i, blendBlockBytes, blend);
        if (i < count) blendBlock(from + i, to + i, count - i, blend);
    }
}

}  // namespace

void blitTransparent(int x, int y, int width, int height, const uint8_t* sprite, uint8_t* target) {
    blitClipped(x, y, width, height, sprite, target,
                [](uint8_t s, uint8_t t) { return s != 0 ? s : t; });
}

void blitAdditive(int x, int y, int width, int height, const uint8_t* sprite, uint8_t* target,
                  int ceiling) {
    if (ceiling < 0 || ceiling > 255) {
        // The compare is on unsigned values, as the sum is.
        const unsigned limit = static_cast<unsigned>(ceiling);
        blitClipped(x, y, width, height, sprite, target, [limit](uint8_t s, uint8_t t) {
            const unsigned blended = std::min(unsigned(t) + s, limit);
            return static_cast<uint8_t>(s != 0 ? blended : t);
        });
        return;
    }
    // With a ceiling of a byte, min(t + s, ceiling) is the byte sum saturated at 255 and
    // then cut to the ceiling: all of it in bytes.
    const uint8_t limit = static_cast<uint8_t>(ceiling);
    blitClipped(x, y, width, height, sprite, target, [limit](uint8_t s, uint8_t t) {
        uint8_t sum = static_cast<uint8_t>(t + s);
        if (sum < t) sum = 255;
        const uint8_t blended = sum < limit ? sum : limit;
        return s != 0 ? blended : t;
    });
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
    for (int64_t j = rows.first; j < rows.end; ++j) {
        const int32_t r = static_cast<int32_t>(static_cast<uint32_t>(j) * stepV) >> 16;
        if (r < 0 || r >= srcHeight) {
            continue;
        }
        const uint8_t* from = sprite + int64_t{r} * srcWidth;
        uint8_t* to = target + (y0 + j) * screenWidth;
        for (int64_t x = x0 + columns.first; x < x0 + columns.end; ++x) {
            const int32_t c = spriteColumn[x];
            if (c < 0) {
                continue;
            }
            const unsigned s = from[c];
            if (s != 0) {
                to[x] = static_cast<uint8_t>(std::min<unsigned>(to[x] + s, scaledCeiling));
            }
        }
    }
}
