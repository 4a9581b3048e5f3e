// The entry: the one argument, the start-up, the eighteen sequences in show order with
// the wait for position 44 between the eighth and the ninth, and the shutdown.
#include "entry/entry.h"

#include <cstring>

#include "data/data.h"
#include "engine/engine.h"
#include "gfx/gfx.h"
#include "parts/parts.h"

const ShowSequence* const showTable[showSequenceCount] = {
    &openingTitles, &roomPictures, &tunnelFlight, &splineOfLight, &pictureWarp,  &planeFlight,
    &blobLoop,      &tunnelWarp,   &plasmaCaptions, &turningRoom, &tripleTunnel, &swirlWarp,
    &cityWindow,    &splineLoop,   &wireOutline,  &landscapeWindow, &pulsingWords, &finalTunnel,
};

namespace {

constexpr const char* landscapeOffWord = "-mjusica";
constexpr size_t landscapeOffLength = 8;   // the word's bytes, not its terminator
constexpr int32_t secondHalfPosition = 44;

// The ninth sequence starts at a fixed place in the song, whatever time the eighth took.
// Waiting on the retrace rather than spinning keeps the picture and lets virtual time pass.
void waitForSecondHalf() {
    while (songPosition < secondHalfPosition) {
        waitRetrace();
        pollMusic();
    }
}

// The files the sequences read only when they start, each read here once by the sequence's
// own reader, and the tune as the sound system will load it: a missing or damaged one ends
// the show on the console, before the sound start-up changes the display, not in the
// middle of the show.
void requireLaterFiles() {
    for (const ShowSequence* sequence : showTable)
        if (sequence->checkFiles) sequence->checkFiles();
    requireTune();
}

void buildScenes() {
    consoleWrite(".3dee");
    buildRoomScene();
    consoleWrite(".");
    buildCityScene();
    consoleWrite(".");
    consoleWrite("\n");
}

}  // namespace

int landscapeFlagFrom(int argc, char** argv) {
    if (argc < 2 || argv == nullptr || argv[1] == nullptr) return 0;
    // strncmp stops at a shorter argument's end, so it never reads past it and never matches.
    return std::strncmp(argv[1], landscapeOffWord, landscapeOffLength) == 0 ? 1 : 0;
}

void loadShowData() {
    allocateAssetBuffers();
    loadDataFiles();
    consoleWrite("\n");
    buildScenes();
    precalculateTables();
    requireLaterFiles();
}

void startUp() {
    loadShowData();
    startSound();
    installKeyboardHandler();
    setVideoMode(graphicsMode);
    startPlayback();
    showStartTicks = frameTicks.load(std::memory_order_relaxed);
}

void runShow(int argc, char** argv) {
    landscapeOff = landscapeFlagFrom(argc, argv);
    startUp();
    for (int i = 0; i < showSequenceCount; ++i) {
        if (i == secondHalfFirstSequence) waitForSecondHalf();
        showTable[i]->play();
    }
    endShow();
}
