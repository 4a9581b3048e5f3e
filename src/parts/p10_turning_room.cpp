// The turning room: the two textured meshes of the room scene turn together about the
// vertical axis far in front of a camera that slowly backs away, before one of eight
// backdrops chosen by the song position. It starts white and fades down; one cue blacks
// the picture out and lets it fade back, another fades it out for good.
#include <cstring>

#include "data/data.h"
#include "engine/engine.h"
#include "gfx/gfx.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 56;
constexpr int32_t firstBackdropPosition = 48;   // backdrop k at position 48 + k
constexpr int32_t backdropCount = 8;
constexpr double turnPerTick = 0.05;             // radians: a full turn in about 126 ticks
constexpr float cameraStepBack = 10.0f;          // units along -z a tick
constexpr float lookAtZ = 100000.0f;
constexpr int whiteFlash = 63;
constexpr int blackout = 64;

struct TurningRoom {
    Matrix4 turn;
    Matrix4 camera;
    float camZ = 0.0f;
};

void setUp(TurningRoom& s) {
    s.turn = turnAboutY(turnPerTick);
    matIdentity(s.camera);
    clearFrame(backBuffer);
    std::memset(displayMemory, 0, frameBytes);
    setTargetPalette(paletteBank6);   // the palette of cm1.pcx
    s.camZ = 0.0f;
    flashPalette(whiteFlash);         // the shown palette turns white, then fades down
    fadeStep();
    clearSyncFlags({3, 1});
}

void update(TurningRoom& s) {
    fadeStep();
    if (takeFlag(syncFlag1)) darkenFromTarget(blackout);
    // Left raised: the target is cleared again every tick until the sequence ends.
    if (syncFlag3.load(std::memory_order_relaxed) != 0) clearTargetPalette();
    matMultiply(roomScene.objects[size_t(roomObject0)].matrix, s.turn);
    matMultiply(roomScene.objects[size_t(roomObject1)].matrix, s.turn);
    s.camZ -= cameraStepBack;
}

// The backdrop overwrites the whole frame; at a position without one the last frame
// stays under the meshes.
void render(TurningRoom& s) {
    matLookAt(s.camera, 0.0f, 0.0f, s.camZ, 0.0f, 0.0f, lookAtZ, 0.0f);
    transformObject(roomScene, roomObject0, s.camera);
    transformObject(roomScene, roomObject1, s.camera);
    const int32_t backdrop = songPosition - firstBackdropPosition;
    if (backdrop >= 0 && backdrop < backdropCount)
        std::memcpy(backBuffer, frames10 + size_t(backdrop) * frameBytes, frameBytes);
    renderScene(roomScene, backBuffer);
    presentFrame(backBuffer);
}

const Sequence<TurningRoom> sequence{
    .name = "turning room",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"camZ", [](const TurningRoom& s) -> int64_t { return int64_t(s.camZ); }},
    },
};

}  // namespace

const ShowSequence turningRoom = showSequence<TurningRoom, sequence>();
