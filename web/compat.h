// Included first in every source of the web build: what the C++20 library of Debian's
// Emscripten (libc++ 14) lacks and the show uses.
#pragma once
#include <bit>

#if !defined(__cpp_lib_bit_cast)
namespace std {
template <class To, class From>
constexpr To bit_cast(const From& from) noexcept {
    return __builtin_bit_cast(To, from);
}
}  // namespace std
#endif

// libxmp's header includes <emscripten.h> inside its extern "C" block, where the C++
// parts of that header cannot stand; included here first, its guard keeps it out there.
#include <emscripten.h>
