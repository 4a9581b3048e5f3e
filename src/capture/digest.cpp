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
    OutputFile refreshList;
    bool listing = false;   // the refresh list is open
};

bool addRefresh(Digests& digests, const ShownRefresh& shown, std::string& why) {
    const uint64_t hash = frameDigest(shown.screen, shown.colourTable);
    auto [entry, added] = digests.positions.try_emplace(shown.place.position);
    PositionDigest& digest = entry->second;
    if (added) digest.firstTick = shown.tick;
    digest.hash = foldDigest(digest.hash, hash);
    ++digest.refreshes;
    ++digests.frames;
    if (!digests.listing) return true;
    char line[64];
    const int length = std::snprintf(line, sizeof line, "%d %u %016" PRIx64 "\n", int(shown.tick),
                                     unsigned(shown.place.position), hash);
    if (writeOutputFile(digests.refreshList, line, size_t(length), why)) return true;
    abandonOutputFile(digests.refreshList);
    digests.listing = false;
    return false;
}

// Printed however the run ended but for a signal: what it showed up to its end is worth
// comparing. On a
// line of its own, whatever the show's text left open.
bool printDigests(const Digests& digests, std::string& why) {
    std::multimap<int32_t, std::pair<uint32_t, PositionDigest>> byTick;
    for (const auto& [position, digest] : digests.positions)
        byTick.emplace(digest.firstTick, std::pair{position, digest});
    std::string text = "digest frames " + std::to_string(digests.frames) + "\n";
    for (const auto& [tick, entry] : byTick) {
        char line[128];
        std::snprintf(line, sizeof line, "digest position %u first %d refreshes %d %016" PRIx64 "\n",
                      unsigned(entry.first), int(tick), int(entry.second.refreshes), entry.second.hash);
        text += line;
    }
    consoleStartLine();
    consoleWrite(text);
    const std::string error = consoleWriteError();
    if (error.empty()) return true;
    why = "standard output: " + error;
    return false;
}

// The refresh list is whole however the run ended, but for a signal: then it goes, as
// does a list of no refresh.
bool closeRefreshList(Digests& digests, std::string& why) {
    if (!digests.listing) return true;
    digests.listing = false;
    if (platformEndingSignal() == 0 && digests.frames > 0) return completeOutputFile(digests.refreshList, why);
    abandonOutputFile(digests.refreshList);
    return true;
}

}  // namespace

CaptureSink digestSink(bool print, const std::string& refreshesPath) {
    const auto digests = std::make_shared<Digests>();
    digests->print = print;
    digests->refreshesPath = refreshesPath;
    CaptureSink sink;
    sink.open = [digests](std::string& why) {
        if (digests->refreshesPath.empty()) return true;
        digests->listing = openOutputFile(digests->refreshList, digests->refreshesPath, why);
        return digests->listing;
    };
    sink.refresh = [digests](const ShownRefresh& shown, std::string& why) { return addRefresh(*digests, shown, why); };
    sink.finish = [digests](bool, std::string& why) {
        const bool listed = closeRefreshList(*digests, why);
        std::string printWhy;
        const bool printed = !digests->print || platformEndingSignal() != 0 || printDigests(*digests, printWhy);
        if (listed && !printed) why = printWhy;
        return listed && printed;
    };
    return sink;
}
