// The opening titles: a voxel landscape scrolls under the whole sequence. During
// positions 0..3 a picture grows in over it one value per pass; from position 4 on, eight
// title lines arrive one per position, each announced by four glowing, enlarged copies of
// itself that shrink onto its place, then placed with a marker while the line before it
// fades away.
#include <algorithm>
#include <cstring>
#include <vector>

#include "data/data.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "parts/parts.h"

namespace {

constexpr uint32_t endPosition = 12;
constexpr int32_t firstTitlePosition = 4;      // line j shows at position 3 + j
constexpr int titleZoomCopies = 4;
constexpr int zoomCentreColumn = 159;
constexpr int zoomStartWidth[titleZoomCopies] = {240, 200, 160, 120};
constexpr Fixed16 zoomStartHeight[titleZoomCopies] = {56 << 16, 48 << 16, 44 << 16, 40 << 16};
constexpr Fixed16 zoomHeightStep = 0x4000;    // a quarter pixel per tick
constexpr Fixed16 landStep = 0x4180;          // backward through the map, per tick

// Where line j is placed and announced; its sprite, ghost and size are the catalogue's.
struct TitleLine {
    int x, y;
    int zoomCentreRow;
    uint8_t** marker;
    int markerWidth, markerHeight;
    int markerX, markerY;
};

// Every line is centred on column 159; its zoom copies converge on its own place.
const TitleLine titlePlaces[titleLineCount] = {
    {109, 0, 12, &lineMarkerA, 26, 34, 85, -6},
    {104, 27, 37, &lineMarkerA, 26, 34, 80, 21},
    {125, 51, 63, &lineMarkerA, 26, 34, 101, 45},
    {122, 79, 89, &lineMarkerC, 22, 32, 102, 73},
    {102, 103, 115, &lineMarkerB, 27, 33, 77, 97},
    {108, 130, 142, &lineMarkerD, 35, 36, 75, 124},
    {119, 156, 166, &lineMarkerB, 27, 33, 94, 150},
    {114, 179, 189, &lineMarkerB, 27, 33, 89, 173},
};

// The four zoom copies that announce a title line: widths in pixels, heights in 16.16.
struct TitleZoom {
    int width[titleZoomCopies] = {};
    Fixed16 height[titleZoomCopies] = {};
};

struct OpeningTitles {
    int landscapeOff = 0;
    Fixed16 landPos = 0;
    int linesShown = 0;
    int zoomLine = 0;
    TitleZoom zoom;
    std::vector<uint8_t> fadeLayer;
};

TitleZoom startingTitleZoom() {
    TitleZoom zoom;
    std::copy(std::begin(zoomStartWidth), std::end(zoomStartWidth), zoom.width);
    std::copy(std::begin(zoomStartHeight), std::end(zoomStartHeight), zoom.height);
    return zoom;
}

// Each copy narrows by one pixel and flattens by a quarter pixel per tick until it has
// the line's size; the start sizes are whole multiples of the steps, so it stops exactly.
void shrinkTitleZoom(TitleZoom& zoom, int lineWidth, int lineHeight) {
    for (int i = 0; i < titleZoomCopies; ++i) {
        if (zoom.width[i] > lineWidth) --zoom.width[i];
        if (zoom.height[i] > (lineHeight << 16)) zoom.height[i] -= zoomHeightStep;
    }
}

// The picture layer moves one value toward the picture, for all 64,000 bytes, and is laid
// over the frame where it is not 0, in one pass. The step is one sum of comparisons
// rather than two ifs (a byte raised to the picture's value is never lowered again, so
// the two never both apply), and the pass works on 16 bytes at a time in vector types: a
// lane's compare is all ones where it holds, so subtracting it adds one. Written out so,
// WebAssembly gets vector code too, where the compiler leaves the plain byte loop (three
// buffers that might overlap) as it is; natively it is the code the compiler vectorises
// that loop to. The three buffers are separate.
typedef uint8_t Bytes16 __attribute__((vector_size(16)));
static_assert(frameBytes % sizeof(Bytes16) == 0);

void growPictureOver(uint8_t* layer, const uint8_t* picture, uint8_t* frame) {
    for (int i = 0; i < frameBytes; i += static_cast<int>(sizeof(Bytes16))) {
        Bytes16 value, goal, under;
        std::memcpy(&value, layer + i, sizeof value);
        std::memcpy(&goal, picture + i, sizeof goal);
        std::memcpy(&under, frame + i, sizeof under);
        const Bytes16 grown =
            value - reinterpret_cast<Bytes16>(value < goal) + reinterpret_cast<Bytes16>(value > goal);
        const Bytes16 blank = reinterpret_cast<Bytes16>(grown == 0);
        const Bytes16 over = (under & blank) | (grown & ~blank);
        std::memcpy(layer + i, &grown, sizeof grown);
        std::memcpy(frame + i, &over, sizeof over);
    }
}

// A replaced title line dims by one value, in the sprite itself; 0 stays 0.
void fadeSpriteBytes(uint8_t* sprite, int n) {
    for (int i = 0; i < n; ++i)
        sprite[i] = static_cast<uint8_t>(sprite[i] - (sprite[i] != 0));
}

// The line the zoom copies shrink toward. Past the eighth restart they keep aiming at the
// last line rather than reading beyond the table.
int zoomTarget(const OpeningTitles& s) {
    return std::clamp(s.zoomLine, 0, titleLineCount - 1);
}

void setUp(OpeningTitles& s) {
    s.landscapeOff = landscapeOff;
    s.fadeLayer.assign(frameBytes, 0);
    clearFrame(backBuffer);
    clearFrame(secondBuffer);
    fadeInFromBlack(paletteBank1);
    s.landPos = 0;
    s.linesShown = 0;
    s.zoomLine = 0;
    s.zoom = startingTitleZoom();
    clearSyncFlags({1, 2, 3, 4});
}

void update(OpeningTitles& s) {
    fadeStep();
    // Kept set on purpose: every later tick fades toward black again.
    if (syncFlag3.load(std::memory_order_relaxed)) clearTargetPalette();
    if (takeFlag(syncFlag1)) std::memcpy(introBackdrop, retroPicture, frameBytes);
    if (takeFlag(syncFlag4)) ++s.linesShown;
    if (takeFlag(syncFlag2)) {
        s.zoom = startingTitleZoom();
        ++s.zoomLine;
    }
    if (songPosition >= firstTitlePosition) {
        const int line = zoomTarget(s);
        shrinkTitleZoom(s.zoom, titleLineWidths[line], titleLineHeights[line]);
    }
    s.landPos = wrapSub(s.landPos, landStep);
}

// Line j (1..8) is titleLines[j - 1]. Returns whether anything was drawn into
// secondBuffer, which is blank before.
bool drawLines(OpeningTitles& s) {
    bool drawn = false;
    for (int j = 1; j <= titleLineCount; ++j) {
        if (songPosition != 3 + j || s.linesShown >= j) continue;
        const TitleLine& place = titlePlaces[j - 1];
        for (int i = 0; i < titleZoomCopies; ++i)
            blitScaledAdditive(zoomCentreColumn, place.zoomCentreRow, s.zoom.width[i], s.zoom.height[i] >> 16,
                               titleLineWidths[j - 1], titleLineHeights[j - 1], titleGhosts[j - 1], secondBuffer);
        drawn = true;
    }
    // A replaced line dims by one value per pass, in the sprite itself; the last never fades.
    for (int j = 1; j < titleLineCount; ++j)
        if (s.linesShown > j) fadeSpriteBytes(titleLines[j - 1], titleLineWidths[j - 1] * titleLineHeights[j - 1]);
    for (int j = 1; j <= titleLineCount; ++j) {
        const TitleLine& place = titlePlaces[j - 1];
        if (s.linesShown == j && songPosition == 3 + j) {
            blitTransparent(place.markerX, place.markerY, place.markerWidth, place.markerHeight, *place.marker,
                            secondBuffer);
            drawn = true;
        }
    }
    for (int j = 1; j <= titleLineCount; ++j) {
        const TitleLine& place = titlePlaces[j - 1];
        if (s.linesShown >= j) {
            blitTransparent(place.x, place.y, titleLineWidths[j - 1], titleLineHeights[j - 1], titleLines[j - 1],
                            secondBuffer);
            drawn = true;
        }
    }
    return drawn;
}

void render(OpeningTitles& s) {
    if (s.landscapeOff != 1)
        drawVoxelLandscape(backBuffer, landHeightMap, landColourMap, (s.landPos >> 16) * 256 + 128);
    if (songPosition < firstTitlePosition) growPictureOver(s.fadeLayer.data(), introBackdrop, backBuffer);
    // Before the first line arrives the title layer stays blank: merging it and clearing
    // it again would change no byte.
    const bool titlesDrawn = drawLines(s);
    if (titlesDrawn) mergeLayer(secondBuffer, backBuffer);
    presentFrame(backBuffer);
    clearFrame(backBuffer);
    if (titlesDrawn) clearFrame(secondBuffer);
}

void finish(OpeningTitles&) { std::memset(displayMemory, 0, frameBytes); }

const Sequence<OpeningTitles> sequence{
    .name = "opening titles",
    .setUp = setUp,
    .update = update,
    .render = render,
    .finish = finish,
    .end = {.position = endPosition},
    .watches = {
        {"landPos", [](const OpeningTitles& s) -> int64_t { return s.landPos; }},
        {"linesShown", [](const OpeningTitles& s) -> int64_t { return s.linesShown; }},
        {"zoomLine", [](const OpeningTitles& s) -> int64_t { return s.zoomLine; }},
        {"zoomWidth0", [](const OpeningTitles& s) -> int64_t { return s.zoom.width[0]; }},
        {"zoomWidth1", [](const OpeningTitles& s) -> int64_t { return s.zoom.width[1]; }},
        {"zoomWidth2", [](const OpeningTitles& s) -> int64_t { return s.zoom.width[2]; }},
        {"zoomWidth3", [](const OpeningTitles& s) -> int64_t { return s.zoom.width[3]; }},
        {"zoomHeight0", [](const OpeningTitles& s) -> int64_t { return s.zoom.height[0]; }},
        {"zoomHeight1", [](const OpeningTitles& s) -> int64_t { return s.zoom.height[1]; }},
        {"zoomHeight2", [](const OpeningTitles& s) -> int64_t { return s.zoom.height[2]; }},
        {"zoomHeight3", [](const OpeningTitles& s) -> int64_t { return s.zoom.height[3]; }},
        {"fadeLayerSum", [](const OpeningTitles& s) -> int64_t {
             int64_t sum = 0;
             for (uint8_t b : s.fadeLayer) sum += b;
             return sum;
         }},
    },
};

}  // namespace

int landscapeOff = 0;

const ShowSequence openingTitles = showSequence<OpeningTitles, sequence>();
