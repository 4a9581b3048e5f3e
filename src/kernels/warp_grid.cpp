// src/kernels/warp_grid.cpp — the grid texture warp: texture coordinates given at the
// corners of every 8x8 block, interpolated inside it with floored steps.
#include <bit>
#include <cmath>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>
#include <vector>

#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "toolkit/toolkit.h"

namespace {

constexpr int blockSize = 8;
constexpr int blockColumns = screenWidth / blockSize;   // 40
constexpr int blockRows = screenHeight / blockSize;     // 25

// Four blocks side by side, one 32-bit lane each, in the compiler's vector types (SSE2
// on x86, SIMD128 in WebAssembly; elsewhere plain code).
typedef uint32_t Lanes __attribute__((vector_size(16)));
typedef int32_t SignedLanes __attribute__((vector_size(16)));
constexpr int laneCount = 4;
static_assert(blockColumns % laneCount == 0);
// A block's eight texels are put together in a 64-bit word, the first pixel lowest.
static_assert(std::endian::native == std::endian::little);

Lanes loadLanes(const uint32_t* p) {
    Lanes l;
    std::memcpy(&l, p, sizeof l);
    return l;
}

// (to - from) >> 3: the difference wraps, the shift floors.
template <class T>
T flooredEighth(T to, T from) {
    if constexpr (std::is_same_v<T, Lanes>) {
        return reinterpret_cast<Lanes>(reinterpret_cast<SignedLanes>(to - from) >> 3);
    } else {
        return static_cast<uint32_t>(static_cast<int32_t>(to - from) >> 3);
    }
}

// The texel at whole column u >> 16 and row v >> 16 of a 256x256 texture, both wrapped.
Lanes texelIndex(Lanes u, Lanes v) { return ((v >> 8) & 0xFF00) | ((u >> 16) & 0xFF); }

#if defined(__wasm_simd128__)

// Pixel c of the four blocks whose texel addresses are in the lanes: bytes c and 8 + c
// of left (the first two blocks) and of right (the other two).
template <int c>
void gatherPixel(Lanes addresses, v128_t& left, v128_t& right) {
    const v128_t a = reinterpret_cast<v128_t>(addresses);
    left = withByteFrom<c, 0>(left, a);
    left = withByteFrom<blockSize + c, 1>(left, a);
    right = withByteFrom<c, 2>(right, a);
    right = withByteFrom<blockSize + c, 3>(right, a);
}

// One screen row on the page, four blocks at a time: pixel c of the four is fetched
// from the lanes' addresses straight into its bytes of the two vectors that are the four
// blocks' 32 pixels (v128.load8_lane), so the indices never pass through memory and V8
// has no scalar loads, shifts and ors to put the blocks together. The texels are the
// ones the two-pass form in drawWarpGrid fetches, so the bytes are the same.
void drawRow(const uint32_t* uEdge, const uint32_t* vEdge, const uint8_t* texture, uint8_t* row) {
    const Lanes textureAddress = Lanes{} + static_cast<uint32_t>(reinterpret_cast<uintptr_t>(texture));
    for (int bx = 0; bx < blockColumns; bx += laneCount) {
        Lanes u = loadLanes(uEdge + bx), v = loadLanes(vEdge + bx);
        const Lanes du = flooredEighth(loadLanes(uEdge + bx + 1), u);
        const Lanes dv = flooredEighth(loadLanes(vEdge + bx + 1), v);
        v128_t left = wasm_i8x16_splat(0), right = left;
        // Pixels 0 to 7 in order (lane numbers must be constants, hence the unrolling).
        auto pixels = [&]<int... c>(std::integer_sequence<int, c...>) {
            ((gatherPixel<c>(texelIndex(u, v) + textureAddress, left, right), u += du, v += dv), ...);
        };
        pixels(std::make_integer_sequence<int, blockSize>{});
        wasm_v128_store(row + bx * blockSize, left);
        wasm_v128_store(row + bx * blockSize + 2 * blockSize, right);
    }
}

#else

void storeLanes(uint32_t* p, Lanes l) { std::memcpy(p, &l, sizeof l); }

#endif

}  // namespace

// Pixel c of row r of block (bx, by) reads the texel at u = uL + c·du, where uL runs down
// the block's left edge from its top corner in steps of (bottom − top) >> 3, and du is
// (uR − uL) >> 3 of that row's two edge values; v likewise; all in wrapping 32-bit
// arithmetic. Neighbouring blocks share an edge, so a screen row keeps one value and one
// step per grid column. Each row is drawn four blocks at a time in vector lanes; the
// lanes add the same steps in the same order as the pixel-by-pixel walk, so every index
// is the same.
void drawWarpGrid(const WarpGrid& uGrid, const WarpGrid& vGrid, const uint8_t* texture,
                  uint8_t* target, int uOffset, int vOffset) {
    // Adding the offset to the whole part before the wrap equals adding it in the
    // 16.16 domain: only the low 8 bits of the sum are kept.
    const uint32_t uShift = static_cast<uint32_t>(uOffset) << 16;
    const uint32_t vShift = static_cast<uint32_t>(vOffset) << 16;
    uint32_t uEdge[warpGridColumns], vEdge[warpGridColumns];   // this row's value on each edge
    uint32_t uDown[warpGridColumns], vDown[warpGridColumns];   // and its step to the next row
#if !defined(__wasm_simd128__)
    uint32_t index[blockSize][blockColumns];   // pixel c of block bx at [c][bx]
#endif
    uint8_t* row = target;
    for (int by = 0; by < blockRows; ++by) {
        const int32_t* uTop = uGrid.entry[by];
        const int32_t* uBottom = uGrid.entry[by + 1];
        const int32_t* vTop = vGrid.entry[by];
        const int32_t* vBottom = vGrid.entry[by + 1];
        for (int i = 0; i < warpGridColumns; ++i) {
            uEdge[i] = static_cast<uint32_t>(uTop[i]) + uShift;
            vEdge[i] = static_cast<uint32_t>(vTop[i]) + vShift;
            uDown[i] = flooredEighth(static_cast<uint32_t>(uBottom[i]), static_cast<uint32_t>(uTop[i]));
            vDown[i] = flooredEighth(static_cast<uint32_t>(vBottom[i]), static_cast<uint32_t>(vTop[i]));
        }
        for (int r = 0; r < blockSize; ++r, row += screenWidth) {
#if defined(__wasm_simd128__)
            drawRow(uEdge, vEdge, texture, row);
#else
            // Two passes: the 320 texel indices first, four blocks at a time in vector
            // lanes (pixel c of each), then the texels fetched one by one (there is no
            // vector gather to do it) and stored a block's eight at a time.
            for (int bx = 0; bx < blockColumns; bx += laneCount) {
                Lanes u = loadLanes(uEdge + bx), v = loadLanes(vEdge + bx);
                const Lanes du = flooredEighth(loadLanes(uEdge + bx + 1), u);
                const Lanes dv = flooredEighth(loadLanes(vEdge + bx + 1), v);
                for (int c = 0; c < blockSize; ++c, u += du, v += dv) storeLanes(index[c] + bx, texelIndex(u, v));
            }
            for (int bx = 0; bx < blockColumns; ++bx) {
                uint64_t eight = 0;   // a block's eight texels, in one store
                for (int c = 0; c < blockSize; ++c) eight |= uint64_t(texture[index[c][bx]]) << (8 * c);
                std::memcpy(row + bx * blockSize, &eight, sizeof eight);
            }
#endif
            for (int i = 0; i < warpGridColumns; ++i) {
                uEdge[i] += uDown[i];
                vEdge[i] += vDown[i];
            }
        }
    }
}

namespace {

struct WarpPoints {
    WarpPoint at[warpGridRows][warpGridColumns];
    WarpPoints() {
        for (int j = 0; j < warpGridRows; ++j)
            for (int i = 0; i < warpGridColumns; ++i) {
                WarpPoint& p = at[j][i];
                p.x = -164 + 8 * i;
                p.y = -104 + 8 * j;
                p.angle = std::atan2(double(p.y), double(p.x));
                p.distance = std::sqrt(double(p.x * p.x + p.y * p.y));
            }
    }
};

}  // namespace

const WarpPoint& warpPoint(int i, int j) {
    static const WarpPoints points;
    return points.at[j][i];
}

namespace {

// The grid points' distinct angles: points on one ray from the centre share theirs (a
// fifth of the grid), and the cosine of one angle with one twist is one double, so each
// is worked out once a frame. Each point's angle as an index into them, and its 5000 / r.
struct TunnelPoints {
    std::vector<double> angles;
    int angleOf[warpGridRows][warpGridColumns];
    double depth[warpGridRows][warpGridColumns];
    TunnelPoints() {
        std::map<uint64_t, int> seen;   // by the angle's bits
        for (int j = 0; j < warpGridRows; ++j)
            for (int i = 0; i < warpGridColumns; ++i) {
                const WarpPoint& p = warpPoint(i, j);
                const auto [at, added] = seen.try_emplace(std::bit_cast<uint64_t>(p.angle), int(angles.size()));
                if (added) angles.push_back(p.angle);
                angleOf[j][i] = at->second;
                depth[j][i] = 5000.0 / p.distance;
            }
    }
};

}  // namespace

void fillTunnelColumns(WarpGrid& grid, double twist) {
    static const TunnelPoints points;
    double wobble[warpGridRows * warpGridColumns];
    for (size_t k = 0; k < points.angles.size(); ++k) wobble[k] = 60.0 * std::cos(3.0 * points.angles[k] + twist);
    for (int j = 0; j < warpGridRows; ++j)
        for (int i = 0; i < warpGridColumns; ++i)
            grid.entry[j][i] = truncToInt32((wobble[points.angleOf[j][i]] + points.depth[j][i]) * 65536.0);
}
