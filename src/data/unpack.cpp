// The packed-block decoder. Every read of the stream and every write or copy into the
// destination is checked, so a damaged block stops with a status instead of touching
// memory outside its two spans.
#include <algorithm>

#include "data/data.h"

namespace {

// Any gamma value at or above this cannot name a length or an offset inside a buffer
// of this program; stopping there keeps the doubling from overflowing.
constexpr uint32_t gammaLimit = 1u << 30;

struct Decoder {
    const uint8_t* in = nullptr;
    size_t inSize = 0;
    size_t inPos = 0;
    uint8_t* out = nullptr;
    size_t outSize = 0;
    size_t outPos = 0;
    uint32_t tag = 0;
    int tagBits = 0;
    UnpackStatus fault = UnpackStatus::ok;

    bool failed() const { return fault != UnpackStatus::ok; }
    void fail(UnpackStatus status) {
        if (!failed()) fault = status;
    }

    // A data byte; 0 once the stream is exhausted (the fault is recorded).
    uint32_t byte() {
        if (inPos >= inSize) {
            fail(UnpackStatus::pastPackedSize);
            return 0;
        }
        return in[inPos++];
    }

    uint32_t bit() {
        if (tagBits == 0) {
            tag = byte();
            tagBits = 8;
        }
        --tagBits;
        return (tag >> tagBits) & 1u;
    }

    uint32_t gamma() {
        uint32_t v = 1;
        uint32_t more = 1;
        while (more != 0 && !failed()) {
            more = bit();
            const uint32_t data = bit();
            if (v >= gammaLimit) {
                fail(UnpackStatus::pastDestination);
                return 0;
            }
            v = 2 * v + data;
        }
        return v;
    }

    void copy(size_t offset, size_t length) {
        if (offset > outPos) {
            fail(UnpackStatus::offsetBeforeStart);
            return;
        }
        if (length > outSize - outPos) {
            fail(UnpackStatus::pastDestination);
            return;
        }
        // Byte by byte on purpose: an offset below the length repeats fresh output.
        uint8_t* p = out + outPos;
        const uint8_t* from = p - offset;
        for (size_t i = 0; i < length; ++i) p[i] = from[i];
        outPos += length;
    }

    void put(uint8_t value) {
        if (outPos >= outSize) {
            fail(UnpackStatus::pastDestination);
            return;
        }
        out[outPos++] = value;
    }
};

}  // namespace

UnpackResult decodePackedBlock(const uint8_t* packed, size_t packedSize, uint8_t* destination,
                               size_t destinationBytes) {
    Decoder d;
    d.in = packed;
    d.inSize = packedSize;
    d.out = destination;
    d.outSize = destinationBytes;
    size_t lastOffset = 0;
    bool lastOffsetSet = false;   // only a long match of this same block sets it
    bool ended = false;
    while (!ended && !d.failed()) {
        if (d.bit() == 0) {
            const uint32_t literal = d.byte();
            if (!d.failed()) d.put(uint8_t(literal));
        } else if (d.bit() == 0) {
            const uint32_t g = d.gamma();
            if (d.failed()) break;
            if (g == 2) {
                const uint32_t length = d.gamma();
                if (d.failed()) break;
                if (!lastOffsetSet) {
                    d.fail(UnpackStatus::repeatOffsetUnset);
                    break;
                }
                d.copy(lastOffset, length);
            } else {
                const size_t offset = size_t(g - 3) * 256 + d.byte();
                lastOffset = offset;
                lastOffsetSet = true;
                size_t length = d.gamma();
                if (d.failed()) break;
                if (offset <= 127) length += 2;
                d.copy(offset, length);
            }
        } else if (d.bit() == 0) {
            const uint32_t b = d.byte();
            if (d.failed()) break;
            if ((b >> 1) == 0) {
                ended = true;
            } else {
                d.copy(b >> 1, 2 + (b & 1u));
            }
        } else {
            uint32_t offset = 0;
            for (int i = 0; i < 4; ++i) offset = (offset << 1) | d.bit();
            if (d.failed()) break;
            if (offset == 0) {
                d.put(0);
            } else {
                d.copy(offset, 1);
            }
        }
    }
    UnpackResult result;
    result.status = d.fault;
    result.written = d.outPos;
    result.consumed = d.inPos;
    return result;
}

UnpackResult unpackBlock(ByteCursor& file, uint8_t* destination, size_t destinationBytes,
                         size_t packedSize) {
    const size_t start = std::min(file.position, file.size);
    const size_t available = std::min(packedSize, file.size - start);
    file.position = start + available;
    return decodePackedBlock(file.bytes + start, available, destination, destinationBytes);
}
