// src/toolkit/points.cpp — the 256-step rotation tables, the integer point rotation and
// the perspective step.
#include <cmath>
#include <numbers>

#include "toolkit/toolkit.h"

int32_t sinTable256[256] = {};
int32_t cosTable256[256] = {};

namespace {

constexpr double tableAngleStep = 0.0078125;   // 1/128: 256 steps to the turn
constexpr double tableScale = 65536.0;
constexpr int screenCentreX = 160;
constexpr int screenCentreY = 100;

// The products and sums wrap as 32-bit two's complement; the shift by 16 is arithmetic.
int32_t wrap(uint32_t value) { return static_cast<int32_t>(value); }
uint32_t mul(int32_t a, int32_t b) { return static_cast<uint32_t>(a) * static_cast<uint32_t>(b); }

// Signed division truncating toward zero; the one quotient that does not fit (−2^31 / −1)
// wraps to −2^31 instead of trapping.
int32_t divideTruncating(int32_t numerator, int32_t denominator) {
    if (denominator == -1) {
        return wrap(0u - static_cast<uint32_t>(numerator));
    }
    return numerator / denominator;
}

}  // namespace

void buildRotationTables() {
    for (int i = 0; i < 256; ++i) {
        const double angle = i * std::numbers::pi * tableAngleStep;
        sinTable256[i] = static_cast<int32_t>(std::sin(angle) * tableScale);
        cosTable256[i] = static_cast<int32_t>(std::cos(angle) * tableScale);
    }
}

void rotatePoints(const PointRecord* src, PointRecord* dst, int first, int end, int angleA,
                  int angleB, int angleC) {
    const int32_t sa = sinTable256[angleA & 255], ca = cosTable256[angleA & 255];
    const int32_t sb = sinTable256[angleB & 255], cb = cosTable256[angleB & 255];
    const int32_t sc = sinTable256[angleC & 255], cc = cosTable256[angleC & 255];
    for (int i = first; i < end; ++i) {
        const int32_t x = src[i].x, y = src[i].y, z = src[i].z;
        const int32_t x1 = wrap(mul(cb, x) - mul(sb, z)) >> 16;
        // ny is the negated y of the x-y turn; the y-z turn below accounts for the sign.
        const int32_t ny = wrap(0u - mul(cc, y) - mul(sc, x1)) >> 16;
        const int32_t z1 = wrap(mul(cb, z) + mul(sb, x)) >> 16;
        const int32_t xr = wrap(mul(cc, x1) - mul(sc, y)) >> 16;
        const int32_t yr = wrap(0u - mul(ca, ny) + mul(sa, z1)) >> 16;
        const int32_t zr = wrap(mul(ca, z1) + mul(sa, ny)) >> 16;
        dst[i].x = xr;
        dst[i].y = yr;
        dst[i].z = zr == 0 ? 1 : zr;
    }
}

void projectPoints(PointRecord* points, int count, int zOffset) {
    for (int i = 0; i < count; ++i) {
        PointRecord& p = points[i];
        int32_t z = wrap(static_cast<uint32_t>(p.z) + static_cast<uint32_t>(zOffset));
        if (z == 0) {
            z = 1;
        }
        p.z = z;
        p.x = wrap(static_cast<uint32_t>(divideTruncating(wrap(mul(p.x, 256)), z)) + screenCentreX);
        p.y = wrap(static_cast<uint32_t>(divideTruncating(wrap(mul(p.y, 256)), z)) + screenCentreY);
    }
}
