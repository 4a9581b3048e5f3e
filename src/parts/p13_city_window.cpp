// The city with a rising window: the two textured meshes of the city scene turn before a
// fixed camera while a window in the shape of a large sprite rises from below the screen
// to near its top. Through it a tiled texture, turned by 45 degrees and zooming out, is
// seen coloured by the sprite's own values; once the zoom has grown far enough the
// sprite itself stands over the city. It fades in; two cues flash the palette (a
// brightening of the window's colours, a negative), a third fades it out.
#include <bit>
#include <cstring>
#include <numbers>
#include <vector>

#include "data/data.h"
#include "engine/engine.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"
#include "toolkit/toolkit.h"

namespace {

constexpr uint32_t endPosition = 69;
constexpr double turnPerTick = 0.05;
constexpr float lookAtX = 500.0f;         // a little to the right of straight ahead
constexpr float lookAtZ = 100000.0f;

// The window: the sprite at column 96, its top rising 0.5 a tick from row 200 to row 3.
constexpr int windowX = 96;
constexpr int windowWidth = 167;
constexpr int windowHeight = 197;
constexpr int32_t windowStartTop = 200 << 16;
constexpr int32_t windowFinalTop = 3 << 16;
constexpr int32_t windowRise = 0x8000;
// The texture fills the sprite's final rectangle, rows 3 .. 199 and columns 96 .. 262
// with both ends included: passed as exclusive ends, one past each.
constexpr int textureRowStart = windowFinalTop >> 16;
constexpr int textureRowEnd = textureRowStart + windowHeight;   // 200
constexpr int textureColStart = windowX;
constexpr int textureColEnd = windowX + windowWidth;            // 263

constexpr float startZoom = 0.01f;
constexpr double zoomStep = 0.005;
constexpr float plainSpriteZoom = 3.0f;   // from here the sprite itself is drawn
constexpr float textureAngle = float(std::numbers::pi / 4);

// The working palette: entries 0..127 from the second palette of bank 3, 128..255 from
// the city's first texture; the flash brightens the first part but its entry 0.
constexpr int windowEntries = 128;
constexpr int windowEntryBytes = windowEntries * 3;
constexpr int flashLevels = 20;
constexpr int flashFirst = 1;

struct CityWindow {
    std::vector<uint8_t> palette;
    std::vector<uint8_t> cityFrame;   // the city is drawn here and shown from here
    Matrix4 turn;
    Matrix4 camera;
    float zoom = startZoom;
    int32_t windowTop = windowStartTop;   // 16.16
};

void setUp(CityWindow& s) {
    s.palette.assign(sizeof(Palette), 0);
    s.cityFrame.assign(frameBytes, 0);
    s.turn = turnAboutY(turnPerTick);
    matLookAt(s.camera, 0.0f, 0.0f, 0.0f, lookAtX, 0.0f, lookAtZ, 0.0f);
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    std::memset(displayMemory, 0, frameBytes);
    const Texture& city = cityScene.textures[size_t(cityTexture0)];
    std::memcpy(s.palette.data(), paletteBank3 + 768, windowEntryBytes);
    std::memcpy(s.palette.data() + windowEntryBytes, city.palette + windowEntryBytes,
                sizeof(Palette) - windowEntryBytes);
    s.palette[0] = s.palette[1] = s.palette[2] = 0;   // entry 0 stays black, whatever was loaded
    fadeInFromBlack(s.palette.data());
    clearSyncFlags({1, 2, 3});
    s.zoom = startZoom;
    s.windowTop = windowStartTop;
}

void update(CityWindow& s) {
    fadeStep();
    // Left raised: the target is cleared again every tick until the sequence ends.
    if (syncFlag3.load(std::memory_order_relaxed) != 0) clearTargetPalette();
    if (takeFlag(syncFlag2)) invertFromTarget();
    if (takeFlag(syncFlag1)) flashPaletteRange(flashLevels, flashFirst, windowEntries);
    if (s.windowTop > windowFinalTop) s.windowTop -= windowRise;
    matMultiply(cityScene.objects[size_t(cityObject0)].matrix, s.turn);
    matMultiply(cityScene.objects[size_t(cityObject1)].matrix, s.turn);
    s.zoom = float(double(s.zoom) + zoomStep);
}

void render(CityWindow& s) {
    uint8_t* city = s.cityFrame.data();
    transformObject(cityScene, cityObject0, s.camera);
    transformObject(cityScene, cityObject1, s.camera);
    renderScene(cityScene, city);
    const bool windowDrawn = s.zoom < plainSpriteZoom;
    if (windowDrawn) {
        // The texture in the window's final rectangle, the sprite where the window is
        // now, and the city replaced through the table wherever the sprite has a pixel.
        drawRotatedTexture(s.zoom, textureAngle, secondBuffer, map13, textureRowStart, textureRowEnd,
                           textureColStart, textureColEnd);
        blitTransparent(windowX, s.windowTop >> 16, windowWidth, windowHeight, sprite13, backBuffer);
        remapMasked(secondBuffer, backBuffer, city, table13);
    } else {
        blitTransparent(windowX, windowFinalTop >> 16, windowWidth, windowHeight, sprite13, city);
    }
    presentFrame(city);
    clearFrame(city);
    // Once the sprite stands alone the window's two frames are not drawn again: they stay
    // as the last window pass left them, clear.
    if (windowDrawn) {
        clearFrame(secondBuffer);
        clearFrame(backBuffer);
    }
}

// The bits of one entry of the camera's upper 3 x 3, for the tests.
template <int row, int column>
int64_t cameraEntry(const CityWindow& s) {
    return std::bit_cast<int32_t>(s.camera.m[row * 4 + column]);
}

const Sequence<CityWindow> sequence{
    .name = "city with a rising window",
    .setUp = setUp,
    .update = update,
    .render = render,
    .end = {.position = endPosition},
    .watches = {
        {"windowTop", [](const CityWindow& s) -> int64_t { return s.windowTop; }},
        // The zoom in thousandths, truncated.
        {"zoomMilli", [](const CityWindow& s) -> int64_t { return int64_t(double(s.zoom) * 1000.0); }},
        {"plainSprite", [](const CityWindow& s) -> int64_t { return s.zoom >= plainSpriteZoom ? 1 : 0; }},
        {"camera00", cameraEntry<0, 0>}, {"camera01", cameraEntry<0, 1>}, {"camera02", cameraEntry<0, 2>},
        {"camera10", cameraEntry<1, 0>}, {"camera11", cameraEntry<1, 1>}, {"camera12", cameraEntry<1, 2>},
        {"camera20", cameraEntry<2, 0>}, {"camera21", cameraEntry<2, 1>}, {"camera22", cameraEntry<2, 2>},
    },
};

}  // namespace

const ShowSequence cityWindow = showSequence<CityWindow, sequence>();
