// mode13-tool cues: plays a tune once, silently, on virtual time and prints every sync
// command as the player fires it, with the 70 Hz tick its row starts at and the flags
// the show raises for it.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "show/show.h"
#include "verbs.h"

const char* const cuesUsage =
    "usage: mode13-tool cues FILE.xm\n"
    "  plays the tune once, silently, and prints each sync command as it fires: the tick its\n"
    "  row starts at, position, row, value and the flags the show raises for it\n";

namespace {

constexpr size_t songLengthOffset = 64;       // XM header: order-list length, 16 bits

int32_t ticks = 0;      // refreshes completed since the timer callback was installed
int32_t syncCount = 0;

void countTick() { ++ticks; }

// The flags the show raises for a value, found by the show's own callback.
std::string flagsRaisedBy(uint32_t value) {
    std::atomic<int32_t>* const flags[] = {&syncFlag1, &syncFlag2, &syncFlag3, &syncFlag4};
    for (std::atomic<int32_t>* flag : flags) flag->store(0);
    onMusicSync(value, 0, 0);
    std::string names;
    for (int i = 0; i < 4; ++i) {
        if (flags[i]->load() == 0) continue;
        if (!names.empty()) names += '+';
        names += char('1' + i);
    }
    return names.empty() ? "-" : names;
}

PlayHandle handle = 0;

// Called inside waitRetrace while `ticks` still counts the refresh the row starts in. The
// play status then names this row; once it counts a loop, the tune has begun again and
// the row belongs to the second playing, which the sheet leaves out.
void printSync(uint32_t value, uint32_t position, uint32_t row) {
    PlayStatus status{};
    if (!soundGetPlayStatus(handle, &status)) fatalSoundError();
    if (status.songLoopCount > 0) return;
    char line[96] = {};
    std::snprintf(line, sizeof line, "%d %u %u 0x%02x %s\n", int(ticks), unsigned(position),
                  unsigned(row), unsigned(value), flagsRaisedBy(value).c_str());
    consoleWrite(line);
    ++syncCount;
}

int songLength(const std::string& fileName) {
    std::vector<uint8_t> bytes;
    if (readDataFile(fileName, bytes) != DataFileRead::ok || bytes.size() < songLengthOffset + 2) return 0;
    return bytes[songLengthOffset] | (bytes[songLengthOffset + 1] << 8);
}

}  // namespace

int cuesVerb(int argc, char** argv) {
    if (argc != 1) return verbUsageError("cues", "one FILE.xm, nothing else");
    const std::filesystem::path path = argv[0];
    const std::string folder = path.has_parent_path() ? path.parent_path().string() : ".";
    const std::string fileName = path.filename().string();
    setenv("MODE13_DATA", folder.c_str(), 1);

    platformUseOffline(OfflineSettings{});
    soundStartup();
    if (!soundConfig() || !soundInit()) fatalSoundError();
    SoundModule* module = soundLoadModule(fileName.c_str());
    if (!module) fatalSoundError();
    if (!soundSetTimerCallbacks(nominalRefreshRate, true, nullptr, countTick, nullptr)) fatalSoundError();
    handle = soundPlayModule(module, true);
    if (handle == 0 || !soundSetMusicSyncCallback(handle, printSync)) fatalSoundError();

    // The refresh after which the status first counts a loop is the one the second
    // playing starts in: its number is the length of the tune in ticks.
    PlayStatus status{};
    while (status.songLoopCount == 0) {
        waitRetrace();
        if (!soundGetPlayStatus(handle, &status)) fatalSoundError();
    }
    const int32_t tuneTicks = ticks - 1;

    char summary[96] = {};
    std::snprintf(summary, sizeof summary, "positions %d syncs %d ticks %d\n", songLength(fileName),
                  int(syncCount), int(tuneTicks));
    consoleWrite(summary);

    if (!soundSetMusicSyncCallback(handle, nullptr) || !soundStopModule(handle) ||
        !soundFreeModule(module) || !soundRemoveTimerCallbacks() || !soundClose())
        fatalSoundError();
    platformExit(0);
}
