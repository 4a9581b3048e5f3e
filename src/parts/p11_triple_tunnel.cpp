// The triple tunnel: three end-on tunnels overlaid by adding their texture coordinates,
// read through three windows into the precalculated tunnel tables. At first the windows
// coincide and the picture is one tunnel with tripled coordinates; from position 58 the
// three vanishing points drift apart, each chasing its own point on a circling ellipse,
// the points a third of a turn apart. The texture scrolls one texel per tick both ways.
#include <bit>
#include <cmath>
#include <cstring>

#include "data/data.h"
#include "gfx/gfx.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 60;
constexpr int32_t driftPosition = 58;
constexpr int tunnelCount = 3;
constexpr double phaseStep = 0.02;
constexpr double thirdOfATurn[tunnelCount] = {0.0, 2.0943951024, 4.1887902048};
constexpr double ellipseWidth = 120.0;
constexpr double ellipseHeight = 80.0;
constexpr int windowCentreX = 160;   // the window that puts a table's centre mid-screen
constexpr int windowCentreY = 100;

struct Point { int x = windowCentreX, y = windowCentreY; };

struct TripleTunnel {
    Point origins[tunnelCount];
    // Where the origins head; computed by every render. Until the first one they name
    // the start, so a drift before any render stays put.
    Point targets[tunnelCount];
    float phase = 0.0f;
    int ticks = 0;
};

// One unit toward the target, on one axis.
void stepToward(int& coordinate, int target) {
    if (coordinate < target) ++coordinate;
    if (coordinate > target) --coordinate;
}

void aimTargets(TripleTunnel& s) {
    for (int k = 0; k < tunnelCount; ++k) {
        const double angle = s.phase + thirdOfATurn[k];
        s.targets[k].x = int(std::ceil(ellipseWidth * std::sin(angle) + windowCentreX));
        s.targets[k].y = int(std::ceil(ellipseHeight * std::cos(angle) + windowCentreY));
    }
}

// Sixteen bytes in the compiler's vector type: the wrapping byte adds of sixteen pixels'
// texture coordinates in one step.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
constexpr int laneCount = 16;

Bytes16 loadBytes(const uint8_t* p) {
    Bytes16 b;
    std::memcpy(&b, p, sizeof b);
    return b;
}

// Sixteen pixels from their texture coordinates, column u and row v. Interleaved, the
// bytes u, v of each pixel are its 16-bit texture offset v × 256 + u (low byte first),
// so each pixel is one offset read and one texture read. The offsets are widened to
// 32-bit lanes four at a time by a vector conversion, which WebAssembly does in one
// instruction; left to itself, the compiler widens them by shuffles against a zero
// vector, each some nine instructions in the browser. Natively both are the same few
// instructions.
typedef uint16_t Offsets8 __attribute__((vector_size(16)));
typedef uint32_t Offsets4 __attribute__((vector_size(16)));

void readTexture(const uint8_t* texture, Bytes16 u, Bytes16 v, uint8_t* out) {
    static_assert(std::endian::native == std::endian::little);
    const Offsets8 low = reinterpret_cast<Offsets8>(
        __builtin_shufflevector(u, v, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    const Offsets8 high = reinterpret_cast<Offsets8>(
        __builtin_shufflevector(u, v, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31));
    const Offsets4 offsets[laneCount / 4] = {
        __builtin_convertvector(__builtin_shufflevector(low, low, 0, 1, 2, 3), Offsets4),
        __builtin_convertvector(__builtin_shufflevector(low, low, 4, 5, 6, 7), Offsets4),
        __builtin_convertvector(__builtin_shufflevector(high, high, 0, 1, 2, 3), Offsets4),
        __builtin_convertvector(__builtin_shufflevector(high, high, 4, 5, 6, 7), Offsets4),
    };
    for (int n = 0; n < laneCount; ++n) out[n] = texture[offsets[n / 4][n % 4]];
}

// Each pixel adds the depths and the angles the three windows see there, plus the tick
// count, so the texture scrolls along and around at once. The sums are taken mod 256 in
// byte lanes, which is the sum's low byte as an int would give it. While the windows
// coincide (until the drift) the three reads are of the same bytes; they are still
// three loads and two adds, not one load tripled: the compiler turns d + d + d into a
// multiplication by 3, and WebAssembly has no byte-lane multiply, so there it becomes
// sixteen lanes taken out, multiplied and put back one at a time. Reads of the same
// cache lines cost next to nothing on either machine.
void drawTunnels(const TripleTunnel& s, uint8_t* target) {
    const uint8_t* depth[tunnelCount];
    const uint8_t* angle[tunnelCount];
    for (int k = 0; k < tunnelCount; ++k) {
        const int start = s.origins[k].y * tunnelColumns + s.origins[k].x;
        depth[k] = tunnelDepthTable + start;
        angle[k] = tunnelAngleTable + start;
    }
    const uint8_t* const texture = texture6;
    const Bytes16 scroll = Bytes16{} + static_cast<uint8_t>(s.ticks);
    for (int y = 0; y < screenHeight; ++y) {
        const int row = y * tunnelColumns;
        uint8_t* out = target + y * screenWidth;
        for (int x = 0; x < screenWidth; x += laneCount) {
            const int a = row + x;
            const Bytes16 u = loadBytes(depth[0] + a) + loadBytes(depth[1] + a) + loadBytes(depth[2] + a) + scroll;
            const Bytes16 v = loadBytes(angle[0] + a) + loadBytes(angle[1] + a) + loadBytes(angle[2] + a) + scroll;
            readTexture(texture, u, v, out + x);
        }
    }
}

void setUp(TripleTunnel& s) {
    clearFrame(backBuffer);
    std::memset(displayMemory, 0, frameBytes);
    fadeInFromBlack(paletteBank5);
    clearSyncFlags({3});
    s = TripleTunnel{};
}

void update(TripleTunnel& s) {
    fadeStep();
    // Kept set on purpose: every later tick fades toward black again.
    if (syncFlag3.load(std::memory_order_relaxed)) clearTargetPalette();
    s.phase = float(s.phase + phaseStep);
    ++s.ticks;
    if (songPosition >= driftPosition)
        for (int k = 0; k < tunnelCount; ++k) {
            stepToward(s.origins[k].x, s.targets[k].x);
            stepToward(s.origins[k].y, s.targets[k].y);
        }
}

void render(TripleTunnel& s) {
    aimTargets(s);
    drawTunnels(s, backBuffer);
    presentFrame(backBuffer);
}

const Sequence<TripleTunnel> sequence{
    .name = "triple tunnel",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"ticks", [](const TripleTunnel& s) -> int64_t { return s.ticks; }},
        {"origin1X", [](const TripleTunnel& s) -> int64_t { return s.origins[0].x; }},
        {"origin1Y", [](const TripleTunnel& s) -> int64_t { return s.origins[0].y; }},
        {"origin2X", [](const TripleTunnel& s) -> int64_t { return s.origins[1].x; }},
        {"origin2Y", [](const TripleTunnel& s) -> int64_t { return s.origins[1].y; }},
        {"origin3X", [](const TripleTunnel& s) -> int64_t { return s.origins[2].x; }},
        {"origin3Y", [](const TripleTunnel& s) -> int64_t { return s.origins[2].y; }},
        {"target1X", [](const TripleTunnel& s) -> int64_t { return s.targets[0].x; }},
        {"target1Y", [](const TripleTunnel& s) -> int64_t { return s.targets[0].y; }},
        {"target2X", [](const TripleTunnel& s) -> int64_t { return s.targets[1].x; }},
        {"target2Y", [](const TripleTunnel& s) -> int64_t { return s.targets[1].y; }},
        {"target3X", [](const TripleTunnel& s) -> int64_t { return s.targets[2].x; }},
        {"target3Y", [](const TripleTunnel& s) -> int64_t { return s.targets[2].y; }},
    },
};

}  // namespace

const ShowSequence tripleTunnel = showSequence<TripleTunnel, sequence>();
