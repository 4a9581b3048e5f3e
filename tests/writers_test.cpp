// The packed-block encoder and decoder, the PCX writer and the show's PCX decoders, and
// both against netpbm's own PCX tools.
#include <gtest/gtest.h>

#include <bit>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "data/data.h"
#include "platform/platform.h"
#include "support/test_support.h"
#include "writers/pack.h"
#include "writers/pcx.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Builds packed streams bit by bit, independently of the encoder, so that a case states
// exactly the codes it holds.
class StreamBuilder {
public:
    // Sends the low `count` bits of `value`, highest first, so `bits(0b110, 3)` lays down 1, 1, 0
    // in the order the decoder reads them. Bits above `count` are dropped.
    StreamBuilder& bits(unsigned value, int count) {
        for (int j = count - 1; j >= 0; --j) bit((value >> j) & 1u);
        return *this;
    }
    // Appends a whole byte at the current end, outside the bit stream. A tag byte that still has
    // free bits stays where it is, so later bits go back into it, ahead of this byte.
    StreamBuilder& byte(unsigned v) {
        bytes_.push_back(uint8_t(v));
        return *this;
    }
    // Writes the bits of `v` below its leading one as pairs: a continuation bit, then the value
    // bit. For 5 (binary 101) the pairs are 1,0 and 0,1; for 2 the single pair is 0,0. The leading
    // one is implied, so 2 is the smallest number this can express; 0 and 1 would write no bits.
    StreamBuilder& gamma(unsigned v) {
        for (int j = std::bit_width(v) - 2; j >= 0; --j) bits((j > 0 ? 2u : 0u) | ((v >> j) & 1u), 2);
        return *this;
    }
    StreamBuilder& literal(unsigned v) { return bits(0, 1).byte(v); }
    // The offset is split: `low` is its low byte and `g` minus 3 the part above, so g = 4 with low
    // = 44 means 256 + 44 = 300. `length` is the coded length, to which the decoder adds two for
    // offsets below 128. The raw byte has to sit between the two gamma numbers.
    StreamBuilder& longMatch(unsigned g, unsigned low, unsigned length) {
        return bits(0b10, 2).gamma(g).byte(low).gamma(length);
    }
    // With 2 as the first number there is no offset byte; the length follows at once, and the copy
    // uses the offset of an earlier long match. After offset 5, `repeat(3)` copies three bytes
    // from five back, with no two added.
    StreamBuilder& repeat(unsigned length) { return bits(0b10, 2).gamma(2).gamma(length); }
    // The byte holds the offset in its upper seven bits and the length less two in its lowest:
    // 0x05 is offset 2 and length 3, 0x04 is offset 2 and length 2.
    StreamBuilder& shortMatch(unsigned b) { return bits(0b110, 3).byte(b); }
    // Four bits of offset, 0 to 15. Zero cannot be a distance, so it stands for writing a zero
    // byte instead of copying one.
    StreamBuilder& single(unsigned offset) { return bits(0b111, 3).bits(offset, 4); }
    // Offset zero in a short match marks the end, so a stream closes with the bits 1, 1, 0 and a
    // 0x00 byte.
    StreamBuilder& end() { return shortMatch(0); }
    Bytes take() { return bytes_; }

private:
    // Reserves a tag byte only when a bit is needed and none is free, and fills it from the top
    // bit down. Hence the tag byte for a ninth literal lands after the eighth literal's value, not
    // directly after the eighth bit. `left_` counts the free bits.
    void bit(unsigned b) {
        if (left_ == 0) {
            tagAt_ = bytes_.size();
            bytes_.push_back(0);
            left_ = 8;
        }
        --left_;
        if (b) bytes_[tagAt_] |= uint8_t(1u << left_);
    }
    Bytes bytes_;
    // An index rather than a pointer, because growing `bytes_` can move its storage. It is needed
    // at all because raw bytes may have been appended since the tag byte was reserved.
    size_t tagAt_ = 0;
    int left_ = 0;
};

Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Decodes into a destination of exactly `room` bytes, so that a sanitizer sees any stray
// access.
UnpackResult decode(const Bytes& packed, size_t room, Bytes& out) {
    // The filler 0xAA marks bytes the decoder did not write.
    out.assign(room, 0xAA);
    return decodePackedBlock(packed.data(), packed.size(), out.data(), out.size());
}

// ---------------------------------------------------------------------------------------
// Decoder

Bytes ramp256() {
    StreamBuilder s;
    for (unsigned i = 0; i < 256; ++i) s.literal(i);
    // Offset (4 - 3) * 256 + 0 = 256 reaches back exactly to the first literal, so the copy yields
    // 0, 1, 2. With one literal fewer it would point before the start.
    return s.longMatch(4, 0x00, 3).end().take();
}

Bytes ramp256Expected() {
    Bytes v;
    for (unsigned i = 0; i < 256; ++i) v.push_back(uint8_t(i));
    v.insert(v.end(), {0, 1, 2});
    return v;
}

// 128 literals, then a long match of coded length 2 from offset 128 (taken as coded) and
// one from offset 127 (two longer).
Bytes adjustmentEdge() {
    StreamBuilder s;
    for (unsigned i = 0; i < 128; ++i) s.literal(i);
    // With 128 bytes written, offset 128 reads indices 0 and 1. That moves the position to 130,
    // where offset 127 starts at index 3 and the coded 2 becomes four bytes: 3, 4, 5, 6.
    return s.longMatch(3, 0x80, 2).longMatch(3, 0x7F, 2).end().take();
}

Bytes adjustmentEdgeExpected() {
    Bytes v;
    for (unsigned i = 0; i < 128; ++i) v.push_back(uint8_t(i));
    v.insert(v.end(), {0, 1, 3, 4, 5, 6});
    return v;
}

struct DecodeCase {
    const char* why;
    Bytes packed;
    Bytes expected;
    // Bytes the decoder must report as read; 0 stands for the whole of `packed`, which spares the
    // built streams a count by hand. A real number is needed where padding follows the end code.
    size_t consumed;
};

TEST(UnpackBlock, DecodesEveryCode) {
    // The tag bytes written by hand read as bits: 0x36 is 0, 0, then 1 1 0 and 1 1 0, so two
    // literals, a short match and the end code. In the g = 3 case 0x04 gives five literals, the 1
    // 0 of a long match and the first bit of g; 0xB8 goes on with 1 (g is 3), 0 1 (length 3,
    // copied as 5) and 1 1 0 for the end.
    const DecodeCase cases[] = {
        {"eight literals per tag byte; the ninth tag byte sits after the eighth literal",
         {0x00, 1, 2, 3, 4, 5, 6, 7, 8, 0x60, 9, 0x00}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 12},
        {"tag bits 1,1,1 then 0,0,0,0 write one zero byte", {0xE1, 0x80, 0x00}, {0}, 3},
        {"short-match byte 0x05 copies three bytes from offset 2", {0x36, 'A', 'B', 0x05, 0x00},
         text("ABABA"), 5},
        {"short-match byte 0x04 copies two bytes from offset 2", {0x36, 'A', 'B', 0x04, 0x00},
         text("ABAB"), 5},
        {"short-match byte 0x01 ends the block; what follows is padding", {0x60, 'A', 0x01, 0xFF, 0xFF},
         text("A"), 3},
        {"one-byte copy from offset 3",
         StreamBuilder().literal('x').literal('y').literal('z').single(3).end().take(), text("xyzx"), 0},
        {"g = 3, byte 0x05: offset 5, length gamma + 2; the second tag byte comes mid-gamma",
         {0x04, 'A', 'B', 'C', 'D', 'E', 0xB8, 0x05, 0x00}, text("ABCDEABCDE"), 9},
        {"g = 4, byte 0x00: offset 256 and the length as coded", ramp256(), ramp256Expected(), 0},
        {"offset 127 still gets the +2, offset 128 does not", adjustmentEdge(), adjustmentEdgeExpected(), 0},
        {"offset 1 longer than the offset repeats the byte just written",
         StreamBuilder().literal('q').longMatch(3, 1, 8).end().take(), text("qqqqqqqqqqq"), 0},
        {"g = 2 reuses the last long offset across a short match, length unadjusted",
         StreamBuilder()
             .literal('A').literal('B').literal('C').literal('D').literal('E')
             .longMatch(3, 5, 2).shortMatch(0x04).repeat(3).end().take(),
         text("ABCDEABCDCDBCD"), 0},
    };
    for (const DecodeCase& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes out;
        // The room equals the expected size, so a stream that decodes to even one byte more cannot
        // end with `ok`.
        const UnpackResult r = decode(c.packed, c.expected.size(), out);
        EXPECT_EQ(r.status, UnpackStatus::ok);
        EXPECT_EQ(r.written, c.expected.size());
        EXPECT_EQ(out, c.expected);
        EXPECT_EQ(r.consumed, c.consumed ? c.consumed : c.packed.size());
    }
}

TEST(UnpackBlock, LeavesTheRestOfALargerDestinationAlone) {
    Bytes out;
    // The stream makes five bytes in a room of eight. A destination that is not filled is still a
    // success, and the caller learns the real size from `written`.
    const UnpackResult r = decode({0x36, 'A', 'B', 0x05, 0x00}, 8, out);
    EXPECT_EQ(r.status, UnpackStatus::ok);
    EXPECT_EQ(r.written, 5u);
    EXPECT_EQ(out, Bytes({'A', 'B', 'A', 'B', 'A', 0xAA, 0xAA, 0xAA}));
}

struct DamageCase {
    const char* why;
    Bytes packed;
    // Decides which limit is met first: a generous room lets the packed data run out, a tight one
    // makes the destination the limit.
    size_t room;
    UnpackStatus status;
};

TEST(UnpackBlock, RejectsDamagedStreams) {
    // After the two bits of the code come 510 one bits, 255 pairs of a single gamma number. The
    // status expected below is `pastDestination`, not `pastPackedSize`: the decoder has to give up
    // once the number outgrows the destination, before the input runs out.
    Bytes endless(64, 0xFF);
    endless[0] = 0xBF;   // 1 0: a long match, then continuation bits that never stop
    // The reach of the bad copies: `shortMatch(0x06)` asks for offset 3 and `longMatch(4, 44, 2)`
    // for offset 300, both with one byte written. `longMatch(3, 1, 20)` would copy 22 bytes with
    // nine free. The `shortMatch(0x04)` before a repeat is valid by itself, offset 2 after two
    // literals, and shows that short matches do not set the offset to be repeated.
    const DamageCase cases[] = {
        {"an empty block", {}, 16, UnpackStatus::pastPackedSize},
        {"literals without an end code", {0x00, 'a', 'b'}, 16, UnpackStatus::pastPackedSize},
        {"a code cut off inside its gamma number", {0xBF}, 16, UnpackStatus::pastPackedSize},
        {"a short match whose byte is missing", {0xC0}, 16, UnpackStatus::pastPackedSize},
        {"more literals than the destination holds",
         StreamBuilder().literal(1).literal(2).literal(3).end().take(), 2, UnpackStatus::pastDestination},
        {"a zero byte with no room", StreamBuilder().single(0).end().take(), 0, UnpackStatus::pastDestination},
        {"a copy longer than the room left", StreamBuilder().literal(7).longMatch(3, 1, 20).end().take(), 10,
         UnpackStatus::pastDestination},
        {"a gamma number that never ends", endless, 1 << 16, UnpackStatus::pastDestination},
        {"g = 2 before any long match", StreamBuilder().literal(1).literal(2).repeat(2).end().take(), 16,
         UnpackStatus::repeatOffsetUnset},
        {"g = 2 after only short matches",
         StreamBuilder().literal(1).literal(2).shortMatch(0x04).repeat(2).end().take(), 16,
         UnpackStatus::repeatOffsetUnset},
        {"a short match reaching before the start", StreamBuilder().literal(1).shortMatch(0x06).end().take(), 16,
         UnpackStatus::offsetBeforeStart},
        {"a one-byte copy at the very start", StreamBuilder().single(15).end().take(), 16,
         UnpackStatus::offsetBeforeStart},
        {"a far long match reaching before the start",
         StreamBuilder().literal(1).longMatch(4, 44, 2).end().take(), 1024, UnpackStatus::offsetBeforeStart},
    };
    for (const DamageCase& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes out;
        const UnpackResult r = decode(c.packed, c.room, out);
        EXPECT_EQ(r.status, c.status);
        // Where exactly a failure stops is left open; the counts have to stay within the two
        // buffers.
        EXPECT_LE(r.written, c.room);
        EXPECT_LE(r.consumed, c.packed.size());
    }
}

TEST(UnpackBlock, ReadsTheNextBlockOfAFileAndStopsAtTheFileEnd) {
    const Bytes first = StreamBuilder().literal('a').end().take();
    const Bytes second = StreamBuilder().literal('b').literal('c').end().take();
    // `first` is three bytes long (tag, letter, end byte) and `second` four, so the padded file
    // comes to 10 bytes.
    Bytes file = first;
    file.resize(6, 0x55);   // padded to a packed size of 6
    file.insert(file.end(), second.begin(), second.end());

    ByteCursor cursor{file.data(), file.size(), 0};
    Bytes out(4, 0);
    // The stream itself ends after three bytes, but the cursor must advance by the packed size of
    // 6, or the next call would start inside the padding.
    UnpackResult r = unpackBlock(cursor, out.data(), out.size(), 6);
    EXPECT_EQ(r.status, UnpackStatus::ok);
    EXPECT_EQ(cursor.position, 6u);
    EXPECT_EQ(out[0], 'a');
    r = unpackBlock(cursor, out.data(), out.size(), second.size());
    EXPECT_EQ(r.status, UnpackStatus::ok);
    EXPECT_EQ(cursor.position, file.size());
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 2), text("bc"));

    // A packed size beyond the file: the stream may use only what is there.
    ByteCursor cut{file.data(), file.size() - 1, 6};
    // Three of the four bytes are left, and the missing one is the end code's byte. The cursor has
    // to stop at the file end, 9, instead of moving on by the full packed size to 10.
    r = unpackBlock(cut, out.data(), out.size(), second.size());
    EXPECT_EQ(r.status, UnpackStatus::pastPackedSize);
    EXPECT_EQ(cut.position, file.size() - 1);
}

// ---------------------------------------------------------------------------------------
// Encoder

Bytes noise(size_t n, uint32_t seed) {
    // Raw engine output and no distribution: the standard fixes the sequence of `mt19937` for a
    // seed, so the compression limits below meet the same bytes on every platform.
    std::mt19937 rng(seed);
    Bytes v(n);
    for (uint8_t& b : v) b = uint8_t(rng());
    return v;
}

// A 320x200 picture with what real pictures hold: gradients, flat areas, a repeated
// motif, a little noise.
Bytes picture() {
    std::mt19937 rng(7);
    Bytes v(screenBytes);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            // Later steps override earlier ones: a diagonal ramp from 0 to 172, tiles of 40 by 25
            // with values 200 to 206, then a block of zeros at columns 101 to 139 and rows 51 to
            // 149. The change of one, in about one pixel of 16, comes last and so touches the
            // block as well.
            uint8_t c = uint8_t((x + y) / 3);
            if ((x / 40 + y / 25) % 3 == 0) c = uint8_t(200 + (x * y) % 7);
            if (x > 100 && x < 140 && y > 50 && y < 150) c = 0;
            if (rng() % 16 == 0) c = uint8_t(c + 1);
            v[size_t(y) * screenWidth + size_t(x)] = c;
        }
    return v;
}

Bytes textLike() {
    const std::string words[] = {"mode ", "thirteen ", "pixels ", "palette ", "three ", "twenty ", "frame "};
    std::mt19937 rng(3);
    std::string s;
    while (s.size() < 20000) s += words[rng() % 7];
    return text(s);
}

// Runs of one byte with single changes between them: offset-1 matches, one-byte copies and
// repeats of the same offset.
Bytes runs() {
    Bytes v;
    std::mt19937 rng(5);
    while (v.size() < 30000) {
        // Five possible values and run lengths of 1 to 300. The extra byte after a run may happen
        // to equal its value and then just lengthens it.
        const uint8_t value = uint8_t(rng() % 5);
        v.insert(v.end(), 1 + rng() % 300, value);
        v.push_back(uint8_t(rng()));
    }
    return v;
}

// Rows that repeat the row above with small changes: a long offset used again and again.
Bytes rowsAlike() {
    Bytes v = noise(320, 11);
    std::mt19937 rng(9);
    while (v.size() < 32000) {
        // Copied first, because inserting a vector's own range could move the storage the
        // iterators point into. Each row starts from the one before, so the changes add up. The
        // first row is noise, which leaves little to gain except from the match 320 bytes back.
        Bytes row(v.end() - 320, v.end());
        row[rng() % screenWidth] ^= 0x10;
        v.insert(v.end(), row.begin(), row.end());
    }
    return v;
}

struct PackCase {
    const char* why;
    Bytes data;
    // 0 means that no ratio applies: the packed size may then be at most four bytes. A tag byte,
    // one literal and the end byte make three.
    double maxRatio;   // packed size / input size at most
};

TEST(PackBlock, RoundTripsVariedDataCompactly) {
    // Noise sent as literals costs one tag bit and eight data bits a byte, 5,625 bytes for 5,000;
    // the extra 0.01 leaves 50 for the end code. For the 65,536 zeros a ratio of 0.001 allows 65
    // bytes.
    const PackCase cases[] = {
        {"empty", {}, 0},
        {"one byte", {0x42}, 0},
        {"one zero byte", {0x00}, 0},
        {"noise costs at most nine bits a byte", noise(5000, 1), 9.0 / 8 + 0.01},
        {"all zeros", Bytes(65536, 0), 0.001},
        {"one value repeated", Bytes(70000, 0xC3), 0.001},
        {"runs", runs(), 0.12},
        {"text-like", textLike(), 0.35},
        {"rows like the row above", rowsAlike(), 0.06},
        {"a 64,000-byte picture", picture(), 0.30},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.why);
        const Bytes packed = packBlock(c.data.data(), c.data.size());
        Bytes out;
        const UnpackResult r = decode(packed, c.data.size(), out);
        ASSERT_EQ(r.status, UnpackStatus::ok);
        EXPECT_EQ(r.written, c.data.size());
        // The encoder must not leave bytes behind its end code, so the decoder has to have read
        // the whole block.
        EXPECT_EQ(r.consumed, packed.size());
        EXPECT_TRUE(out == c.data);
        if (c.maxRatio > 0) {
            EXPECT_LE(double(packed.size()), c.maxRatio * double(c.data.size()));
        } else {
            EXPECT_LE(packed.size(), 4u);
        }
    }
}

// ---------------------------------------------------------------------------------------
// PCX

Bytes rampPalette() {
    Bytes p(768);
    // Levels stay within 0 to 63. The writer scales them up by four and the palette decoder
    // divides by four again, so the round trip can be exact.
    for (int i = 0; i < colourTableBytes; ++i) p[size_t(i)] = uint8_t((i * 5 + i / 3) % 64);
    return p;
}

// Every value, with runs of 1..70 so that runs split at 63 and values >= 0xC0 occur alone.
Bytes testPicture(int width, int height) {
    Bytes v(size_t(width) * size_t(height));
    size_t i = 0;
    unsigned value = 0;
    unsigned run = 1;
    while (i < v.size()) {
        for (unsigned k = 0; k < run && i < v.size(); ++k) v[i++] = uint8_t(value);
        // This step visits all 256 values before it repeats, beginning 0, 11, 162, 117, so
        // neighbouring runs differ and cannot merge. The first 256 runs take 8,536 bytes, well
        // inside a 320x200 picture.
        value = (value * 37 + 11) & 0xFF;
        // Lengths go 1, 2, up to 70 and back to 1. The writer has to split a run of 70 into 63 and
        // 7.
        run = run % 70 + 1;
    }
    return v;
}

// Little-endian, as PCX stores its 16-bit numbers: the bytes 0x3F 0x01 give 319.
unsigned word(const Bytes& b, size_t at) { return b[at] | unsigned(b[at + 1]) << 8; }

TEST(Pcx, WriterOutputDecodesToThePictureAndPalette) {
    const Bytes pixels = testPicture(320, 200);
    const Bytes palette = rampPalette();
    const Bytes file = writePcx(screenWidth, screenHeight, pixels.data(), palette.data());
    EXPECT_EQ(file[0], 0x0A);
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[3], 8);
    EXPECT_EQ(file[65], 1);
    // The corner coordinates are inclusive, so 320 columns read as 319 and 200 rows as 199,
    // whereas the bytes per line are a plain count.
    EXPECT_EQ(word(file, 8), 319u);
    EXPECT_EQ(word(file, 10), 199u);
    EXPECT_EQ(word(file, 66), 320u);
    // The marker byte stands directly before the 768 palette bytes that close the file.
    EXPECT_EQ(file[file.size() - 769], 0x0C);

    Bytes picture(pcxPictureBytes, 0);
    Bytes decodedPalette(768, 0);
    EXPECT_EQ(decodePcxPicture(file, picture.data(), 0), PcxStatus::ok);
    EXPECT_EQ(decodePcxPalette(file, decodedPalette.data()), PcxStatus::ok);
    EXPECT_TRUE(picture == pixels);
    EXPECT_EQ(decodedPalette, palette);
}

TEST(Pcx, OddWidthsArePaddedToEvenLines) {
    // Values below 0xC0 without repeats need no run codes, so the bytes between the 128-byte
    // header and the 769-byte tail can be compared as plain pixels.
    const Bytes pixels = {1, 2, 3, 4, 5, 6};
    const Bytes file = writePcx(3, 2, pixels.data(), rampPalette().data());
    EXPECT_EQ(word(file, 66), 4u);
    // Two lines of four bytes: 1 2 3 pad, 4 5 6 pad.
    EXPECT_EQ(Bytes(file.begin() + 128, file.end() - 769), Bytes({1, 2, 3, 0, 4, 5, 6, 0}));
}

Bytes withHeader(const Bytes& data) {
    // A header of zeros is enough: the decoder is expected to accept it, which leaves the run
    // codes as the one thing these cases vary.
    Bytes file(pcxHeaderBytes, 0);
    file.insert(file.end(), data.begin(), data.end());
    return file;
}

struct RunCase {
    const char* why;
    Bytes data;       // after the header
    Bytes first;      // the first pixels decoded
    size_t endsAt;    // where the end-of-file fill of 0xFF begins
};

TEST(Pcx, DecodesRunCodesAndFillsPastTheEndWith255) {
    // A byte from 0xC0 up is a run code with the count in its low six bits. In the fourth case
    // 0xC4 asks for four pixels but finds no value, so four of 0xFF follow the 0x03 and the
    // ordinary fill goes on from pixel 5.
    const RunCase cases[] = {
        {"0xC0 writes nothing and takes its value byte", {0xC0, 0x55, 0x07}, {0x07}, 1},
        {"0xC1 0xC5 writes one pixel of 0xC5", {0xC1, 0xC5, 0x02}, {0xC5, 0x02}, 2},
        {"a run of 63", {0xFF, 0x09}, Bytes(63, 0x09), 63},
        {"a file ending after a run code takes 0xFF as the value", {0x03, 0xC4}, {0x03, 0xFF, 0xFF, 0xFF, 0xFF}, 5},
        {"a file ending early", {0x01, 0x02}, {0x01, 0x02}, 2},
        {"a file with no pixel data at all", {}, {}, 0},
    };
    for (const RunCase& c : cases) {
        SCOPED_TRACE(c.why);
        // 0x11 occurs in none of the cases, so a pixel the decoder left alone cannot pass for a
        // decoded or filled one.
        Bytes picture(pcxPictureBytes, 0x11);
        EXPECT_EQ(decodePcxPicture(withHeader(c.data), picture.data(), 0), PcxStatus::ok);
        EXPECT_EQ(Bytes(picture.begin(), picture.begin() + long(c.first.size())), c.first);
        // `FAIL` leaves the whole test at the first wrong pixel, so a broken fill is reported once
        // and not tens of thousands of times.
        for (size_t i = c.endsAt; i < picture.size(); ++i)
            if (picture[i] != 0xFF) FAIL() << "pixel " << i << " is " << int(picture[i]);
    }
}

TEST(Pcx, StopsAtExactly64000BytesAndRejectsARunAcrossThem) {
    Bytes data;
    for (int i = 0; i < 1015; ++i) data.insert(data.end(), {0xFF, 0x01});   // 63,945 bytes
    Bytes exact = data;
    exact.insert(exact.end(), {0xF7, 0x02, 0xFF, 0x03});   // 55 more: 64,000, then ignored
    Bytes picture(pcxPictureBytes, 0);
    EXPECT_EQ(decodePcxPicture(withHeader(exact), picture.data(), 0), PcxStatus::ok);
    EXPECT_EQ(picture.back(), 0x02);

    // 0xF7 above is a run of 55 and lands exactly on the end. 0xF8 is one longer, and has to be an
    // error rather than a run cut to fit.
    Bytes across = data;
    across.insert(across.end(), {0xF8, 0x02});   // 56: one past the end
    EXPECT_EQ(decodePcxPicture(withHeader(across), picture.data(), 0), PcxStatus::runPastEnd);
}

TEST(Pcx, PaletteIsTheLast768BytesDividedBy4) {
    // The palette starts at 1000 - 768 = 232. The byte before it is 0, so success here also shows
    // that the decoder does not insist on the 0x0C marker.
    Bytes file(1000, 0);
    for (int i = 0; i < colourTableBytes; ++i) file[232 + size_t(i)] = uint8_t(i);
    file[232] = 255;
    file[233] = 3;
    Bytes palette(colourTableBytes, 0xAA);
    EXPECT_EQ(decodePcxPalette(file, palette.data()), PcxStatus::ok);
    EXPECT_EQ(palette[0], 63);
    EXPECT_EQ(palette[1], 0);
    EXPECT_EQ(palette[2], 0);     // 2 / 4
    EXPECT_EQ(palette[767], 63);  // 767 & 0xFF = 255

    // The palette alone is the shortest file accepted; 0xFC is 252, a quarter of which is 63. One
    // byte less is too short.
    EXPECT_EQ(decodePcxPalette(Bytes(colourTableBytes, 0xFC), palette.data()), PcxStatus::ok);
    EXPECT_EQ(palette, Bytes(colourTableBytes, 63));
    EXPECT_EQ(decodePcxPalette(Bytes(767, 0), palette.data()), PcxStatus::tooShort);
}

// netpbm's PPM (P6, maxval 255) as width, height and RGB bytes.
struct Ppm {
    int width = 0;
    int height = 0;
    Bytes rgb;
};

Ppm parsePpm(const Bytes& b) {
    Ppm p;
    size_t at = 0;
    // Skips white space, then reads digits, and gives 0 when there are none. Comment lines in a
    // header are not understood.
    auto number = [&]() {
        while (at < b.size() && (b[at] == ' ' || b[at] == '\n' || b[at] == '\r' || b[at] == '\t')) ++at;
        int v = 0;
        while (at < b.size() && b[at] >= '0' && b[at] <= '9') v = v * 10 + (b[at++] - '0');
        return v;
    };
    // Anything but P6 yields a picture of size 0, which the width check in the test then catches.
    if (b.size() < 2 || b[0] != 'P' || b[1] != '6') return p;
    at = 2;
    p.width = number();
    p.height = number();
    number();   // maxval
    // Exactly one byte separates maxval from the pixels. Skipping white space in general would
    // swallow a first sample of 10 or 32.
    ++at;
    p.rgb.assign(b.begin() + long(at), b.end());
    return p;
}

bool shell(const std::string& command) { return std::system(command.c_str()) == 0; }

TEST(Pcx, NetpbmReadsTheWriterAndTheDecoderReadsNetpbm) {
    const std::string dir = makeTempDir("pcx");
    const Bytes palette = rampPalette();
    // The second size has an odd width: the writer pads its lines from 7 to 8 bytes, and netpbm
    // must drop the extra byte again.
    for (const int width : {320, 7}) {
        SCOPED_TRACE(width);
        const int height = width == 320 ? 200 : 3;
        const Bytes pixels = testPicture(width, height);
        writeFileBytes(dir + "/w.pcx", writePcx(width, height, pixels.data(), palette.data()));
        ASSERT_TRUE(shell("pcxtoppm " + dir + "/w.pcx > " + dir + "/w.ppm 2>/dev/null"));
        const Ppm ppm = parsePpm(readFileBytes(dir + "/w.ppm"));
        ASSERT_EQ(ppm.width, width);
        ASSERT_EQ(ppm.height, height);
        ASSERT_EQ(ppm.rgb.size(), pixels.size() * 3);
        for (size_t i = 0; i < pixels.size(); ++i)
            for (size_t c = 0; c < 3; ++c)
                ASSERT_EQ(ppm.rgb[i * 3 + c], palette[pixels[i] * 3u + c] * 4) << "pixel " << i;
    }

    // A 320x200 picture of 200 colours (levels that divide by 4 exactly), through ppmtopcx.
    std::string ppmText = "P6\n320 200\n255\n";
    Bytes ppm(ppmText.begin(), ppmText.end());
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            // Colour 130 becomes (8, 120, 32): 130 % 64 * 4, 130 / 64 * 60 and 130 % 7 * 8. The
            // first two samples together tell the 200 colours apart, and 200 fit a palette of 256.
            const int colour = (x / 16 + y) % 200;
            ppm.insert(ppm.end(), {uint8_t((colour % 64) * 4), uint8_t((colour / 64) * 60), uint8_t(colour % 7 * 8)});
        }
    writeFileBytes(dir + "/n.ppm", ppm);
    ASSERT_TRUE(shell("ppmtopcx -8bit " + dir + "/n.ppm > " + dir + "/n.pcx 2>/dev/null"));
    const Bytes file = readFileBytes(dir + "/n.pcx");
    Bytes picture(pcxPictureBytes, 0);
    Bytes decodedPalette(768, 0);
    ASSERT_EQ(decodePcxPicture(file, picture.data(), 0), PcxStatus::ok);
    ASSERT_EQ(decodePcxPalette(file, decodedPalette.data()), PcxStatus::ok);
    // Which index a colour gets is up to `ppmtopcx`, so pixels are compared through the decoded
    // palette and not by index. The offset skips the text in front of the samples.
    const size_t header = ppmText.size();
    for (size_t i = 0; i < picture.size(); ++i)
        for (size_t c = 0; c < 3; ++c)
            ASSERT_EQ(decodedPalette[picture[i] * 3u + c] * 4, ppm[header + i * 3 + c]) << "pixel " << i;
}

}  // namespace
