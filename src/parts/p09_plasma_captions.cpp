// The captions over glowing plasma: a plasma of light streams outward from the centre
// through the feedback chain and is coloured against a picture, with a caption in the
// top-left corner; each beat moves on to the next of six. The sixth comes with a white
// flash and leaves the plain picture under it; a seventh beat takes the caption away.
#include <cstring>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 48;
constexpr int lastCaption = 6;        // from this stage on the plain picture shows
constexpr int flashLevels = 63;
constexpr int dipLevels = 30;
constexpr int captionX = 8;
constexpr int captionY = 6;

// 16.16 steps of the plasma's table offsets; its texture offsets move a texel a tick.
constexpr uint32_t wobbleStep = 0x8000;
constexpr uint32_t phaseStep = 0x6107;
constexpr int32_t uStep = 1;
constexpr int32_t vStep = -1;

struct Caption { int width, height, offset; };

// Stages 1..6, back to back in captions9.
constexpr Caption captions[lastCaption] = {
    {112, 32, 0}, {171, 33, 3584}, {130, 32, 9227}, {154, 33, 13387}, {158, 32, 18469}, {268, 33, 23525},
};

struct PlasmaCaptions {
    int captionStage = 1;
    uint32_t plasmaWobble = 0;   // 16.16
    uint32_t plasmaPhase = 0;    // 16.16
    uint32_t plasmaU = 0;        // whole texels; only the low eight bits matter
    uint32_t plasmaV = 0;
};

void setUp(PlasmaCaptions&) {
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    std::memset(displayMemory, 0, frameBytes);
    fadeInFromBlack(paletteBank2);
    clearSyncFlags({1, 2, 3});
}

void update(PlasmaCaptions& s) {
    fadeStep();
    if (takeFlag(syncFlag1) && ++s.captionStage == lastCaption) flashPalette(flashLevels);
    if (takeFlag(syncFlag2)) darkenFromTarget(dipLevels);
    if (takeFlag(syncFlag3)) invertTargetPalette();
    s.plasmaWobble += wobbleStep;
    s.plasmaPhase += phaseStep;
    s.plasmaU += uint32_t(uStep);
    s.plasmaV += uint32_t(vStep);
}

void drawCaption(int stage) {
    const Caption& c = captions[stage - 1];
    blitTransparent(captionX, captionY, c.width, c.height, captions9 + c.offset, secondBuffer);
}

// Once the plasma stops, its feedback image stays in backBuffer, unused.
void render(PlasmaCaptions& s) {
    if (s.captionStage < lastCaption) {
        streamPlasma(int32_t(s.plasmaPhase) >> 16, int32_t(s.plasmaWobble) >> 16, int32_t(s.plasmaU),
                     int32_t(s.plasmaV), picture9, table9);
        drawCaption(s.captionStage);
    } else {
        std::memcpy(secondBuffer, picture9, frameBytes);
        if (s.captionStage == lastCaption) drawCaption(lastCaption);
    }
    presentFrame(secondBuffer);
}

const Sequence<PlasmaCaptions> sequence{
    .name = "captions over glowing plasma",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"captionStage", [](const PlasmaCaptions& s) -> int64_t { return s.captionStage; }},
        {"plasmaPhase", [](const PlasmaCaptions& s) -> int64_t { return s.plasmaPhase; }},
        {"plasmaU", [](const PlasmaCaptions& s) -> int64_t { return int32_t(s.plasmaU); }},
        {"plasmaV", [](const PlasmaCaptions& s) -> int64_t { return int32_t(s.plasmaV); }},
    },
};

}  // namespace

const ShowSequence plasmaCaptions = showSequence<PlasmaCaptions, sequence>();
