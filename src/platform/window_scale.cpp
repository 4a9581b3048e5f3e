// The window's picture computed on the CPU, for hosts whose renderer is itself a software
// rasteriser: the same two steps the GPU takes (nearest to a whole multiple of the screen,
// then linear to the letterboxed area), folded into one pass that writes each output pixel
// once. Horizontal and vertical taps are worked out once per size; each source row is
// widened once and the output rows between two source rows are blends of those two.
// With the scan lines on, each output row's blend is also dimmed by that row's level, in
// the same pass.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "platform/platform_internal.h"

namespace {

constexpr uint32_t fullWeight = 256;

// The scan lines: the screen's rows drawn twice, as the 70 Hz mode scans them, the lower
// third of each line a faint dark gap (0.65 of the picture's brightness).
constexpr int64_t scanLines = 2 * screenHeight;
constexpr uint32_t gapLevel = 166;    // in 256ths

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

// One output row between two widened source rows: mix(a[x], b[x], w) for every x, and
// when dimmed that times `level` 256ths, rounded again. The same sums in 16-bit lanes four
// pixels at a time where the machine has SSE2: each channel's a × (256 - w) + b × w + 128,
// and a blended channel × level + 128, stay below 2^16, so nothing is lost.
template <bool dimmed>
void blendRows(const uint32_t* a, const uint32_t* b, uint32_t w, uint32_t level, uint32_t* target, int width) {
    int x = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    const __m128i weightA = _mm_set1_epi16(int16_t(fullWeight - w));
    const __m128i weightB = _mm_set1_epi16(int16_t(w));
    const __m128i levels = _mm_set1_epi16(int16_t(level));
    const __m128i half = _mm_set1_epi16(int16_t(fullWeight / 2));
    auto blendHalf = [&](__m128i pa, __m128i pb) {
        const __m128i sum = _mm_add_epi16(_mm_mullo_epi16(pa, weightA), _mm_mullo_epi16(pb, weightB));
        const __m128i blend = _mm_srli_epi16(_mm_add_epi16(sum, half), 8);
        if constexpr (!dimmed) return blend;
        return _mm_srli_epi16(_mm_add_epi16(_mm_mullo_epi16(blend, levels), half), 8);
    };
    for (; x + 4 <= width; x += 4) {
        const __m128i pa = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + x));
        const __m128i pb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i low = blendHalf(_mm_unpacklo_epi8(pa, zero), _mm_unpacklo_epi8(pb, zero));
        const __m128i high = blendHalf(_mm_unpackhi_epi8(pa, zero), _mm_unpackhi_epi8(pb, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(target + x), _mm_packus_epi16(low, high));
    }
#endif
    for (; x < width; ++x) {
        const uint32_t blend = mix(a[x], b[x], w);
        target[x] = dimmed ? mix(0, blend, level) : blend;   // level parts of the blend
    }
}

}  // namespace

std::vector<uint16_t> scanLineLevels(int height) {
    // In units of 1/(3 × scanLines) of an output row. Where each line has two rows or more,
    // lines start on whole rows and every gap is the same whole rows (a third of a line, at
    // least one), so that all gaps look alike and stay crisp. On shorter pictures the gaps
    // are exact thirds of exact lines, and a row a gap only partly covers is dimmed by the
    // share it covers.
    const int64_t h = std::max(height, 0);
    const int64_t rowUnits = 3 * scanLines;
    const bool wholeRows = h >= 2 * scanLines;
    const int64_t gapRows = std::max<int64_t>(1, h / (3 * scanLines));   // a third of a line
    std::vector<int64_t> covered(static_cast<size_t>(h));
    for (int64_t line = 0; line < scanLines; ++line) {
        // A line is 3h units; its gap the lower third of it.
        const int64_t bottom = wholeRows ? ((line + 1) * h + scanLines / 2) / scanLines * rowUnits
                                         : 3 * h * (line + 1);
        const int64_t top = bottom - (wholeRows ? gapRows * rowUnits : h);
        for (int64_t y = top / rowUnits; y < h && y * rowUnits < bottom; ++y)
            covered[size_t(y)] += std::min(bottom, (y + 1) * rowUnits) - std::max(top, y * rowUnits);
    }
    std::vector<uint16_t> levels(static_cast<size_t>(h));
    for (size_t y = 0; y < levels.size(); ++y)
        levels[y] = uint16_t(fullWeight - (int64_t(fullWeight - gapLevel) * covered[y] + rowUnits / 2) / rowUnits);
    return levels;
}

void resizeWindowScaler(WindowScaler& s, int width, int height, bool withScanLines) {
    if (width == s.width && height == s.height && withScanLines == !s.levels.empty()) return;
    s.width = std::max(width, 0);
    s.height = std::max(height, 0);
    s.wholeMultiple = std::max(1, std::min(s.width / screenWidth, s.height / screenHeight));
    s.columns.resize(size_t(s.width));
    s.rows.resize(size_t(s.height));
    s.columnSources.resize(size_t(s.width));
    s.blendedColumns.clear();
    for (int x = 0; x < s.width; ++x) {
        const WindowTap tap = tapAt(x, s.width, screenWidth, s.wholeMultiple);
        s.columns[size_t(x)] = tap;
        s.columnSources[size_t(x)] = tap.first;
        if (tap.weight != 0) s.blendedColumns.push_back(WindowTap{uint16_t(x), tap.second, tap.weight});
    }
    for (int y = 0; y < s.height; ++y) s.rows[size_t(y)] = tapAt(y, s.height, screenHeight, s.wholeMultiple);
    for (auto& line : s.lines) line.resize(size_t(s.width));
    s.levels = withScanLines ? scanLineLevels(s.height) : std::vector<uint16_t>();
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
        // its first one, in a loop with no branch; then the few that blend two are mended.
        uint32_t rowColours[screenWidth];
        for (int i = 0; i < screenWidth; ++i) rowColours[i] = colours[source[i]];
        const uint16_t* sources = s.columnSources.data();
        const int columns = width;   // a local the stores to `line` cannot be taken to change
        for (int x = 0; x < columns; ++x) line[x] = rowColours[sources[x]];
        for (const WindowTap& blended : s.blendedColumns)
            line[blended.first] = mix(line[blended.first], rowColours[blended.second], blended.weight);
        return line;
    };
    const bool dimming = !s.levels.empty();
    for (int y = 0; y < s.height; ++y) {
        const WindowTap t = s.rows[size_t(y)];
        const uint32_t level = dimming ? s.levels[size_t(y)] : fullWeight;
        uint32_t* target = out + size_t(y) * size_t(pitch);
        const uint32_t* a = widened(t.first);
        if (t.weight == 0 && level == fullWeight) {
            std::memcpy(target, a, size_t(width) * sizeof(uint32_t));
            continue;
        }
        const uint32_t* b = t.weight == 0 ? a : widened(t.second);
        if (level == fullWeight) blendRows<false>(a, b, t.weight, level, target, width);
        else blendRows<true>(a, b, t.weight, level, target, width);
    }
}

void windowColours(const uint8_t* colourTable, uint32_t* colours, int redShift, int greenShift, int blueShift) {
    for (int i = 0; i < colourTableEntries; ++i)
        colours[i] = uint32_t(widenLevel(colourTable[3 * i] & 63)) << redShift |
                     uint32_t(widenLevel(colourTable[3 * i + 1] & 63)) << greenShift |
                     uint32_t(widenLevel(colourTable[3 * i + 2] & 63)) << blueShift;
}

