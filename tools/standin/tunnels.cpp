// The ray-grid sequences: the tunnel flight with its overlays, the plane flight (whose
// texture the triple tunnel shows unshaded) and the final tunnel with its frame. Each
// palette holds sixteen texel colours in sixteen shades, so that the shade tables can
// darken every texel smoothly with depth.
#include <algorithm>
#include <cmath>

#include "standin/standin_parts.h"

namespace standin {
namespace {

constexpr int texelColours = 16;
constexpr int shadeLevels = 16;

// Entry t * 16 + s is texel colour t at shade s (15 full, 0 nearly black).
Pal shadedPalette(const std::array<Rgb, texelColours>& colours) {
    Pal pal;
    for (int t = 0; t < texelColours; ++t)
        for (int s = 0; s < shadeLevels; ++s)
            pal.c[size_t(t * shadeLevels + s)] = scale(colours[size_t(t)], std::pow((s + 1) / 16.0, 1.1));
    return pal;
}

uint8_t texel(int colour) { return uint8_t(colour * shadeLevels + shadeLevels - 1); }

std::vector<int> texelEntries() {
    std::vector<int> entries;
    for (int t = 0; t < texelColours; ++t) entries.push_back(texel(t));
    return entries;
}

Bytes depthShades(const Bytes& pal, const std::vector<int>& entries = texelEntries()) {
    return shadeTable(pal, entries, [](const Rgb& c, int s) { return scale(c, std::pow(s / 63.0, 0.9)); });
}

// A bevelled panel: light top and left edges, dark bottom and right ones.
void panel(Image& img, int x0, int y0, int w, int h, uint8_t face, uint8_t light, uint8_t dark) {
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t v = face;
            if (x < 2 || y < 2) v = light;
            if (x >= w - 2 || y >= h - 2) v = dark;
            img.at((x0 + x) & 255, (y0 + y) & 255) = v;
        }
}

// --- Tunnel flight: steel panels with rivets, blue conduits and rings of warm lights. ---

const std::array<Rgb, texelColours> tunnelColours = {{
    {3, 3, 4}, {14, 15, 18}, {22, 23, 27}, {30, 31, 36}, {40, 41, 46}, {52, 53, 58},
    {6, 12, 30}, {10, 24, 50}, {24, 44, 63}, {40, 14, 2}, {63, 36, 6}, {63, 58, 30},
    {18, 12, 8}, {30, 22, 14}, {58, 60, 63}, {63, 63, 63}}};

Bytes tunnelTexture() {
    Image img(mapSize, mapSize, texel(1));
    // Large panels along the axis, two bands of smaller ones between.
    for (int v = 0; v < 256; v += 32)
        for (int u = 0; u < 256; u += 64) {
            const bool small = (v / 32) % 4 == 1;
            if (small) {
                panel(img, u, v, 32, 32, texel(2), texel(4), texel(0));
                panel(img, u + 32, v, 32, 32, texel(3), texel(5), texel(0));
            } else {
                panel(img, u, v, 64, 32, texel((u / 64 + v / 32) % 2 == 0 ? 3 : 2), texel(5), texel(1));
                for (int k = 0; k < 4; ++k) {   // rivets
                    const int rx = u + 6 + (k % 2) * 50, ry = v + 6 + (k / 2) * 18;
                    fillRect(img, rx, ry, rx + 3, ry + 3, texel(5));
                    img.set(rx + 2, ry + 2, texel(0));
                }
            }
        }
    // Conduits running along the tunnel.
    for (int v : {60, 188}) {
        fillRect(img, 0, v, 256, v + 6, texel(7));
        fillRect(img, 0, v + 1, 256, v + 2, texel(8));
        fillRect(img, 0, v + 5, 256, v + 6, texel(6));
    }
    // A ring of lights every 128 texels: the viewer counts them flying past.
    for (int u : {0, 128}) {
        fillRect(img, u, 0, u + 10, 256, texel(9));
        for (int v = 4; v < 256; v += 16) fillRect(img, u + 2, v, u + 8, v + 8, texel((v / 16) % 2 ? 10 : 11));
    }
    // Hazard stripes on the small panels.
    for (int v = 32; v < 256; v += 128)
        for (int u = 0; u < 256; ++u)
            for (int y = v + 12; y < v + 20; ++y)
                if (((u + y) / 6) % 2 == 0 && (u & 63) > 12 && (u & 63) < 56) img.at(u, y) = texel(10);
    return img.px;
}

struct Overlay {
    const char* text;
    int w, h;
};
const Overlay tunnelOverlayTexts[5] = {
    {"64000 BYTES", 227, 31}, {"PER FRAME", 198, 29}, {"70 TIMES", 160, 31},
    {"A SECOND", 195, 30},    {"MODE 13", 247, 43},
};

// White text in the white texel's shades, rimmed with the near-black texel so it reads
// over the bright walls.
Bytes tunnelOverlays() {
    Bytes sheet;
    for (const Overlay& o : tunnelOverlayTexts) {
        Image ink = inkToValues(renderText(o.text, o.w, o.h, {"DejaVuSans-Bold.ttf", 2, 0}), 4,
                                texel(15) - 9, texel(15));
        outlineInk(ink, 1);
        sheet.insert(sheet.end(), ink.px.begin(), ink.px.end());
    }
    return sheet;
}

// --- Plane flight and triple tunnel: large glazed tiles, soft shapes. ------------------
// Two ramps of eight colours, violet and teal, from dark to light; between each colour
// and the next the texture also uses the brighter one a little shaded, fifteen levels
// a ramp in all. Each tile is one smooth shape
// (dome, ring, diamond or cushion) shaded along its ramp and darkening into the grout, so
// the texture holds many levels but no fine detail: nothing to alias far off or where
// the coordinates triple, and the grid still passes by at a steady beat.

const std::array<Rgb, texelColours> floorColours = {{
    {3, 2, 8}, {7, 4, 16}, {12, 7, 24}, {18, 10, 32}, {26, 15, 42}, {36, 22, 52},
    {48, 32, 60}, {60, 48, 63}, {2, 6, 8}, {4, 12, 16}, {6, 20, 26}, {10, 30, 36},
    {16, 40, 46}, {24, 50, 54}, {38, 58, 60}, {56, 63, 63}}};

constexpr int floorTile = 64;
constexpr int rampColours = 8;
constexpr int rampLevels = 2 * rampColours - 1;
constexpr int betweenShade = shadeLevels - 3;   // colour c at this shade lies between c - 1 and c

// Level 0 .. rampLevels - 1 of a ramp: its colours at full shade, with each colour a
// little shaded between it and the one below.
uint8_t rampEntry(int ramp, int level) {
    const int colour = ramp * rampColours + (level + 1) / 2;
    return uint8_t(colour * shadeLevels + (level % 2 ? betweenShade : shadeLevels - 1));
}

std::vector<int> floorEntries() {
    std::vector<int> entries;
    for (int ramp = 0; ramp < 2; ++ramp)
        for (int level = 0; level < rampLevels; ++level) entries.push_back(rampEntry(ramp, level));
    return entries;
}

enum class TileShape { dome, ring, diamond, cushion };

// 0 at the grout, 1 at the brightest part of the shape; (dx, dy) from the tile's middle,
// in half-tiles.
double tileLight(TileShape shape, double dx, double dy) {
    const double r = std::hypot(dx, dy);
    const double edge = 1.0 - std::pow(std::max(std::fabs(dx), std::fabs(dy)), 6.0);   // dark grout
    double f = 0;
    switch (shape) {
        case TileShape::dome: f = 1.0 - r * r; break;
        case TileShape::ring: f = 1.0 - std::fabs(r - 0.55) / 0.45; break;
        case TileShape::diamond: f = 1.0 - (std::fabs(dx) + std::fabs(dy)) * 0.8; break;
        case TileShape::cushion: f = 0.35 + 0.65 * (1.0 - std::max(std::fabs(dx), std::fabs(dy))); break;
    }
    return std::clamp(f, 0.0, 1.0) * std::clamp(edge, 0.0, 1.0);
}

// The tiles sit half a tile off the texture's edges, so that a tile's middle lies on the
// planes' mirror lines (coordinate 0). The ray grid interpolates across the fold as if
// the texture stood still there, so the tiles along it are domes, nearly flat in their
// middle; the rings, cushions and diamonds take the other columns.
Bytes floorTexture() {
    Image img(mapSize, mapSize);
    constexpr int half = floorTile / 2;
    constexpr TileShape others[] = {TileShape::ring, TileShape::cushion, TileShape::diamond};
    for (int y = 0; y < mapSize; ++y)
        for (int x = 0; x < mapSize; ++x) {
            const int sx = (x + half) % mapSize, sy = (y + half) % mapSize;
            const int tx = sx / floorTile, ty = sy / floorTile;
            const double dx = (sx % floorTile + 0.5 - half) / half, dy = (sy % floorTile + 0.5 - half) / half;
            const int ramp = (tx + ty) % 2;
            const TileShape shape = tx == 0 ? TileShape::dome : others[size_t((tx + ty) % 3)];
            const int level = std::min(rampLevels - 1, int(tileLight(shape, dx, dy) * rampLevels));
            img.at(x, y) = rampEntry(ramp, level);
        }
    return img.px;
}

// --- Final tunnel: bricks with bands of lights, and its frame. -----------------------

const std::array<Rgb, texelColours> brickColours = {{
    {3, 2, 2}, {12, 6, 4}, {20, 9, 6}, {28, 12, 8}, {36, 16, 10}, {44, 22, 14},
    {24, 20, 16}, {34, 30, 26}, {63, 50, 20}, {63, 60, 40}, {8, 10, 20}, {16, 20, 36},
    {30, 34, 52}, {50, 40, 30}, {58, 58, 58}, {63, 63, 63}}};

Bytes brickTexture() {
    Image img(mapSize, mapSize, texel(6));
    Rng rng(1801);
    for (int row = 0; row < 16; ++row) {
        const int y = row * 16;
        const int shift = (row % 2) * 16;
        for (int b = 0; b < 8; ++b) {
            const int x = b * 32 + shift;
            const int tone = 1 + rng.below(5);
            panel(img, x + 1, y + 1, 30, 14, texel(tone), texel(std::min(tone + 1, 5)), texel(std::max(tone - 1, 1)));
        }
    }
    // Two bands of lamps along the tunnel's length.
    for (int u : {40, 168}) {
        fillRect(img, u, 0, u + 12, 256, texel(10));
        for (int v = 2; v < 256; v += 12) fillRect(img, u + 3, v, u + 9, v + 7, texel(v % 24 < 12 ? 8 : 9));
    }
    return img.px;
}

// Letterbox bars in the near-black texel with the closing words, a thin rule under the
// top bar and over the bottom one; 0 elsewhere lets the tunnel through.
Bytes finalFrame() {
    Image img(screenW, screenH);
    fillRect(img, 0, 0, screenW, 26, 1);
    fillRect(img, 0, 174, screenW, screenH, 1);
    fillRect(img, 0, 26, screenW, 28, texel(8));
    fillRect(img, 0, 172, screenW, 174, texel(8));
    const Image top = inkToValues(renderText("MODE 13", 160, 24, {"DejaVuSans-Bold.ttf", 2, 0}), 3, texel(15) - 6, texel(15));
    const Image bottom = inkToValues(renderText("THANK YOU FOR WATCHING", 300, 22, {"DejaVuSans-Bold.ttf", 2, 0}), 3,
                                     texel(9) - 6, texel(9));
    stamp(img, top, 80, 1);
    stamp(img, bottom, 10, 176);
    return img.px;
}

}  // namespace

void buildTunnels(StandInSet& set) {
    const Bytes tunnelPal = shadedPalette(tunnelColours).bytes();
    set.bankFirst[4] = tunnelPal;
    set.blocks[bTunnelTexture] = tunnelTexture();
    set.blocks[bTunnelShadeTable] = depthShades(tunnelPal);
    set.blocks[bTunnelOverlays] = tunnelOverlays();

    const Bytes floorPal = shadedPalette(floorColours).bytes();
    set.bankFirst[5] = floorPal;
    set.blocks[bTexture6] = floorTexture();
    set.blocks[bShadeTable6] = depthShades(floorPal, floorEntries());

    const Bytes brickPal = shadedPalette(brickColours).bytes();
    set.blocks[bTexture18] = brickTexture();
    set.blocks[bShadeTable18] = depthShades(brickPal);
    set.blocks[bPicture18] = finalFrame();
    // "end2.pcx" carries the final tunnel's palette; its picture is the frame.
    set.pictures.push_back({"end2.pcx", screenW, screenH, set.blocks[bPicture18], brickPal});
}

}  // namespace standin
