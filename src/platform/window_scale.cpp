// The window's picture computed on the CPU, for hosts whose renderer is itself a software
// rasteriser: the same two steps the GPU takes (nearest to a whole multiple of the screen,
// then linear to the letterboxed area), folded into one pass that writes each output pixel
// once. Horizontal and vertical taps are worked out once per size; each source row is
// widened once and the output rows between two source rows are blends of those two.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform_internal.h"

namespace {

constexpr uint32_t fullWeight = 256;

// A linear sample at the centre of output pixel i of `outputs`, over the whole-multiple
// image of `sources` pixels scaled by `scale`: texel centres aligned, edges clamped, as a
// GPU's linear filter does.
WindowTap tapAt(int i, int outputs, int sources, int scale) {
    const int texels = sources * scale;
    const double at = std::clamp((i + 0.5) * texels / outputs - 0.5, 0.0, double(texels - 1));
    const int near = int(at);
    const int far = std::min(near + 1, texels - 1);
    WindowTap tap;
    tap.first = uint16_t(near / scale);
    tap.second = uint16_t(far / scale);
    const uint32_t weight = tap.first == tap.second ? 0 : uint32_t(std::lround((at - near) * fullWeight));
    if (weight == fullWeight) tap.first = tap.second;   // all of the far one
    tap.weight = weight == fullWeight ? 0 : uint16_t(weight);
    return tap;
}

// (256 - w) parts of a and w parts of b, rounded, per 8-bit channel of 0x00RRGGBB. Red
// and blue go together: each sum stays below 2^16, so neither reaches the other.
inline uint32_t mix(uint32_t a, uint32_t b, uint32_t w) {
    const uint32_t v = fullWeight - w;
    const uint32_t redBlue = (((a & 0xFF00FFu) * v + (b & 0xFF00FFu) * w + 0x800080u) >> 8) & 0xFF00FFu;
    const uint32_t green = (((a & 0x00FF00u) * v + (b & 0x00FF00u) * w + 0x008000u) >> 8) & 0x00FF00u;
    return redBlue | green;
}

// One output row between two widened source rows: mix(a[x], b[x], w) for every x. The
// same sums in 16-bit lanes four pixels at a time where the machine has SSE2: each
// channel's a × (256 - w) + b × w + 128 stays below 2^16, so nothing is lost.
void blendRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t* target, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightA = _mm_set1_epi16(int16_t(fullWeight - w));
    const __m128i weightB = _mm_set1_epi16(int16_t(w));
    const __m128i half = _mm_set1_epi16(int16_t(fullWeight / 2));
    auto blendHalf = [&](__m128i pa, __m128i pb) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(pa, weightA), _mm_mullo_epi16(pb, weightB));
        return _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low = blendHalf(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
        const __m128i high = blendHalf(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) target[x] = mix(a[x], b[x], w);
}

}  // namespace

void resizeWindowScaler(WindowScaler& s, int width, int height) {
    if (width == s.width && height == s.height) return;
    s.width = std::max(width, 0);
    s.height = std::max(height, 0);
    s.wholeMultiple = std::max(1, std::min(s.width / screenWidth, s.height / screenHeight));
    s.columns.resize(size_t(s.width));
    s.rows.resize(size_t(s.height));
    for (int x = 0; x < s.width; ++x) s.columns[size_t(x)] = tapAt(x, s.width, screenWidth, s.wholeMultiple);
    for (int y = 0; y < s.height; ++y) s.rows[size_t(y)] = tapAt(y, s.height, screenHeight, s.wholeMultiple);
    for (auto& line : s.lines) line.resize(size_t(s.width));
}

void drawScaledScreen(WindowScaler& s, const uint8_t* screen, const uint32_t* colours, uint32_t* out, int pitch) {
    const int width = s.width;
    int lineRow[2] = {-1, -1};
    int older = 0;
    // Source row `row` widened to the output's width, from one of the two cached lines.
    auto widened = [&](int row) -> const uint32_t* {
        for (int k = 0; k < 2; ++k)
            if (lineRow[k] == row) return s.lines[k].data();
        const int k = older;
        older = 1 - older;
        lineRow[k] = row;
        const uint8_t* source = screen + row * screenWidth;
        uint32_t* line = s.lines[k].data();
        // The row's colours first, once per screen pixel; then each output pixel takes
        // one or two of them.
        uint32_t rowColours[screenWidth];
        for (int i = 0; i < screenWidth; ++i) rowColours[i] = colours[source[i]];
        const WindowTap* taps = s.columns.data();
        for (int x = 0; x < width; ++x) {
            const WindowTap t = taps[x];
            const uint32_t a = rowColours[t.first];
            line[x] = t.weight == 0 ? a : mix(a, rowColours[t.second], t.weight);
        }
        return line;
    };
    for (int y = 0; y < s.height; ++y) {
        const WindowTap t = s.rows[size_t(y)];
        uint32_t* target = out + size_t(y) * size_t(pitch);
        const uint32_t* a = widened(t.first);
        if (t.weight == 0) {
            std::memcpy(target, a, size_t(width) * sizeof(uint32_t));
            continue;
        }
        const uint32_t* b = widened(t.second);
        blendRows(a, b, t.weight, target, width);
    }
}

void windowColours(const uint8_t* colourTable, uint32_t* colours) {
    for (int i = 0; i < colourTableEntries; ++i)
        colours[i] = uint32_t(widenLevel(colourTable[3 * i] & 63)) << 16 |
                     uint32_t(widenLevel(colourTable[3 * i + 1] & 63)) << 8 | widenLevel(colourTable[3 * i + 2] & 63);
}

