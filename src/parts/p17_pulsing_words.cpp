// The pulsing words over plasma: the glowing plasma streams outward over a picture, and
// in the centre a word, stretched and squeezed by a slow pulse, is added onto the colours.
// Each beat shows the next of eleven words; after the eleventh the words stop.
#include <bit>
#include <cmath>
#include <cstring>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 93;
constexpr double pulseStep = 0.03;      // radians a tick: a pulse every ~209 ticks
constexpr double widthSwing = 25.0;     // pixels either way, on the sine
constexpr double heightSwing = 18.0;    // on the cosine, a quarter pulse apart
constexpr int wordX = 160;
constexpr int wordY = 100;

// 16.16 steps of the plasma's table offsets; its texture offsets move a texel a tick.
constexpr uint32_t wobbleStep = 0x8000;
constexpr uint32_t phaseStep = 0xD637;
constexpr int32_t uStep = -1;
constexpr int32_t vStep = 1;

struct Word { int width, height, offset; };

// Back to back in sprites17.
constexpr Word words[] = {
    {62, 15, 0},      {90, 26, 930},     {102, 21, 3270},  {91, 26, 5412},
    {96, 26, 7778},   {80, 21, 10274},   {68, 21, 11954},  {118, 21, 13382},
    {109, 26, 15860}, {68, 26, 18694},   {86, 19, 20462},
};
constexpr int wordCount = int(std::size(words));

struct PulsingWords {
    int wordIndex = 0;
    float pulsePhase = 0.0f;     // rounded to single precision after every step
    uint32_t plasmaWobble = 0;   // 16.16
    uint32_t plasmaPhase = 0;    // 16.16
    uint32_t plasmaU = 0;        // whole texels; only the low eight bits matter
    uint32_t plasmaV = 0;
};

// The shown palette is cleared but not written: the first tick's fade step shows it.
void setUp(PulsingWords&) {
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    std::memset(displayMemory, 0, frameBytes);
    setTargetPalette(paletteBank2 + 768);
    clearCurrentPalette();
    clearSyncFlags({1, 3});
}

void update(PulsingWords& s) {
    fadeStep();
    if (syncFlag3) clearTargetPalette();   // left raised; the next sequence clears it
    if (takeFlag(syncFlag1)) ++s.wordIndex;
    s.pulsePhase = float(double(s.pulsePhase) + pulseStep);
    s.plasmaWobble += wobbleStep;
    s.plasmaPhase += phaseStep;
    s.plasmaU += uint32_t(uStep);
    s.plasmaV += uint32_t(vStep);
}

// The word's size on screen this pass; the smallest word's height drops to 0 or below for
// part of each pulse, and is then not drawn.
struct Size { int width, height; };
Size pulsedSize(const Word& w, float pulsePhase) {
    return {truncToInt32(w.width + widthSwing * std::sin(double(pulsePhase))),
            truncToInt32(w.height + heightSwing * std::cos(double(pulsePhase)))};
}

void render(PulsingWords& s) {
    streamPlasma(int32_t(s.plasmaPhase) >> 16, int32_t(s.plasmaWobble) >> 16, int32_t(s.plasmaU),
                 int32_t(s.plasmaV), picture17, table17);
    if (s.wordIndex < wordCount) {
        const Word& w = words[s.wordIndex];
        const Size shown = pulsedSize(w, s.pulsePhase);
        blitScaledAdditive(wordX, wordY, shown.width, shown.height, w.width, w.height, sprites17 + w.offset,
                           secondBuffer);
    }
    presentFrame(secondBuffer);
}

const Sequence<PulsingWords> sequence{
    .name = "pulsing words over plasma",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"wordIndex", [](const PulsingWords& s) -> int64_t { return s.wordIndex; }},
        {"pulsePhaseBits", [](const PulsingWords& s) -> int64_t { return std::bit_cast<uint32_t>(s.pulsePhase); }},
        {"wordWidth", [](const PulsingWords& s) -> int64_t {
             return s.wordIndex < wordCount ? pulsedSize(words[s.wordIndex], s.pulsePhase).width : 0;
         }},
        {"wordHeight", [](const PulsingWords& s) -> int64_t {
             return s.wordIndex < wordCount ? pulsedSize(words[s.wordIndex], s.pulsePhase).height : 0;
         }},
    },
};

}  // namespace

const ShowSequence pulsingWords = showSequence<PulsingWords, sequence>();
