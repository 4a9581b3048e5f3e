// Flat and affine-textured triangle fillers over 16.16 edges. Rows outside the frame are
// skipped, but every edge value is the one its running sum would hold there: the sum
// after k steps is computed directly as start + k * step, modulo 2^32, so an edge that
// starts far above the frame costs nothing and a clipped triangle shows the same pixels
// as an uncut one. The textured filler walks its two edges of each row together, from the
// top corner to the middle one and on to the bottom one, working out the spans of each
// half's rows four at a time before drawing them; a triangle wholly off the frame costs no
// edge work at all. Claims walk the same edges for the x of each row alone, to find the
// rows where a face will still show once the faces after it are drawn.
#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>
#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "engine/engine.h"
#include "gfx/gfx.h"

namespace {

constexpr int lastColumn = screenWidth - 1;

// The 16.16 value of an edge k rows (or columns) after its start.
int32_t stepped(int32_t start, int64_t k, int32_t step) {
    return wrapAdd(start, wrapMul(int32_t(uint32_t(uint64_t(k))), step));
}

// n / d truncated, for |d| of 2 or more, through doubles: the double quotient of two
// int32 is the exact one rounded by less than 2^-53 of itself, so by less than 1 / |d|,
// the least distance from a quotient that is not whole to a whole number. It truncates to
// the divider's integer, of size at most 2^30.
inline int32_t quotientOf(int32_t n, int32_t d) { return int32_t(double(n) / double(d)); }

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

// A textured triangle's corner: its screen point and its texel.
struct Corner {
    int32_t x, y, u, v;
};

// x, u and v of an edge in the lanes of one vector (the fourth lane unused). Unsigned
// lanes add modulo 2^32, as the running sums do.
typedef uint32_t EdgeLanes __attribute__((vector_size(16)));

// One edge walked down the screen from its upper end: x, u and v as 16.16 running sums at
// the current row, and their steps a row.
struct EdgeWalk {
    EdgeLanes sums, steps;
};

// The edge from `top` down to `bottom`, at `row`: its sums there are those the additions
// from the top corner would hold, start + k * step modulo 2^32.
EdgeWalk edgeAtRow(const Corner& top, const Corner& bottom, int64_t row) {
    const int32_t dy = wrapSub(bottom.y, top.y);
    const int32_t sx = divideBySpan(shiftLeft16(wrapSub(bottom.x, top.x)), dy);
    const int32_t su = divideBySpan(shiftLeft16(wrapSub(bottom.u, top.u)), dy);
    const int32_t sv = divideBySpan(shiftLeft16(wrapSub(bottom.v, top.v)), dy);
    const int64_t skipped = row - top.y;
    EdgeWalk e;
    e.steps = EdgeLanes{uint32_t(sx), uint32_t(su), uint32_t(sv), 0};
    e.sums = EdgeLanes{uint32_t(stepped(shiftLeft16(top.x), skipped, sx)), uint32_t(stepped(shiftLeft16(top.u), skipped, su)),
                       uint32_t(stepped(shiftLeft16(top.v), skipped, sv)), 0};
    return e;
}

// The texture as the spans read it. A texel (u, v) is at v * width + u, the row found by
// a shift where the width is a power of two, as the show's textures are, or by a multiply.
struct TextureView {
    const uint8_t* texels;
    int32_t width, height;
    // A 16.16 coordinate c is inside when 0 <= c < limit: c >> 16 below the size, and c a
    // non-negative int32.
    uint32_t uLimit, vLimit;
};

TextureView viewOf(const uint8_t* texels, int32_t width, int32_t height) {
    auto limit = [](int32_t size) { return uint32_t(std::min<int64_t>(int64_t(size) << 16, int64_t(INT32_MAX) + 1)); };
    return {texels, width, height, limit(width), limit(height)};
}

// Four pixels' 16.16 coordinates, one to a lane.
typedef uint32_t FourLanes __attribute__((vector_size(16)));

struct ShiftedRows {
    int shift;
    uint32_t offset(uint32_t row) const { return row << shift; }
    FourLanes offsets(FourLanes row) const { return row << shift; }
};
struct MultipliedRows {
    uint32_t width;
    uint32_t offset(uint32_t row) const { return row * width; }
    FourLanes offsets(FourLanes row) const { return row * width; }
};

uint8_t clampedTexel(const TextureView& t, int32_t u, int32_t v) {
    return t.texels[std::clamp(v, 0, t.height - 1) * t.width + std::clamp(u, 0, t.width - 1)];
}

// n pixels whose every u, v is inside the texture. The sums stay below 2^31 there, so
// unsigned shifts are the arithmetic ones.
template <class Rows>
void drawInsideSpan(uint8_t* out, int32_t n, uint32_t u, uint32_t v, uint32_t su, uint32_t sv, const uint8_t* texels,
                    Rows rows) {
#if !defined(__wasm_simd128__)
    // Four texel offsets at a time in vector lanes; the fetches stay one load each. The
    // last four pixels are a group of their own, over the group before where n is not a
    // multiple of four (those pixels get the same texels again): no pixel-by-pixel tail.
    // (Not on the page: there the lanes' extracts cost more than the offsets they save.)
    if (n >= 4) {
        const FourLanes firstU = FourLanes{0, 1, 2, 3} * su + u, firstV = FourLanes{0, 1, 2, 3} * sv + v;
        auto drawFour = [&](int32_t p, FourLanes us, FourLanes vs) {
            const FourLanes at = rows.offsets(vs >> 16) + (us >> 16);
            for (int k = 0; k < 4; ++k) out[p + k] = texels[at[k]];
        };
        FourLanes us = firstU, vs = firstV;
        for (int32_t p = 0; p < n - 4; p += 4, us += 4 * su, vs += 4 * sv) drawFour(p, us, vs);
        const uint32_t last = uint32_t(n - 4);
        drawFour(n - 4, firstU + last * su, firstV + last * sv);
        return;
    }
#endif
    for (int32_t i = 0; i < n; ++i) {
        out[i] = texels[rows.offset(v >> 16) + (u >> 16)];
        u += su;
        v += sv;
    }
}

// Pixels xFrom .. xTo - 1 of one row; u, v are those of the first pixel written.
template <class Rows>
void drawTexturedSpan(uint8_t* row, int32_t xFrom, int32_t xTo, int32_t u, int32_t v, int32_t su, int32_t sv,
                      const TextureView& t, Rows rows) {
    const int32_t n = xTo - xFrom;
    const int64_t uLast = int64_t(u) + int64_t(n - 1) * su;
    const int64_t vLast = int64_t(v) + int64_t(n - 1) * sv;
    if (uint32_t(u) < t.uLimit && uint64_t(uLast) < t.uLimit && uint32_t(v) < t.vLimit && uint64_t(vLast) < t.vLimit) {
        // Both ends inside and the steps linear: every texel between is inside too.
        drawInsideSpan(row + xFrom, n, uint32_t(u), uint32_t(v), uint32_t(su), uint32_t(sv), t.texels, rows);
        return;
    }
    for (int32_t x = xFrom; x < xTo; ++x) {
        row[x] = clampedTexel(t, u >> 16, v >> 16);
        u = wrapAdd(u, su);
        v = wrapAdd(v, sv);
    }
}

// Four rows' values, one to a lane.
typedef int32_t RowLanes __attribute__((vector_size(16)));
typedef uint32_t RowSums __attribute__((vector_size(16)));
typedef double RowQuotients __attribute__((vector_size(32)));

// quotientOf in four lanes.
inline RowLanes quotients(RowLanes n, RowLanes d) {
    return __builtin_convertvector(
        __builtin_convertvector(n, RowQuotients) / __builtin_convertvector(d, RowQuotients), RowLanes);
}

inline RowLanes lanesMin(RowLanes a, RowLanes b) { return a < b ? a : b; }
inline RowLanes lanesMax(RowLanes a, RowLanes b) { return a > b ? a : b; }

// The spans of a half's rows (at most the frame's), worked out four rows at a time in
// vector lanes before any is drawn; by row: columns xFrom .. xTo - 1, the first texel
// u, v (16.16) and the steps su, sv, the edge's own texel u0, v0 for a lone pixel.
struct HalfSpans {
    static constexpr int capacity = screenHeight + 3;   // the last four rows' spare lanes too
    alignas(16) int32_t xFrom[capacity], xTo[capacity], u[capacity], v[capacity], su[capacity], sv[capacity],
        u0[capacity], v0[capacity], lone[capacity];
};

// One edge's x, u and v for the four rows from its current one, as 16.16 sums.
struct EdgeFours {
    RowSums x, u, v, step4x, step4u, step4v;
};

EdgeFours foursOf(const EdgeWalk& e) {
    const RowSums k = {0, 1, 2, 3};
    EdgeFours f;
    f.x = e.sums[0] + k * e.steps[0];
    f.u = e.sums[1] + k * e.steps[1];
    f.v = e.sums[2] + k * e.steps[2];
    f.step4x = RowSums{} + 4 * e.steps[0];
    f.step4u = RowSums{} + 4 * e.steps[1];
    f.step4v = RowSums{} + 4 * e.steps[2];
    return f;
}

// Rows from .. to - 1 between the edge running down and the one running up. A row's span
// starts at the first edge's texel and steps toward the second's over their distance,
// whichever side the first lies on: a span given right to left is drawn left to right
// with that same start and those steps; a lone pixel at the span's own start takes the
// first edge's texel with no step. All the rows' spans are worked out first, four rows
// in the lanes of a vector with no branch, then drawn one by one.
template <class Rows>
void drawRows(uint8_t* target, int64_t from, int64_t to, const EdgeWalk& down, const EdgeWalk& up,
              const TextureView& t, Rows rows) {
    const int count = int(to - from);
    HalfSpans spans;
    EdgeFours a = foursOf(down), b = foursOf(up);
    for (int k = 0; k < count; k += 4) {
        const RowLanes xa = RowLanes(a.x) >> 16, ua = RowLanes(a.u) >> 16, va = RowLanes(a.v) >> 16;
        const RowLanes xb = RowLanes(b.x) >> 16, ub = RowLanes(b.u) >> 16, vb = RowLanes(b.v) >> 16;
        const RowLanes w = RowLanes(RowSums(xb) - RowSums(xa));
        const RowLanes left = lanesMin(xa, xb);
        const RowLanes xFrom = lanesMax(left, RowLanes{}), xTo = lanesMin(lanesMax(xa, xb), RowLanes{} + screenWidth);
        // Widths 0 and 1 draw nothing or a lone pixel: their steps are never used, and a
        // width of 1 stands in for them in the division.
        const RowLanes narrow = (w >= -1) & (w <= 1);
        const RowLanes divisor = narrow ? RowLanes{} + 1 : w;
        const RowLanes su = quotients(RowLanes((RowSums(ub) - RowSums(ua)) << 16), divisor);
        const RowLanes sv = quotients(RowLanes((RowSums(vb) - RowSums(va)) << 16), divisor);
        const RowSums skipped = RowSums(xFrom - left);
        const RowLanes u = RowLanes((RowSums(ua) << 16) + skipped * RowSums(su));
        const RowLanes v = RowLanes((RowSums(va) << 16) + skipped * RowSums(sv));
        const RowLanes lone = (xFrom == left) & (xTo - xFrom == 1);
        auto store = [k](int32_t* to, RowLanes lanes) { std::memcpy(to + k, &lanes, sizeof lanes); };
        store(spans.xFrom, xFrom);
        store(spans.xTo, xTo);
        store(spans.u, u);
        store(spans.v, v);
        store(spans.su, su);
        store(spans.sv, sv);
        store(spans.u0, ua);
        store(spans.v0, va);
        store(spans.lone, lone);
        a.x += a.step4x;
        a.u += a.step4u;
        a.v += a.step4v;
        b.x += b.step4x;
        b.u += b.step4u;
        b.v += b.step4v;
    }
    for (int k = 0; k < count; ++k) {
        if (spans.xFrom[k] >= spans.xTo[k]) continue;
        uint8_t* row = target + (from + k) * screenWidth;
        if (spans.lone[k])
            row[spans.xFrom[k]] = clampedTexel(t, spans.u0[k], spans.v0[k]);
        else
            drawTexturedSpan(row, spans.xFrom[k], spans.xTo[k], spans.u[k], spans.v[k], spans.su[k], spans.sv[k], t,
                             rows);
    }
}

// The corners from the top down, and rows first .. end - 1 in the triangle's two halves:
// half(from, to, down, up) for each, with the edge that runs down in vertex order and the
// one that runs up, at row `from`. The long edge, top to bottom, is one of them all the
// way, and runs down when the bottom corner follows the top one.
template <class Half>
void forEachHalf(const Corner (&c)[3], int64_t first, int64_t end, Half&& half) {
    int top = 0, mid = 1, bottom = 2;
    if (c[top].y > c[mid].y) std::swap(top, mid);
    if (c[top].y > c[bottom].y) std::swap(top, bottom);
    if (c[mid].y > c[bottom].y) std::swap(mid, bottom);
    const bool longRunsDown = bottom == (top + 1) % 3;
    EdgeWalk longEdge = edgeAtRow(c[top], c[bottom], first);
    const int64_t split = std::clamp<int64_t>(c[mid].y, first, end);
    auto halfWith = [&](int64_t from, int64_t to, const EdgeWalk& shortEdge) {
        if (longRunsDown)
            half(from, to, longEdge, shortEdge);
        else
            half(from, to, shortEdge, longEdge);
    };
    if (first < split) {
        halfWith(first, split, edgeAtRow(c[top], c[mid], first));
        // The long edge on to the split, as that many steps of additions would leave it.
        longEdge.sums += uint32_t(split - first) * longEdge.steps;
    }
    if (split < end) halfWith(split, end, edgeAtRow(c[mid], c[bottom], split));
}

template <class Rows>
void drawTriangleRows(uint8_t* target, const Corner (&c)[3], int64_t first, int64_t end, const TextureView& t,
                      Rows rows) {
    forEachHalf(c, first, end, [&](int64_t from, int64_t to, const EdgeWalk& down, const EdgeWalk& up) {
        drawRows(target, from, to, down, up, t, rows);
    });
}

// The triangle's rows for the texture's kind of width.
void drawTexturedRows(uint8_t* target, const Corner (&c)[3], int64_t first, int64_t end, const TextureView& t) {
    if ((t.width & (t.width - 1)) == 0)
        drawTriangleRows(target, c, first, end, t, ShiftedRows{std::countr_zero(uint32_t(t.width))});
    else
        drawTriangleRows(target, c, first, end, t, MultipliedRows{uint32_t(t.width)});
}

#if defined(__x86_64__) && !defined(__SSE4_1__)
// The same rows compiled, every function they call drawn in, for a processor with SSE4.1:
// lanes' minimum, maximum and product are an instruction each there, where SSE2 takes
// four or six. The same operations on the same numbers: the same pixels.
[[gnu::target("sse4.1"), gnu::flatten]] void drawTexturedRowsWithSse41(uint8_t* target, const Corner (&c)[3],
                                                                       int64_t first, int64_t end,
                                                                       const TextureView& t) {
    drawTexturedRows(target, c, first, end, t);
}

bool machineHasSse41() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("sse4.1") != 0;
}
#endif

// The frame's rows a textured triangle draws, first .. end - 1: none (false) when it lies
// wholly off the frame or has no texture.
bool framedRows(const Corner (&c)[3], const uint8_t* texels, int32_t texWidth, int32_t texHeight, int64_t& first,
                int64_t& end) {
    const int32_t ymin = std::min({c[0].y, c[1].y, c[2].y}), ymax = std::max({c[0].y, c[1].y, c[2].y});
    const int32_t xmin = std::min({c[0].x, c[1].x, c[2].x}), xmax = std::max({c[0].x, c[1].x, c[2].x});
    if (ymax < 0 || xmax < 0 || ymin > screenHeight - 1 || xmin > lastColumn) return false;
    if (!texels || texWidth <= 0 || texHeight <= 0) return false;
    first = std::max<int64_t>(ymin, 0);
    end = std::min<int64_t>(ymax, screenHeight);
    return first < end;
}

void cornersOf(const TexturedTriangle& t, Corner (&c)[3]) {
    for (int i = 0; i < 3; ++i) c[i] = {t.x[i], t.y[i], t.u[i], t.v[i]};
}

// The triangle's rows within from .. to - 1.
void fillRows(const TexturedTriangle& tri, uint8_t* target, int64_t from, int64_t to) {
    Corner c[3];
    cornersOf(tri, c);
    int64_t first = 0, end = 0;
    if (!framedRows(c, tri.texels, tri.texWidth, tri.texHeight, first, end)) return;
    first = std::max(first, from);
    end = std::min(end, to);
    if (first >= end) return;
    const TextureView t = viewOf(tri.texels, tri.texWidth, tri.texHeight);
#if defined(__x86_64__) && !defined(__SSE4_1__)
    static const bool sse41 = machineHasSse41();
    if (sse41) {
        drawTexturedRowsWithSse41(target, c, first, end, t);
        return;
    }
#endif
    drawTexturedRows(target, c, first, end, t);
}

// ---------------------------------------------------------------------------------------
// Claims

// The rows that show a pixel not claimed before: the first and the last seen so far.
struct ShownRows {
    int32_t first = screenHeight, last = -1;
    void add(int32_t row) {
        first = std::min(first, row);
        last = std::max(last, row);
    }
    // Rows y + k for the bits k of `fresh`.
    void addEach(int64_t y, unsigned fresh) {
        if (fresh == 0) return;
        add(int32_t(y) + std::countr_zero(fresh));
        add(int32_t(y) + 31 - std::countl_zero(fresh));
    }
};

// Claims xFrom .. xTo - 1 of row y; whether any of them was not claimed before.
bool claimSpan(ClaimedPixels& claimed, int64_t y, int32_t xFrom, int32_t xTo) {
    bool fresh = false;
    for (int32_t x = xFrom; x < xTo;) {
        const int word = x >> 6, shift = x & 63;
        const int32_t take = std::min(64 - shift, xTo - x);
        const uint64_t bits = (~uint64_t(0) >> (64 - take)) << shift;
        uint64_t& held = claimed.words[word * claimRows + y];
        fresh = fresh || (bits & ~held) != 0;
        held |= bits;
        x += take;
    }
    return fresh;
}

// The spans of the rows y + k named by the bits of `rows`, one by one: the bits of those
// with a pixel not claimed before.
unsigned claimEachOf(ClaimedPixels& claimed, int64_t y, unsigned rows, const int32_t* starts, const int32_t* ends) {
    unsigned fresh = 0;
    for (; rows != 0; rows &= rows - 1) {
        const int k = std::countr_zero(rows);
        if (claimSpan(claimed, y + k, starts[k], ends[k])) fresh |= 1u << k;
    }
    return fresh;
}

// The span of a row between edges at 16.16 x sums a and b, as the rows draw it.
void spanBetween(uint32_t a, uint32_t b, int32_t& xFrom, int32_t& xTo) {
    const int32_t xa = int32_t(a) >> 16, xb = int32_t(b) >> 16;
    xFrom = std::max(std::min(xa, xb), 0);
    xTo = std::min(std::max(xa, xb), screenWidth);
}

// Rows from .. to - 1 between two edges, given by their x sums at `from` and steps.
void claimRowsOneByOne(ClaimedPixels& claimed, int64_t from, int64_t to, uint32_t a, uint32_t sa, uint32_t b,
                       uint32_t sb, ShownRows& shown) {
    for (int64_t y = from; y < to; ++y, a += sa, b += sb) {
        int32_t xFrom, xTo;
        spanBetween(a, b, xFrom, xTo);
        if (claimSpan(claimed, y, xFrom, xTo)) shown.add(int32_t(y));
    }
}

#if defined(__x86_64__)
// Eight rows' spans between two edges, a row to a 32-bit lane, stepped eight rows on at a
// time; the same numbers as spanBetween.
struct EightSpans {
    __m256i edgeA, edgeB, stepA, stepB;
    __m256i xFrom, xTo, n;   // n = xTo - xFrom, or 0
};

[[gnu::target("avx2")]] inline EightSpans eightSpansFrom(uint32_t a, uint32_t sa, uint32_t b, uint32_t sb) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    EightSpans e;
    e.edgeA = _mm256_add_epi32(_mm256_set1_epi32(int(a)), _mm256_mullo_epi32(lane, _mm256_set1_epi32(int(sa))));
    e.edgeB = _mm256_add_epi32(_mm256_set1_epi32(int(b)), _mm256_mullo_epi32(lane, _mm256_set1_epi32(int(sb))));
    e.stepA = _mm256_set1_epi32(int(8 * sa));
    e.stepB = _mm256_set1_epi32(int(8 * sb));
    e.xFrom = e.xTo = e.n = _mm256_setzero_si256();
    return e;
}

// The spans of the current eight rows, then the edges on to the next eight.
[[gnu::target("avx2")]] inline void takeEightSpans(EightSpans& e) {
    const __m256i none = _mm256_setzero_si256();
    const __m256i xa = _mm256_srai_epi32(e.edgeA, 16), xb = _mm256_srai_epi32(e.edgeB, 16);
    e.xFrom = _mm256_max_epi32(_mm256_min_epi32(xa, xb), none);
    e.xTo = _mm256_min_epi32(_mm256_max_epi32(xa, xb), _mm256_set1_epi32(screenWidth));
    e.n = _mm256_max_epi32(_mm256_sub_epi32(e.xTo, e.xFrom), none);
    e.edgeA = _mm256_add_epi32(e.edgeA, e.stepA);
    e.edgeB = _mm256_add_epi32(e.edgeB, e.stepB);
}

// Eight rows a step, in AVX-512's 64-bit lanes. A span of at most 64 pixels lies in its first
// pixel's word and the next; where the eight rows' spans start in the same word, those
// words are the eight rows' together, read and written as two vectors, else they are
// gathered and scattered (the rows differ, so no two lanes meet). A longer span is claimed
// one by one.
[[gnu::target("avx512f,avx512vl,bmi2")]] void claimRowsInLanes(ClaimedPixels& claimed, int64_t from, int64_t to,
                                                               uint32_t a, uint32_t sa, uint32_t b, uint32_t sb,
                                                               ShownRows& shown) {
    // The maskz forms name every lane, where GCC's plain ones leave some to an undefined
    // vector that -Wmaybe-uninitialized reports.
    constexpr __mmask8 allLanes = 0xFF;
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i none = _mm256_setzero_si256();
    const __m256i longest = _mm256_set1_epi32(64), bitOfWord = _mm256_set1_epi32(63);
    const __m512i one = _mm512_set1_epi64(1), wordBits = _mm512_set1_epi64(64), allOnes = _mm512_set1_epi64(-1);
    uint64_t* words = claimed.words;
    EightSpans eight = eightSpansFrom(a, sa, b, sb);
    for (int64_t y = from; y < to; y += 8) {
        takeEightSpans(eight);
        const __m256i xFrom = eight.xFrom, xTo = eight.xTo, n = eight.n;
        const __mmask8 rows = __mmask8(_bzhi_u32(0xFF, uint32_t(std::min<int64_t>(8, to - y))));
        const __mmask8 tooLong = _mm256_mask_cmpgt_epi32_mask(rows, n, longest);
        // Rows with a span (starting at column 319 or before: its words are in the rows').
        const __mmask8 inLanes = _mm256_mask_cmpgt_epi32_mask(rows, n, none) & __mmask8(~tooLong);
        // n bits from the span's first pixel: in its word, and what runs on into the next
        // (a lane shifted by 64 is 0, so 64 pixels make all 64 bits).
        const __m512i shift = _mm512_maskz_cvtepi32_epi64(allLanes, _mm256_and_si256(xFrom, bitOfWord));
        const __m512i span =
            _mm512_sub_epi64(_mm512_maskz_sllv_epi64(allLanes, one, _mm512_maskz_cvtepi32_epi64(allLanes, n)), one);
        const __m512i first = _mm512_maskz_sllv_epi64(allLanes, span, shift);
        const __m512i second = _mm512_maskz_srlv_epi64(allLanes, span, _mm512_sub_epi64(wordBits, shift));
        const __m256i word = _mm256_srli_epi32(xFrom, 6);
        // The first lane's word, kept within the rows' words: it may be a lane with no span.
        const int firstWord = std::min(_mm256_cvtsi256_si32(word), claimWords - 2);
        const __mmask8 together = _mm256_mask_cmpeq_epi32_mask(inLanes, word, _mm256_set1_epi32(firstWord));
        __m512i held0, held1;
        uint64_t* const at = words + firstWord * claimRows + y;
        const __m256i place = _mm256_add_epi32(_mm256_mullo_epi32(word, _mm256_set1_epi32(claimRows)),
                                               _mm256_add_epi32(_mm256_set1_epi32(int32_t(y)), lane));
        const __m256i nextPlace = _mm256_add_epi32(place, _mm256_set1_epi32(claimRows));
        if (together == inLanes) {
            held0 = _mm512_maskz_loadu_epi64(inLanes, at);
            held1 = _mm512_maskz_loadu_epi64(inLanes, at + claimRows);
        } else {
            held0 = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), inLanes, place, words, 8);
            held1 = _mm512_mask_i32gather_epi64(_mm512_setzero_si512(), inLanes, nextPlace, words, 8);
        }
        const __m512i unclaimed = _mm512_or_si512(_mm512_maskz_andnot_epi64(allLanes, held0, first),
                                                  _mm512_maskz_andnot_epi64(allLanes, held1, second));
        unsigned fresh = _mm512_mask_test_epi64_mask(inLanes, unclaimed, allOnes);
        if (together == inLanes) {
            _mm512_mask_storeu_epi64(at, inLanes, _mm512_or_si512(held0, first));
            _mm512_mask_storeu_epi64(at + claimRows, inLanes, _mm512_or_si512(held1, second));
        } else {
            _mm512_mask_i32scatter_epi64(words, inLanes, place, _mm512_or_si512(held0, first), 8);
            _mm512_mask_i32scatter_epi64(words, inLanes, nextPlace, _mm512_or_si512(held1, second), 8);
        }
        if (tooLong) {
            alignas(32) int32_t starts[8], ends[8];
            _mm256_store_si256(reinterpret_cast<__m256i*>(starts), xFrom);
            _mm256_store_si256(reinterpret_cast<__m256i*>(ends), xTo);
            fresh |= claimEachOf(claimed, y, tooLong, starts, ends);
        }
        shown.addEach(y, fresh);
    }
}

// One bit per 32-bit lane of a mask; a half of eight lanes.
[[gnu::target("avx2")]] inline unsigned laneBits(__m256i mask) {
    return unsigned(_mm256_movemask_ps(_mm256_castsi256_ps(mask)));
}
[[gnu::target("avx2")]] inline __m128i halfOf(__m256i v, int h) {
    return h == 0 ? _mm256_castsi256_si128(v) : _mm256_extracti128_si256(v, 1);
}

// The same in AVX2's lanes, four 64-bit ones a half: where the eight spans start in the
// same word, the two words of each half's rows are read and written with masks; else the
// rows with a span are claimed one by one.
[[gnu::target("avx2,bmi2")]] void claimRowsInAvx2Lanes(ClaimedPixels& claimed, int64_t from, int64_t to, uint32_t a,
                                                       uint32_t sa, uint32_t b, uint32_t sb, ShownRows& shown) {
    const __m256i lane = _mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7);
    const __m256i none = _mm256_setzero_si256();
    const __m256i longest = _mm256_set1_epi32(64);
    const __m128i bitOfWord = _mm_set1_epi32(63);
    const __m256i one = _mm256_set1_epi64x(1), wordBits = _mm256_set1_epi64x(64);
    EightSpans eight = eightSpansFrom(a, sa, b, sb);
    for (int64_t y = from; y < to; y += 8) {
        takeEightSpans(eight);
        const __m256i xFrom = eight.xFrom, xTo = eight.xTo, n = eight.n;
        const __m256i rows = _mm256_cmpgt_epi32(_mm256_set1_epi32(int32_t(std::min<int64_t>(8, to - y))), lane);
        const __m256i tooLong = _mm256_and_si256(rows, _mm256_cmpgt_epi32(n, longest));
        const __m256i inLanes = _mm256_andnot_si256(tooLong, _mm256_and_si256(rows, _mm256_cmpgt_epi32(n, none)));
        const unsigned spans = laneBits(inLanes), longSpans = laneBits(tooLong);
        const __m256i word = _mm256_srli_epi32(xFrom, 6);
        const int firstWord = std::min(_mm256_cvtsi256_si32(word), claimWords - 2);
        const unsigned together = laneBits(_mm256_cmpeq_epi32(word, _mm256_set1_epi32(firstWord))) & spans;
        unsigned fresh = 0;
        alignas(32) int32_t starts[8], ends[8];
        _mm256_store_si256(reinterpret_cast<__m256i*>(starts), xFrom);
        _mm256_store_si256(reinterpret_cast<__m256i*>(ends), xTo);
        if (together == spans) {
            long long* const at = reinterpret_cast<long long*>(claimed.words + firstWord * claimRows + y);
            for (int h = 0; h < 2; ++h) {
                const __m256i mask = _mm256_cvtepi32_epi64(halfOf(inLanes, h));
                const __m256i shift = _mm256_cvtepi32_epi64(_mm_and_si128(halfOf(xFrom, h), bitOfWord));
                const __m256i span = _mm256_sub_epi64(_mm256_sllv_epi64(one, _mm256_cvtepi32_epi64(halfOf(n, h))), one);
                const __m256i first = _mm256_sllv_epi64(span, shift);
                const __m256i second = _mm256_srlv_epi64(span, _mm256_sub_epi64(wordBits, shift));
                long long* const word0 = at + 4 * h;
                long long* const word1 = word0 + claimRows;
                const __m256i held0 = _mm256_maskload_epi64(word0, mask), held1 = _mm256_maskload_epi64(word1, mask);
                const __m256i unclaimed =
                    _mm256_or_si256(_mm256_andnot_si256(held0, first), _mm256_andnot_si256(held1, second));
                const unsigned claimedAlready =
                    unsigned(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpeq_epi64(unclaimed, none))));
                fresh |= (~claimedAlready & 0xFu) << (4 * h);
                _mm256_maskstore_epi64(word0, mask, _mm256_or_si256(held0, first));
                _mm256_maskstore_epi64(word1, mask, _mm256_or_si256(held1, second));
            }
            fresh &= spans;
        } else {
            fresh = claimEachOf(claimed, y, spans, starts, ends);
        }
        shown.addEach(y, fresh | claimEachOf(claimed, y, longSpans, starts, ends));
    }
}

ClaimLanes machineClaimLanes() {
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl") && __builtin_cpu_supports("bmi2"))
        return ClaimLanes::avx512;
    if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("bmi2")) return ClaimLanes::avx2;
    return ClaimLanes::none;
}
#endif

void claimHalf(ClaimedPixels& claimed, int64_t from, int64_t to, const EdgeWalk& a, const EdgeWalk& b,
               ClaimLanes lanes, ShownRows& shown) {
    const uint32_t xa = a.sums[0], sa = a.steps[0], xb = b.sums[0], sb = b.steps[0];
    switch (lanes) {
#if defined(__x86_64__)
    case ClaimLanes::avx512: claimRowsInLanes(claimed, from, to, xa, sa, xb, sb, shown); return;
    case ClaimLanes::avx2: claimRowsInAvx2Lanes(claimed, from, to, xa, sa, xb, sb, shown); return;
#endif
    default: claimRowsOneByOne(claimed, from, to, xa, sa, xb, sb, shown); return;
    }
}

}  // namespace

ClaimLanes widestClaimLanes() {
#if defined(__x86_64__)
    static const ClaimLanes widest = machineClaimLanes();
    return widest;
#else
    return ClaimLanes::none;
#endif
}

RowBand claimTexturedTriangle(const TexturedTriangle& t, ClaimedPixels& claimed, ClaimLanes lanes) {
    Corner c[3];
    cornersOf(t, c);
    int64_t first = 0, end = 0;
    if (!framedRows(c, t.texels, t.texWidth, t.texHeight, first, end)) return {};
    // No wider lanes than the processor has.
    if (int(lanes) > int(widestClaimLanes())) lanes = widestClaimLanes();
    // The same halves and edges as the rows draw with: the same spans.
    ShownRows shown;
    forEachHalf(c, first, end, [&](int64_t from, int64_t to, const EdgeWalk& down, const EdgeWalk& up) {
        claimHalf(claimed, from, to, down, up, lanes, shown);
    });
    if (shown.first > shown.last) return {};
    return {shown.first, shown.last + 1};
}

void fillTexturedTriangle(const TexturedTriangle& t, uint8_t* target) { fillRows(t, target, 0, screenHeight); }

void fillTexturedTriangleRows(const TexturedTriangle& t, uint8_t* target, RowBand band) {
    fillRows(t, target, band.first, band.end);
}

int32_t divideBySpan(int32_t n, int32_t d) {
    const uint32_t size = d < 0 ? 0u - uint32_t(d) : uint32_t(d);
    // By 0 the divider's 0, by 1 or -1 n itself or its negation, wrapping.
    if (size < 2) return size == 0 ? 0 : d < 0 ? wrapSub(0, n) : n;
    return quotientOf(n, d);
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

void fillTexturedTriangle(int32_t x0, int32_t y0, int32_t u0, int32_t v0, int32_t x1, int32_t y1,
                          int32_t u1, int32_t v1, int32_t x2, int32_t y2, int32_t u2, int32_t v2,
                          const uint8_t* texels, uint8_t* target, int32_t texWidth,
                          int32_t texHeight) {
    const TexturedTriangle t{{x0, x1, x2}, {y0, y1, y2}, {u0, u1, u2}, {v0, v1, v2}, texels, texWidth, texHeight};
    fillRows(t, target, 0, screenHeight);
}
