// src/numbers/numbers.h — the show's arithmetic, one home for every folder: the 16.16
// fixed-point type, the 32-bit steps that wrap as the registers they were made for, and
// the one float-to-int conversion. Header only; includes nothing of the show.
#pragma once
#include <cstdint>
#include <type_traits>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

using Fixed16 = int32_t;   // 16.16 fixed point

// 16.16 steps wrap as 32-bit two's complement, done in uint32_t where int32_t would
// overflow; right shifts of int32_t are arithmetic.
inline constexpr int32_t wrapAdd(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
inline constexpr int32_t wrapSub(int32_t a, int32_t b) { return int32_t(uint32_t(a) - uint32_t(b)); }
inline constexpr int32_t wrapMul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
inline constexpr int32_t shiftLeft16(int32_t a) { return int32_t(uint32_t(a) << 16); }
// Truncating division; by 0 gives 0, and INT32_MIN / -1 wraps to INT32_MIN.
inline constexpr int32_t wrapDiv(int32_t n, int32_t d) {
    if (d == 0) return 0;
    if (d == -1) return wrapSub(0, n);
    return n / d;
}

// Float to int32 toward zero, with a result for every input: NaN and values outside the
// int32 range give INT32_MIN, the x86 conversion's "integer indefinite", which the show's
// arithmetic produced where C++ leaves the conversion undefined. On x86 that conversion
// itself is taken, with no test of the range.
inline constexpr int32_t truncToInt32(double f) {
#if defined(__SSE2__)
    if (!std::is_constant_evaluated()) return _mm_cvttsd_si32(_mm_set_sd(f));
#endif
    if (f > -2147483649.0 && f < 2147483648.0) return int32_t(f);
    return INT32_MIN;
}
