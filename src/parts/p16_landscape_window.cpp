// The landscape window: the voxel landscape, coloured by its own heights, scrolls as the
// viewer moves backward, and is shown only through a mask picture, each visible pixel
// looked up from the mask's colour and the landscape's. Cues dip the brightness, and the
// last fades out.
#include <cstring>

#include "data/data.h"
#include "engine/engine.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 85;
constexpr Fixed16 landStep = 46373;   // 0.7076 map rows per tick, backward
constexpr int dipLevels = 15;
constexpr uint8_t unusedMaskColour = 255;   // its table row is never selected
constexpr uint8_t lastMaskColour = 254;

struct LandscapeWindow {
    Fixed16 landPos = 0;
};

void setUp(LandscapeWindow& s) {
    std::memset(displayMemory, 0, frameBytes);
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    for (int i = 0; i < frameBytes; ++i)
        if (picture16[i] == unusedMaskColour) picture16[i] = lastMaskColour;
    fadeInFromBlack(paletteBank7 + sizeof(Palette));   // the bank's second palette
    s.landPos = 0;
    clearSyncFlags({3, 4});
}

void update(LandscapeWindow& s) {
    fadeStep();
    // Kept set on purpose: every later tick fades toward black again.
    if (syncFlag3.load(std::memory_order_relaxed)) clearTargetPalette();
    if (takeFlag(syncFlag4)) darkenFromTarget(dipLevels);
    s.landPos = wrapAdd(s.landPos, landStep);
}

// Neither frame is cleared: above the terrain the landscape of earlier passes stays in
// backBuffer, and where the mask is 0 secondBuffer keeps its black.
void render(LandscapeWindow& s) {
    drawVoxelLandscape(backBuffer, landHeightMap, landHeightMap, (s.landPos >> 16) * 256 + 128);
    remapMasked(backBuffer, picture16, secondBuffer, table16);
    presentFrame(secondBuffer);
}

const Sequence<LandscapeWindow> sequence{
    .name = "landscape window",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"landPos", [](const LandscapeWindow& s) -> int64_t { return s.landPos; }},
    },
};

}  // namespace

const ShowSequence landscapeWindow = showSequence<LandscapeWindow, sequence>();
