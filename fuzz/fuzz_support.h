// fuzz/fuzz_support.h — what the fuzz targets share: reading their option bytes off the
// front of an input and stopping on a broken invariant.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace fuzz {

// The input as the fuzzer hands it: option bytes are taken from the front (0 once the
// input is used up), the rest is the file the reader sees.
struct Input {
    const uint8_t* data = nullptr;
    size_t size = 0;

    uint8_t takeByte() {
        if (size == 0) return 0;
        const uint8_t b = *data;
        ++data;
        --size;
        return b;
    }
    uint16_t takeU16() {
        const uint16_t low = takeByte();
        return uint16_t(low | uint16_t(takeByte()) << 8);
    }
    std::vector<uint8_t> rest() const { return std::vector<uint8_t>(data, data + size); }
};

// A broken invariant is a finding like any sanitizer report: say which and abort, so
// that libFuzzer keeps the input.
inline void require(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

}  // namespace fuzz
