// Fuzz target of the packed-block decoder.
//
// Input: destination size (u16 plus one more bit: 0 to 131,071, so that the show's
// 65,536-byte blocks fit), stated packed size and cursor start for unpackBlock (u16
// each, the start modulo 64), then the packed stream. The destination is a heap block of exactly that
// size, so any write past it is caught; the bytes past what the decoder says it wrote
// must be untouched, a larger destination must not change a block that fit, the cursor
// form must decode the same window, and a block that decodes must survive the packer's
// round trip.
#include <algorithm>
#include <vector>

#include "data/data.h"
#include "fuzz_support.h"
#include "writers/pack.h"

namespace {

constexpr uint8_t untouched = 0xA5;
constexpr size_t roundTripLimit = 8192;   // the packer's search is slow on long inputs

bool sameResult(const UnpackResult& a, const UnpackResult& b) {
    return a.status == b.status && a.written == b.written && a.consumed == b.consumed;
}

void checkRoundTrip(const std::vector<uint8_t>& plain) {
    const std::vector<uint8_t> packed = packBlock(plain.data(), plain.size());
    std::vector<uint8_t> again(plain.size());
    const UnpackResult r = decodePackedBlock(packed.data(), packed.size(), again.data(), again.size());
    fuzz::require(r.status == UnpackStatus::ok, "a packed block decodes");
    fuzz::require(r.written == plain.size() && again == plain, "a packed block decodes to its input");
    fuzz::require(r.consumed <= packed.size(), "the decoder reads no more than the packed block");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const size_t low = in.takeU16();
    const size_t destinationBytes = low | size_t(in.takeByte() & 1) << 16;
    const size_t statedPacked = in.takeU16();
    const size_t cursorStart = in.takeU16() % 64;
    // An exact heap copy, so that a read past the stream is caught.
    const std::vector<uint8_t> packed = in.rest();

    std::vector<uint8_t> out(destinationBytes, untouched);
    const UnpackResult r = decodePackedBlock(packed.data(), packed.size(), out.data(), out.size());
    fuzz::require(r.written <= destinationBytes, "written stays within the destination");
    fuzz::require(r.consumed <= packed.size(), "consumed stays within the packed block");
    fuzz::require(std::vector<uint8_t>(out.begin() + long(r.written), out.end()) ==
                      std::vector<uint8_t>(out.size() - r.written, untouched),
                  "nothing is written past the reported end");

    if (r.status == UnpackStatus::ok) {
        std::vector<uint8_t> wider(destinationBytes + 4096, untouched);
        const UnpackResult w = decodePackedBlock(packed.data(), packed.size(), wider.data(), wider.size());
        fuzz::require(sameResult(r, w), "a block that fits decodes the same into more room");
        fuzz::require(std::equal(out.begin(), out.begin() + long(r.written), wider.begin()),
                      "a block that fits writes the same bytes into more room");
        if (r.written <= roundTripLimit)
            checkRoundTrip(std::vector<uint8_t>(out.begin(), out.begin() + long(r.written)));
    }

    // The cursor form: the window [start, start + stated) cut to the file.
    ByteCursor cursor{packed.data(), packed.size(), cursorStart};
    std::vector<uint8_t> viaCursor(destinationBytes, untouched);
    const UnpackResult c = unpackBlock(cursor, viaCursor.data(), viaCursor.size(), statedPacked);
    const size_t start = cursorStart < packed.size() ? cursorStart : packed.size();
    const size_t window = statedPacked < packed.size() - start ? statedPacked : packed.size() - start;
    fuzz::require(cursor.position == start + window, "the cursor moves past the block's window");
    const std::vector<uint8_t> windowCopy(packed.begin() + long(start), packed.begin() + long(start + window));
    std::vector<uint8_t> direct(destinationBytes, untouched);
    const UnpackResult d = decodePackedBlock(windowCopy.data(), windowCopy.size(), direct.data(), direct.size());
    fuzz::require(sameResult(c, d) && viaCursor == direct, "the cursor form decodes its window");
    return 0;
}
