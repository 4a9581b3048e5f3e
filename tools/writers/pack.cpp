// The packed-block encoder: hash chains find the matches, a forward cost search over the
// exact bit prices of every code picks the cheapest parse, and the writer interleaves tag
// bytes with plain bytes in the order the decoder reads them.
#include "writers/pack.h"

#include <algorithm>
#include <bit>
#include <limits>

namespace {

// Compresses a block of bytes into one stream of codes that finishes with an end code. packBlock
// has searchParse price the ways forward through the block, then follows the recorded steps back
// from the end and replays them in order through BitWriter. MatchFinder supplies the earlier
// copies; it must be fed positions in increasing order, each inserted only after it has been
// searched. The price functions have to agree with the codes packBlock writes. Both passes track
// the last long offset, because reusing it gives a shorter code.
constexpr int literalBits = 9;        // 0 + byte
constexpr int singleBits = 7;         // 1 1 1 + four bits
constexpr int shortBits = 11;         // 1 1 0 + byte
constexpr size_t singleWindow = 15;   // one-byte copies reach back this far
constexpr size_t shortWindow = 127;   // short matches and the +2 length adjustment
constexpr size_t niceLength = 256;    // a match this long is taken at once
constexpr int chainDepth = 48;        // far candidates examined per position
constexpr int hashBits = 16;
constexpr uint32_t noPosition = std::numeric_limits<uint32_t>::max();
constexpr uint32_t unreached = std::numeric_limits<uint32_t>::max();

enum class Step : uint8_t { none, literal, single, shortMatch, longMatch, repeat };

// Bits of the gamma code of v >= 2: one pair per bit below the leading one.
int gammaBits(size_t v) { return 2 * (std::bit_width(v) - 1); }

// Offset 300 with length 5 costs 2 + 4 + 8 + 4 = 18 bits; offset 100 codes that length as 3 and
// costs 2 + 2 + 8 + 2 = 14. Adding 3 to the offset's high part leaves the value 2 free to mark a
// repeat.
int longBits(size_t offset, size_t length) {
    const size_t coded = offset <= shortWindow ? length - 2 : length;
    return 2 + gammaBits(offset / 256 + 3) + 8 + gammaBits(coded);
}

int repeatBits(size_t length) { return 2 + gammaBits(2) + gammaBits(length); }

struct Candidate {
    size_t offset = 0;
    size_t length = 0;
};

// Where each position is best reached from, and the last long offset on that path.
struct Node {
    uint32_t cost = unreached;
    Step step = Step::none;
    uint32_t length = 0;
    uint32_t offset = 0;
    uint32_t lastOffset = 0;   // 0: not yet set on this path
};

class MatchFinder {
public:
    MatchFinder(const uint8_t* data, size_t size)
        : data_(data), size_(size), head2_(1u << 16, noPosition), prev2_(size, noPosition),
          head3_(1u << hashBits, noPosition), prev3_(size, noPosition) {}

    // Puts position i in front of the older ones with the same key, so a chain runs from newest to
    // oldest. Positions too close to the end to have a full key are left out.
    void insert(size_t i) {
        if (i + 1 < size_) {
            const uint32_t k = key2(i);
            prev2_[i] = head2_[k];
            head2_[k] = uint32_t(i);
        }
        if (i + 2 < size_) {
            const uint32_t k = key3(i);
            prev3_[i] = head3_[k];
            head3_[k] = uint32_t(i);
        }
    }

    // The source may run on into position i itself: with offset 1, a run of equal bytes matches to
    // its end. The offset must not exceed i, or the read starts before the block.
    size_t matchLength(size_t i, size_t offset, size_t limit) const {
        const uint8_t* a = data_ + i;
        const uint8_t* b = a - offset;
        size_t n = 0;
        while (n < limit && a[n] == b[n]) ++n;
        return n;
    }

    // Matches at position i (not yet inserted), nearest first, each longer than the last.
    void find(size_t i, std::vector<Candidate>& out) const {
        out.clear();
        const size_t limit = size_ - i;
        if (limit < 2) return;
        size_t best = 1;
        auto consider = [&](size_t from) {
            const size_t offset = i - from;
            // A longer match must also agree at index best, so this one comparison can reject a
            // candidate before its bytes are counted.
            if (best < limit && data_[from + best] != data_[i + best]) return;
            const size_t length = matchLength(i, offset, limit);
            if (length > best) {
                best = length;
                out.push_back({offset, length});
            }
        };
        // Chains lead to ever older positions, so the first one outside the window ends the loop.
        for (uint32_t p = head2_[key2(i)]; p != noPosition && i - p <= shortWindow; p = prev2_[p]) {
            consider(p);
            if (best >= niceLength || best == limit) return;
        }
        if (limit < 3) return;
        int depth = chainDepth;
        for (uint32_t p = head3_[key3(i)]; p != noPosition && depth > 0; p = prev3_[p]) {
            // Positions this near were already tried through the two-byte chain; skipping them
            // does not use up the depth.
            if (i - p <= shortWindow) continue;
            --depth;
            consider(p);
            if (best >= niceLength || best == limit) return;
        }
    }

private:
    uint32_t key2(size_t i) const { return uint32_t(data_[i]) << 8 | data_[i + 1]; }
    // Different triples can hash to the same chain. matchLength compares the real bytes, so a
    // collision cannot produce a false match.
    uint32_t key3(size_t i) const {
        const uint32_t v = uint32_t(data_[i]) << 16 | uint32_t(data_[i + 1]) << 8 | data_[i + 2];
        return (v * 2654435761u) >> (32 - hashBits);
    }

    const uint8_t* data_;
    size_t size_;
    std::vector<uint32_t> head2_;
    std::vector<uint32_t> prev2_;
    std::vector<uint32_t> head3_;
    std::vector<uint32_t> prev3_;
};

class BitWriter {
public:
    // A tag byte is reserved only when a bit needs it, so plain bytes written after a full tag
    // land before the next one. Bits fill each tag from the top down.
    void bit(unsigned b) {
        if (bitsLeft_ == 0) {
            tagAt_ = bytes_.size();
            bytes_.push_back(0);
            bitsLeft_ = 8;
        }
        --bitsLeft_;
        if (b) bytes_[tagAt_] |= uint8_t(1u << bitsLeft_);
    }
    // `count` bits of `value`, most significant first.
    void bits(unsigned value, int count) {
        for (int j = count - 1; j >= 0; --j) bit((value >> j) & 1u);
    }
    void byte(unsigned v) { bytes_.push_back(uint8_t(v)); }
    // Drops the leading one and sends a pair for each bit below it: a flag that is 1 while more
    // pairs follow, then the bit. 5, binary 101, goes out as 1 0 0 1. A value below 2 would write
    // nothing, so callers must pass at least 2.
    void gamma(size_t v) {
        for (int j = std::bit_width(v) - 2; j >= 0; --j) {
            bit(j > 0 ? 1 : 0);
            bit(unsigned(v >> j) & 1u);
        }
    }
    std::vector<uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<uint8_t> bytes_;
    size_t tagAt_ = 0;
    int bitsLeft_ = 0;
};

void relax(std::vector<Node>& nodes, size_t from, size_t to, int bits, Step step, size_t length,
           size_t offset) {
    const uint32_t cost = nodes[from].cost + uint32_t(bits);
    Node& n = nodes[to];
    // On equal cost the step recorded first stays.
    if (cost >= n.cost) return;
    n.cost = cost;
    n.step = step;
    n.length = uint32_t(length);
    n.offset = uint32_t(offset);
    // Only a long match sets a new last offset; other steps inherit the one from the node they
    // start at.
    n.lastOffset = step == Step::longMatch ? uint32_t(offset) : nodes[from].lastOffset;
}

// The cheapest parse by the exact bit prices, forward over the positions.
std::vector<Node> searchParse(const uint8_t* data, size_t size) {
    std::vector<Node> nodes(size + 1);
    nodes[0].cost = 0;
    MatchFinder finder(data, size);
    std::vector<Candidate> candidates;
    size_t i = 0;
    while (i < size) {
        const Node here = nodes[i];
        relax(nodes, i, i + 1, literalBits, Step::literal, 1, 0);
        // A zero byte needs no source and is coded as offset 0. For other bytes the nearest copy
        // will do, since a single costs 7 bits at whatever offset.
        if (data[i] == 0) {
            relax(nodes, i, i + 1, singleBits, Step::single, 1, 0);
        } else {
            for (size_t k = 1; k <= std::min(singleWindow, i); ++k) {
                if (data[i - k] == data[i]) {
                    relax(nodes, i, i + 1, singleBits, Step::single, 1, k);
                    break;
                }
            }
        }

        size_t repeatLength = 0;
        if (here.lastOffset != 0 && here.lastOffset <= i)
            repeatLength = finder.matchLength(i, here.lastOffset, size - i);
        for (size_t len = 2; len <= std::min(repeatLength, niceLength); ++len)
            relax(nodes, i, i + len, repeatBits(len), Step::repeat, len, here.lastOffset);

        finder.find(i, candidates);
        size_t covered = 1;
        for (const Candidate& c : candidates) {
            // A candidate serves only the lengths that nearer ones could not reach, as a nearer
            // offset never costs more for the same length. Near matches of 2 or 3 bytes must take
            // the short form, because length - 2 would be too small for the gamma code.
            for (size_t len = covered + 1; len <= std::min(c.length, niceLength); ++len) {
                if (c.offset <= shortWindow && len <= 3)
                    relax(nodes, i, i + len, shortBits, Step::shortMatch, len, c.offset);
                else
                    relax(nodes, i, i + len, longBits(c.offset, len), Step::longMatch, len, c.offset);
            }
            covered = c.length;
        }

        // A very long match is taken whole: the positions inside it are not searched.
        const size_t longest = candidates.empty() ? 0 : candidates.back().length;
        if (std::max(longest, repeatLength) >= niceLength) {
            size_t length = 0;
            if (repeatLength >= longest) {
                length = repeatLength;
                relax(nodes, i, i + length, repeatBits(length), Step::repeat, length, here.lastOffset);
            } else {
                length = longest;
                const size_t offset = candidates.back().offset;
                relax(nodes, i, i + length, longBits(offset, length), Step::longMatch, length, offset);
            }
            // Skipped positions still enter the chains so that later data can match them. In a run
            // of 1000 equal bytes opening a block, the first is coded alone, offset 1 then matches
            // 999, and the search resumes at 1000.
            for (size_t k = 0; k < length; ++k) finder.insert(i + k);
            i += length;
            continue;
        }
        finder.insert(i);
        ++i;
    }
    return nodes;
}

}  // namespace

std::vector<uint8_t> packBlock(const uint8_t* data, size_t size) {
    const std::vector<Node> nodes = searchParse(data, size);
    std::vector<size_t> path;   // end positions of the steps, last first
    // A node's length leads back to the position it was reached from, so the walk ends exactly at
    // 0. An empty block gives an empty path, and only the end code is written.
    for (size_t p = size; p > 0; p -= nodes[p].length) path.push_back(p);

    BitWriter out;
    size_t lastOffset = 0;
    bool lastOffsetSet = false;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
        const Node& n = nodes[*it];
        const size_t start = *it - n.length;
        switch (n.step) {
        case Step::literal:
            out.bit(0);
            out.byte(data[start]);
            break;
        case Step::single:
            out.bits(0b111, 3);
            out.bits(n.offset, 4);
            break;
        case Step::shortMatch:
            out.bits(0b110, 3);
            // Offset 5 with length 3 gives 5 * 2 + 1 = 11. The offset is at least 1 here, so the
            // byte cannot be 0 and be taken for the end code.
            out.byte(n.offset << 1 | (n.length - 2));
            break;
        case Step::longMatch:
        case Step::repeat:
            out.bits(0b10, 2);
            // Also catches a long match that happens to have the last offset again, which then
            // takes the shorter repeat form. A repeat stores the full length, without the
            // near-offset adjustment.
            if (lastOffsetSet && n.offset == lastOffset) {
                out.gamma(2);
                out.gamma(n.length);
            } else {
                out.gamma(n.offset / 256 + 3);
                out.byte(n.offset & 0xFF);
                out.gamma(n.offset <= shortWindow ? n.length - 2 : n.length);
                lastOffset = n.offset;
                lastOffsetSet = true;
            }
            break;
        case Step::none:
            break;
        }
    }
    out.bits(0b110, 3);   // the end code: a short-match byte of 0
    out.byte(0);
    return out.take();
}
