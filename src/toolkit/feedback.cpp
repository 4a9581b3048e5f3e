// src/toolkit/feedback.cpp — the full-frame filters of the glowing feedback chain: the
// zooming resample, the rotated texture window, the table remap and the blur with decay.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "gfx/gfx.h"
#include "toolkit/toolkit.h"

namespace {

constexpr double fixedOne = 65536.0;
constexpr int blurFirst = screenWidth + 1;                       // 321
constexpr int blurLast = frameBytes - screenWidth - 2;           // 63,678
constexpr int blurDarkening = 3;
constexpr int textureCentre = 128;

// Per-pixel 16.16 steps of a turned, scaled sampling: u advances by dc and v falls by ds
// along a row; a row down adds ds to u and dc to v.
struct Stepping {
    uint32_t dc = 0;
    uint32_t ds = 0;
};

Stepping steppingFor(float scale, float angle) {
    const double turn = -static_cast<double>(angle);
    Stepping s;
    s.dc = static_cast<uint32_t>(truncToInt32(std::cos(turn) * fixedOne * scale));
    s.ds = static_cast<uint32_t>(truncToInt32(std::sin(turn) * fixedOne * scale));
    return s;
}

// The integer part of a 16.16 value, the shift arithmetic.
int32_t whole(uint32_t fixed) { return static_cast<int32_t>(fixed) >> 16; }

bool insideSampledSource(int32_t su, int32_t sv) {
    return su > 0 && su < screenWidth && sv > 0 && sv < screenHeight;
}

}  // namespace

void zoomFeedback(float scale, float angle, const uint8_t* source, uint8_t* destination,
                  int keyColour) {
    const Stepping s = steppingFor(scale, angle);
    const uint32_t u0 = 160u * 65536u - 160u * (s.dc + s.ds);
    const uint32_t v0 = 100u * 65536u - 100u * (s.dc - s.ds);

    // Unturned: every row samples the same source columns, so find them once. Unless the
    // stepping wraps (a scale far beyond any the show uses), the columns move one way
    // along the row and the valid ones are one run.
    int32_t sourceColumn[screenWidth] = {};
    int first = screenWidth, end = 0, valid = 0;
    if (s.ds == 0) {
        uint32_t u = u0;
        for (int x = 0; x < screenWidth; ++x, u += s.dc) {
            const int32_t su = whole(u);
            sourceColumn[x] = su;
            if (su > 0 && su < screenWidth) {
                first = std::min(first, x);
                end = x + 1;
                ++valid;
            }
        }
    }
    if (s.ds == 0 && valid == end - first) {
        const bool keyed = keyColour >= 0 && keyColour <= 255;   // a byte can match it
        for (int y = 0; y < screenHeight; ++y) {
            const int32_t sv = whole(v0 + static_cast<uint32_t>(y) * s.dc);
            if (sv <= 0 || sv >= screenHeight) {
                continue;
            }
            const uint8_t* from = source + sv * screenWidth;
            uint8_t* to = destination + y * screenWidth;
            if (!keyed) {
                for (int x = first; x < end; ++x) to[x] = from[sourceColumn[x]];
                continue;
            }
            for (int x = first; x < end; ++x) {
                const uint8_t sample = from[sourceColumn[x]];
                if (sample != keyColour) {
                    to[x] = sample;
                }
            }
        }
        return;
    }

    for (int y = 0; y < screenHeight; ++y) {
        uint32_t u = u0 + static_cast<uint32_t>(y) * s.ds;
        uint32_t v = v0 + static_cast<uint32_t>(y) * s.dc;
        uint8_t* to = destination + y * screenWidth;
        for (int x = 0; x < screenWidth; ++x, u += s.dc, v -= s.ds) {
            const int32_t su = whole(u), sv = whole(v);
            if (insideSampledSource(su, sv)) {
                const uint8_t sample = source[sv * screenWidth + su];
                if (sample != keyColour) {
                    to[x] = sample;
                }
            }
        }
    }
}

void drawRotatedTexture(float scale, float angle, uint8_t* destination, const uint8_t* texture,
                        int rowStart, int rowEnd, int colStart, int colEnd) {
    const Stepping s = steppingFor(scale, angle);
    const uint32_t u0 = textureCentre * 65536u - textureCentre * (s.dc + s.ds);
    const uint32_t v0 = textureCentre * 65536u - textureCentre * (s.dc - s.ds);

    // The window is the caller's; the part of it off the screen is skipped, with the
    // stepping of the rest unchanged.
    const int top = std::max(rowStart, 0), bottom = std::min(rowEnd, screenHeight);
    const int left = std::max(colStart, 0), right = std::min(colEnd, screenWidth);
    const uint32_t firstColumn = static_cast<uint32_t>(left) - static_cast<uint32_t>(colStart);
    for (int y = top; y < bottom; ++y) {
        const uint32_t r = static_cast<uint32_t>(y) - static_cast<uint32_t>(rowStart);
        uint32_t u = u0 + r * s.ds + firstColumn * s.dc;
        uint32_t v = v0 + r * s.dc - firstColumn * s.ds;
        uint8_t* to = destination + y * screenWidth;
        for (int x = left; x < right; ++x, u += s.dc, v -= s.ds) {
            const uint8_t texel = texture[((v >> 16) & 255) * 256 + ((u >> 16) & 255)];
            if (texel != 0) {
                to[x] = texel;
            }
        }
    }
}

void remapThroughTable(const uint8_t* low, const uint8_t* high, uint8_t* destination,
                       const uint8_t* table) {
    for (int i = 0; i < frameBytes; ++i) {
        destination[i] = table[high[i] * 256 + low[i]];
    }
}

void blurDecay(uint8_t* image) {
    // The right-hand neighbour is always the value just written, so the whole pass is one
    // chain through it. The other three neighbours of a row's worth of pixels are summed
    // first, into a buffer of their own (the one below was written a row ago, the left and
    // upper ones not yet), with the darkening folded in before the shift:
    // floor(s / 4) - 3 = floor((s - 12) / 4). The chain then reads only that buffer, and
    // takes two pixels a step: with o1, o2 the sums of the pair and r the value on their
    // right,
    //   first  = max(o1 + r, 0) >> 2
    //   second = max(o2 + first, 0) >> 2 = max(r + o1 + 4 o2, max(4 o2, 0)) >> 4
    // (floor(floor(x / 4) / 4) = floor(x / 16), and a clamp at 0 passes through a floor).
    // The pair's sums wait in arrays of their own, so the chain adds one number read from
    // memory rather than o1 and 4 o2 in turn: one add, one max and one shift a pair.
    constexpr int folded = 4 * blurDarkening;
    static_assert((blurLast - blurFirst + 1) % 2 == 0 && screenWidth % 2 == 0);
    int16_t others[screenWidth];
    int32_t pairSum[screenWidth / 2], pairFloor[screenWidth / 2];
    int right = image[blurLast + 1];
    for (int high = blurLast; high >= blurFirst; high -= screenWidth) {
        const int low = std::max(high - screenWidth + 1, blurFirst);
        const int count = high - low + 1;
        for (int k = 0; k < count; ++k) {
            const int i = low + k;
            others[k] = static_cast<int16_t>(image[i - 1] + image[i - screenWidth] + image[i + screenWidth] - folded);
        }
        // Pair m is pixels 2m + 1 (the first, on the right) and 2m.
        for (int m = 0; m < count / 2; ++m) {
            pairSum[m] = others[2 * m + 1] + 4 * others[2 * m];
            pairFloor[m] = std::max(4 * others[2 * m], 0);
        }
        for (int m = count / 2 - 1; m >= 0; --m) {
            image[low + 2 * m + 1] = static_cast<uint8_t>(std::max(others[2 * m + 1] + right, 0) >> 2);
            right = std::max(right + pairSum[m], pairFloor[m]) >> 4;
            image[low + 2 * m] = static_cast<uint8_t>(right);
        }
    }
}

void streamTrails(uint8_t* image, uint8_t* scratch, float scale, int blurPasses) {
    zoomFeedback(scale, 0.0f, image, scratch, -1);
    for (int pass = 0; pass < blurPasses; ++pass) blurDecay(scratch);
    std::memcpy(image, scratch, frameBytes);
}
