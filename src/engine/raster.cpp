// Flat and affine-textured triangle fillers over 16.16 edges. Rows outside the frame are
// skipped, but every edge value is the one its running sum would hold there: the sum
// after k steps is computed directly as start + k * step, modulo 2^32, so an edge that
// starts far above the frame costs nothing and a clipped triangle shows the same pixels
// as an uncut one.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "engine/engine.h"
#include "gfx/gfx.h"

int32_t edgeX[edgeRows][2];
int32_t edgeU[edgeRows][2];
int32_t edgeV[edgeRows][2];

namespace {

constexpr int lastColumn = screenWidth - 1;

// The 16.16 value of an edge k rows (or columns) after its start.
int32_t stepped(int32_t start, int64_t k, int32_t step) {
    return wrapAdd(start, wrapMul(int32_t(uint32_t(uint64_t(k))), step));
}

// ceil(2^64 / d) for d = 2 .. spanDivisorLimit: floor(n × it / 2^64) is floor(n / d) for
// every n below 2^32 (the error of the rounded-up reciprocal stays below one over d).
struct Reciprocals {
    uint64_t of[spanDivisorLimit + 1] = {};
};

constexpr Reciprocals buildReciprocals() {
    Reciprocals r{};
    for (uint64_t d = 2; d <= uint64_t(spanDivisorLimit); ++d) r.of[d] = ~uint64_t{0} / d + 1;
    return r;
}

constexpr Reciprocals reciprocals = buildReciprocals();

// (dx << 16) / dy in 32 bits.
int32_t slope(int32_t xa, int32_t ya, int32_t xb, int32_t yb) {
    return wrapDiv(shiftLeft16(wrapSub(xb, xa)), wrapSub(yb, ya));
}

// Rows yFrom .. yTo - 1 between two edges, each given by the point where its running sum
// is 0 and its slope. Spans run from the lesser x to one short of the greater, after
// clamping both to 0 .. 319.
void fillFlatRows(uint8_t* target, uint8_t colour, int32_t yFrom, int32_t yTo, int32_t xa0,
                  int32_t ya0, int32_t sa, int32_t xb0, int32_t yb0, int32_t sb) {
    int64_t first = std::max<int64_t>(yFrom, 0);
    int64_t end = std::min<int64_t>(yTo, screenHeight);
    if (first >= end) return;
    // Each edge's running sum at the first row drawn, then one step a row.
    int32_t ra = stepped(0, first - ya0, sa), rb = stepped(0, first - yb0, sb);
    for (int64_t y = first; y < end; ++y, ra = wrapAdd(ra, sa), rb = wrapAdd(rb, sb)) {
        int32_t xa = wrapAdd(xa0, ra >> 16);
        int32_t xb = wrapAdd(xb0, rb >> 16);
        int32_t left = std::min(xa, xb);
        int32_t right = std::max(xa, xb);
        if (left > lastColumn || right < 0) continue;
        left = std::max(left, 0);
        right = std::min(right, lastColumn);
        if (right > left) std::memset(target + y * screenWidth + left, colour, size_t(right - left));
    }
}

// The texel of (u, v) inside the texture: the row found by a shift where the width is a
// power of two, as the show's textures are, or by a multiply.
struct ShiftedRows {
    int shift;
    int32_t offset(int32_t row) const { return row << shift; }
};
struct MultipliedRows {
    int32_t width;
    int32_t offset(int32_t row) const { return row * width; }
};

template <class Rows>
inline void drawInsideSpan(uint8_t* row, int32_t xFrom, int32_t xTo, int32_t u, int32_t v, int32_t su,
                           int32_t sv, const uint8_t* texels, Rows rows) {
    for (int32_t x = xFrom; x < xTo; ++x) {
        row[x] = texels[rows.offset(v >> 16) + (u >> 16)];
        u += su;
        v += sv;
    }
}

// One row of texels; u, v are those of the first pixel written.
void drawTexturedSpan(uint8_t* row, int32_t xFrom, int32_t xTo, int32_t u, int32_t v, int32_t su,
                      int32_t sv, const uint8_t* texels, int32_t texWidth, int32_t texHeight) {
    const int64_t n = int64_t(xTo) - xFrom;
    const int64_t uLast = int64_t(u) + (n - 1) * su;
    const int64_t vLast = int64_t(v) + (n - 1) * sv;
    auto inside = [](int64_t c, int32_t size) { return c >= 0 && c <= INT32_MAX && (c >> 16) < size; };
    if (inside(u, texWidth) && inside(uLast, texWidth) && inside(v, texHeight) && inside(vLast, texHeight)) {
        // Both ends inside and the steps linear: every texel between is inside too.
        if ((texWidth & (texWidth - 1)) == 0) {
            drawInsideSpan(row, xFrom, xTo, u, v, su, sv, texels, ShiftedRows{std::countr_zero(uint32_t(texWidth))});
        } else {
            drawInsideSpan(row, xFrom, xTo, u, v, su, sv, texels, MultipliedRows{texWidth});
        }
        return;
    }
    for (int32_t x = xFrom; x < xTo; ++x) {
        int32_t tu = std::clamp(u >> 16, 0, texWidth - 1);
        int32_t tv = std::clamp(v >> 16, 0, texHeight - 1);
        row[x] = texels[tv * texWidth + tu];
        u = wrapAdd(u, su);
        v = wrapAdd(v, sv);
    }
}

}  // namespace

int32_t divideBySpan(int32_t n, int32_t d) {
    const uint32_t size = d < 0 ? 0u - uint32_t(d) : uint32_t(d);
    if (size < 2 || size > uint32_t(spanDivisorLimit)) return wrapDiv(n, d);
    const uint32_t magnitude = n < 0 ? 0u - uint32_t(n) : uint32_t(n);   // 2^31 for INT32_MIN
    const auto quotient = uint32_t((static_cast<unsigned __int128>(magnitude) * reciprocals.of[size]) >> 64);
    // Truncation toward zero: the quotient takes the sign of n / d and wraps as the divider's.
    return (n < 0) != (d < 0) ? int32_t(0u - quotient) : int32_t(quotient);
}

void fillFlatTriangle(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                      int32_t colour, uint8_t* target) {
    if (y0 > y1) {
        std::swap(x0, x1);
        std::swap(y0, y1);
    }
    if (y0 > y2) {
        std::swap(x0, x2);
        std::swap(y0, y2);
    }
    if (y1 > y2) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    const int32_t s01 = slope(x0, y0, x1, y1);
    const int32_t s12 = slope(x1, y1, x2, y2);
    const int32_t s02 = slope(x0, y0, x2, y2);
    const uint8_t c = uint8_t(colour);
    fillFlatRows(target, c, y0, y1, x0, y0, s02, x0, y0, s01);
    fillFlatRows(target, c, y1, y2, x0, y0, s02, x1, y1, s12);
}

void scanEdge(int32_t xa, int32_t ya, int32_t ua, int32_t va, int32_t xb, int32_t yb,
              int32_t ub, int32_t vb) {
    int slot = 0;
    if (ya > yb) {
        std::swap(xa, xb);
        std::swap(ya, yb);
        std::swap(ua, ub);
        std::swap(va, vb);
        slot = 1;
    }
    const int32_t dy = wrapSub(yb, ya);
    if (dy == 0) return;
    const int32_t sx = divideBySpan(shiftLeft16(wrapSub(xb, xa)), dy);
    const int32_t su = divideBySpan(shiftLeft16(wrapSub(ub, ua)), dy);
    const int32_t sv = divideBySpan(shiftLeft16(wrapSub(vb, va)), dy);
    int64_t first = std::max<int64_t>(ya, 0);
    int64_t end = std::min<int64_t>(yb, edgeRows);
    if (first >= end) return;
    // The running sums at the first row on the screen, then one step a row: the same
    // values modulo 2^32 as start + k * step.
    const int64_t skipped = first - ya;
    int32_t x = stepped(shiftLeft16(xa), skipped, sx);
    int32_t u = stepped(shiftLeft16(ua), skipped, su);
    int32_t v = stepped(shiftLeft16(va), skipped, sv);
    for (int64_t y = first; y < end; ++y) {
        edgeX[y][slot] = x >> 16;
        edgeU[y][slot] = u >> 16;
        edgeV[y][slot] = v >> 16;
        x = wrapAdd(x, sx);
        u = wrapAdd(u, su);
        v = wrapAdd(v, sv);
    }
}

void fillTexturedTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t x1, int32_t y1,
                          int32_t u1, int32_t v1, int32_t x2, int32_t y2, int32_t u2, int32_t v2,
                          const uint8_t* texels, uint8_t* target, int32_t texWidth,
                          int32_t texHeight) {
    scanEdge(x0, y0, u0, v0, x1, y1, u1, v1);
    scanEdge(x1, y1, u1, v1, x2, y2, u2, v2);
    scanEdge(x2, y2, u2, v2, x0, y0, u0, v0);

    const int32_t ymin = std::min({y0, y1, y2}), ymax = std::max({y0, y1, y2});
    const int32_t xmin = std::min({x0, x1, x2}), xmax = std::max({x0, x1, x2});
    if (ymax < 0 || xmax < 0 || ymin > screenHeight - 1 || xmin > lastColumn) return;
    if (!texels || texWidth <= 0 || texHeight <= 0) return;

    const int64_t first = std::max<int64_t>(ymin, 0);
    const int64_t end = std::min<int64_t>(ymax, screenHeight);
    for (int64_t y = first; y < end; ++y) {
        int32_t xl = edgeX[y][0], xr = edgeX[y][1];
        const int32_t w = wrapSub(xr, xl);
        if (w == 0) continue;
        const int32_t su = divideBySpan(shiftLeft16(wrapSub(edgeU[y][1], edgeU[y][0])), w);
        const int32_t sv = divideBySpan(shiftLeft16(wrapSub(edgeV[y][1], edgeV[y][0])), w);
        const int32_t u = shiftLeft16(edgeU[y][0]), v = shiftLeft16(edgeV[y][0]);
        // A span given right to left is drawn left to right with the same start and steps.
        if (xl > xr) std::swap(xl, xr);
        const int32_t xFrom = std::max(xl, 0), xTo = std::min(xr, screenWidth);
        if (xFrom >= xTo) continue;
        const int64_t skipped = int64_t(xFrom) - xl;
        drawTexturedSpan(target + y * screenWidth, xFrom, xTo, stepped(u, skipped, su),
                         stepped(v, skipped, sv), su, sv, texels, texWidth, texHeight);
    }
}
