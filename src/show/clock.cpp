// The clock and the sync values, the two sound callbacks, the play-status poll, the end
// test of the frame loop, the set-up's flag clearing and the one pseudo-random generator.
#include "show/show.h"

std::atomic<int32_t> frameTicks{0};
std::atomic<int32_t> syncFlag1{0};
std::atomic<int32_t> syncFlag2{0};
std::atomic<int32_t> syncFlag3{0};
std::atomic<int32_t> syncFlag4{0};

int32_t lastTicks = 0;
int32_t ticksElapsed = 0;
int32_t tickIndex = 0;

int32_t songPosition = 0;
int32_t songRow = 0;

int32_t showStartTicks = 0;
int32_t showEndTicks = 0;
int32_t refreshRate = 0;

SoundModule* tune = nullptr;
PlayHandle playHandle = 0;

namespace {

std::atomic<int32_t>* const syncFlags[] = {&syncFlag1, &syncFlag2, &syncFlag3, &syncFlag4};

// The flags a sync value raises, one bit per flag (bit 0 is flag 1). The high digit 1
// adds flag 1 to the flag the low digit names; every other value raises nothing.
struct SyncCue {
    uint32_t value;
    unsigned flags;
};
constexpr SyncCue syncCues[] = {
    {0x01, 0b0001}, {0x02, 0b0010}, {0x03, 0b0100}, {0x04, 0b1000},
    {0x12, 0b0011}, {0x13, 0b0101}, {0x14, 0b1001},
};

unsigned flagsRaisedBy(uint32_t value) {
    for (const SyncCue& cue : syncCues)
        if (cue.value == value) return cue.flags;
    return 0;
}

}  // namespace

void onDisplayRefresh() {
    // Only this callback writes the clock, so a relaxed load and store make one whole add.
    frameTicks.store(frameTicks.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

void onMusicSync(uint32_t value, uint32_t /*position*/, uint32_t /*row*/) {
    const unsigned raised = flagsRaisedBy(value);
    for (int i = 0; i < 4; ++i)
        if (raised & (1u << i)) syncFlags[i]->store(1, std::memory_order_relaxed);
}

void pollMusic() {
    PlayStatus status{};
    if (!soundGetPlayStatus(playHandle, &status)) fatalSoundError();
    songPosition = int32_t(status.position);
    songRow = int32_t(status.row);
}

bool sequenceEnded(const SequenceEnd& end) {
    const uint32_t position = uint32_t(songPosition);
    if (end.pastRow < 0) return position >= end.position;
    // The row form names one place in the song: the given position, past the given row.
    // Any other position, later ones included, plays on.
    return position == end.position && songRow > end.pastRow;
}

uint32_t randomState = 1;

int32_t nextRandom() {
    randomState = randomState * 1103515245u + 12345u;
    return int32_t((randomState >> 16) & 0x7FFF);
}

void clearSyncFlags(std::initializer_list<int> flagNumbers) {
    for (int number : flagNumbers)
        if (number >= 1 && number <= 4) syncFlags[number - 1]->store(0, std::memory_order_relaxed);
}
