// The digest sink: every refresh's frameDigest, those folded per song position, printed
// when the run ends. Integer arithmetic only, so the digests are the same whatever
// compiled them.
#include <cinttypes>
#include <cstdio>
#include <map>
#include <memory>

#include "capture/capture.h"

namespace {

struct PositionDigest {
    int32_t firstTick = 0;
    int32_t refreshes = 0;
    uint64_t hash = digestBasis;
};

struct Digests {
    bool print = false;
    std::string refreshesPath;
    int32_t frames = 0;
    std::map<uint32_t, PositionDigest> positions;
    std::FILE* refreshList = nullptr;
};

void addRefresh(Digests& digests, const ShownRefresh& shown) {
    const uint64_t hash = frameDigest(shown.screen, shown.colourTable);
    auto [entry, added] = digests.positions.try_emplace(shown.place.position);
    PositionDigest& digest = entry->second;
    if (added) digest.firstTick = shown.tick;
    digest.hash = foldDigest(digest.hash, hash);
    ++digest.refreshes;
    ++digests.frames;
    if (digests.refreshList)
        std::fprintf(digests.refreshList, "%d %u %016" PRIx64 "\n", int(shown.tick), unsigned(shown.place.position),
                     hash);
}

// Printed however the run ended: what it showed up to its end is worth comparing.
void printDigests(const Digests& digests) {
    std::multimap<int32_t, std::pair<uint32_t, PositionDigest>> byTick;
    for (const auto& [position, digest] : digests.positions)
        byTick.emplace(digest.firstTick, std::pair{position, digest});
    std::printf("digest frames %d\n", int(digests.frames));
    for (const auto& [tick, entry] : byTick)
        std::printf("digest position %u first %d refreshes %d %016" PRIx64 "\n", unsigned(entry.first), int(tick),
                    int(entry.second.refreshes), entry.second.hash);
    std::fflush(stdout);
}

}  // namespace

CaptureSink digestSink(bool print, const std::string& refreshesPath) {
    const auto digests = std::make_shared<Digests>();
    digests->print = print;
    digests->refreshesPath = refreshesPath;
    CaptureSink sink;
    sink.open = [digests](std::string& why) {
        if (digests->refreshesPath.empty()) return true;
        digests->refreshList = std::fopen(digests->refreshesPath.c_str(), "w");
        why = digests->refreshesPath;
        return digests->refreshList != nullptr;
    };
    sink.refresh = [digests](const ShownRefresh& shown, std::string&) {
        addRefresh(*digests, shown);
        return true;
    };
    sink.finish = [digests](bool, std::string&) {
        if (digests->refreshList) std::fclose(digests->refreshList);
        digests->refreshList = nullptr;
        if (digests->print) printDigests(*digests);
        return true;
    };
    return sink;
}
