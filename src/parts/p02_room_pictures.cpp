// The room pictures: three pictures of rooms, loaded from their own files at the start,
// shown one after another as the song advances, each with its overlay drawn over it.
// The palette fades in from black; a cue gives a small brightness flash.
#include <cstring>
#include <vector>

#include "data/data.h"
#include "gfx/gfx.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 16;
constexpr int flashLevels = 4;

struct RoomPictures {
    std::vector<uint8_t> pictures[3];
    Palette palette{};
};

// What a song position shows: the background picture and the overlay rows drawn over it.
struct RoomView {
    int picture;
    uint8_t* const* overlay;   // null: none
    int overlayRows;
};

RoomView viewAt(int32_t position) {
    switch (position) {
    case 12: return {0, &overlay2a, screenHeight / 2};
    case 13: return {0, &overlay2a, screenHeight};
    case 14: return {1, &overlay2b, screenHeight};
    case 15: return {2, &overlay2c, screenHeight};
    default: return {0, nullptr, 0};   // 11 or less
    }
}

// The three pictures, the first with the palette all three share.
void loadPictures(RoomPictures& s) {
    for (std::vector<uint8_t>& picture : s.pictures) picture.assign(frameBytes, 0);
    loadPcxWithPalette("huone1.pcx", s.pictures[0].data(), s.palette.rgb);
    loadPcxPicture("huone2.pcx", s.pictures[1].data(), 0);
    loadPcxPicture("huone3.pcx", s.pictures[2].data(), 0);
}

void checkFiles() {
    RoomPictures scratch;
    loadPictures(scratch);
}

void setUp(RoomPictures& s) {
    std::memset(displayMemory, 0, frameBytes);
    loadPictures(s);
    fadeInFromBlack(s.palette.rgb);
    clearSyncFlags({3});
}

void update(RoomPictures&) {
    fadeStep();
    if (takeFlag(syncFlag3)) flashPalette(flashLevels);
}

// Waits for the retrace first and copies after composing. backBuffer is never cleared:
// the background overwrites it whole on every pass.
void render(RoomPictures& s) {
    waitRetrace();
    const RoomView view = viewAt(songPosition);
    std::memcpy(backBuffer, s.pictures[view.picture].data(), frameBytes);
    if (view.overlay) blitTransparent(0, 0, screenWidth, view.overlayRows, *view.overlay, backBuffer);
    std::memcpy(displayMemory, backBuffer, frameBytes);
}

const Sequence<RoomPictures> sequence{
    .name = "room pictures",
    .setUp = setUp,
    .update = update,
    .render = render,
    .checkFiles = checkFiles,
    .end = {.position = endPosition},
    .watches = {},
};

}  // namespace

const ShowSequence roomPictures = showSequence<RoomPictures, sequence>();
