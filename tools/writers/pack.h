// tools/writers/pack.h — the encoder for the show's packed blocks: LZ77 with a bit
// stream of tags interleaved with plain bytes (literals, long matches with the
// repeat-offset code, short matches, one-byte copies, the zero byte) and the end code.
// unpackBlock in src/data reads what it writes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

std::vector<uint8_t> packBlock(const uint8_t* data, size_t size);
