// src/gfx/gfx.h — screen, palette engine, lines and blits. No platform library here: the
// screen and the colour table are reached through platform/platform.h.
#pragma once
#include <cstdint>

#include "numbers/numbers.h"
#include "platform/platform.h"

// A frame buffer holds one screen.
inline constexpr int frameBytes = screenBytes;


// ---------------------------------------------------------------------------------------
// Frame buffers and display timing

// The two shared 64,000-byte frame buffers; allocated once at start-up, never freed.
extern uint8_t* backBuffer;
extern uint8_t* secondBuffer;

// setVideoMode, waitRetrace and setDacEntry are the machine's own (platform/platform.h).
// waitRetrace, then the 64,000 bytes of frame to displayMemory.
void presentFrame(const uint8_t* frame);
// Copies the non-zero bytes of a frame-sized layer into target.
void mergeLayer(const uint8_t* layer, uint8_t* target);
void clearFrame(uint8_t* frame);

// ---------------------------------------------------------------------------------------
// Palette engine

struct Palette { uint8_t rgb[colourTableBytes]; };   // 6-bit DAC levels, entry i at 3i

// Three arrays of 256 signed ints each: the colours wanted, and the colours last computed
// for the display. Zero at program start; main flow only.
struct PaletteState {
    int32_t red[256];
    int32_t green[256];
    int32_t blue[256];
};
extern PaletteState targetPalette;
extern PaletteState currentPalette;

void setTargetPalette(const uint8_t* palette);   // colourTableBytes, taken as 0..255
void clearTargetPalette();
void clearCurrentPalette();
void invertFromTarget();
void invertTargetPalette();
void flashPalette(int n);
void flashPaletteRange(int n, int first, int end);
void darkenFromTarget(int n);
// One step of every component toward the target; rewrites all 256 DAC entries.
// Called once per tick by every sequence's update.
void fadeStep();
void fadeUpStep();
void fadeStepIfChanged();
// The set-up's fade in from black: `palette` becomes the target, the shown palette turns
// black at once, and every later fadeStep brings it one unit closer.
void fadeInFromBlack(const uint8_t* palette);

// ---------------------------------------------------------------------------------------
// Lines and sprite blits: into any 320x200 target, clipped per pixel.

void drawLine(int x1, int y1, int x2, int y2, uint8_t colour, uint8_t* target);
void blitTransparent(int x, int y, int width, int height, const uint8_t* sprite, uint8_t* target);
void blitAdditive(int x, int y, int width, int height, const uint8_t* sprite, uint8_t* target,
                  int ceiling);
void blitScaledAdditive(int cx, int cy, int width, int height, int srcWidth, int srcHeight,
                        const uint8_t* sprite, uint8_t* target);
