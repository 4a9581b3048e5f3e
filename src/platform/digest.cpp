// The digest sink of the offline backend: every refresh hashed, the hashes folded per song
// position, printed when the run ends. Integer arithmetic only, so the digests are the
// same whatever compiled them.
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <map>

#include "platform/platform_internal.h"

namespace {

// Hashes each refresh's screen and colour table into one 64-bit value, then chains those values
// into a running hash for the song position. The flow is startDigest, digestRefresh once per
// refresh, then finishDigest, all sharing the one sink. Outside a started run the last two return
// at once.
constexpr uint64_t fnvBasis = 1469598103934665603ull;
constexpr uint64_t fnvPrime = 1099511628211ull;
constexpr int colourTableBytes = 256 * 3;

// Each step mixes the hash so far, so word order counts.
uint64_t foldWords(uint64_t hash, const uint8_t* bytes, size_t count) {
    for (size_t at = 0; at < count; at += 8) {
        uint64_t word = 0;
        // Low byte first, whatever the host's byte order: bytes 01 02 give 0x0201. Bytes past the
        // end count as 0.
        for (size_t i = 0; i < 8 && at + i < count; ++i) word |= uint64_t(bytes[at + i]) << (8 * i);
        hash = (hash ^ word) * fnvPrime;
    }
    return hash;
}

struct PositionDigest {
    int32_t firstTick = 0;
    int32_t refreshes = 0;
    uint64_t hash = fnvBasis;
};

struct DigestSink {
    bool running = false;
    bool print = false;
    int32_t frames = 0;
    std::map<uint32_t, PositionDigest> positions;
    std::FILE* refreshList = nullptr;
};
DigestSink sink;

}  // namespace

uint64_t refreshDigest(const uint8_t* screen, const uint8_t* colourTable) {
    // Screens are a whole number of words; the colour table's last word is padded with 0.
    return foldWords(foldWords(fnvBasis, screen, screenBytes), colourTable, colourTableBytes);
}

namespace machine {

bool startDigest(bool print, const std::string& refreshesPath) {
    // Ends a run still going, so its list is closed before the reset drops the pointer.
    finishDigest();
    sink = DigestSink{};
    sink.running = true;
    sink.print = print;
    if (refreshesPath.empty()) return true;
    sink.refreshList = std::fopen(refreshesPath.c_str(), "w");
    return sink.refreshList != nullptr;
}

void digestRefresh(int32_t tick, uint32_t position, const uint8_t* screen, const uint8_t* colourTable) {
    if (!sink.running) return;
    const uint64_t hash = refreshDigest(screen, colourTable);
    // A position played again continues its existing entry, and firstTick stays that of its first
    // refresh.
    auto [entry, added] = sink.positions.try_emplace(position);
    PositionDigest& digest = entry->second;
    if (added) digest.firstTick = tick;
    uint8_t word[8];
    // Split low byte first, so foldWords rebuilds exactly this hash as its single word.
    for (int i = 0; i < 8; ++i) word[i] = uint8_t(hash >> (8 * i));
    digest.hash = foldWords(digest.hash, word, sizeof word);
    ++digest.refreshes;
    ++sink.frames;
    if (sink.refreshList)
        std::fprintf(sink.refreshList, "%d %u %016" PRIx64 "\n", int(tick), unsigned(position), hash);
}

void finishDigest() {
    if (!sink.running) return;
    // Cleared first, so a second call neither closes the list nor prints again.
    sink.running = false;
    if (sink.refreshList) std::fclose(sink.refreshList);
    sink.refreshList = nullptr;
    if (!sink.print) return;
    // A multimap, as positions may share a first tick; those print in ascending position.
    std::multimap<int32_t, std::pair<uint32_t, PositionDigest>> byTick;
    for (const auto& [position, digest] : sink.positions) byTick.emplace(digest.firstTick, std::pair{position, digest});
    std::printf("digest frames %d\n", int(sink.frames));
    for (const auto& [tick, entry] : byTick)
        std::printf("digest position %u first %d refreshes %d %016" PRIx64 "\n", unsigned(entry.first), int(tick),
                    int(entry.second.refreshes), entry.second.hash);
    std::fflush(stdout);
}

}  // namespace machine
