// The grid-warp sequences: the picture warp (an intensity texture seen through a colour
// wheel), the tunnel warp's tiles and the swirl's water.
#include <algorithm>
#include <cmath>

#include "standin/standin_parts.h"

namespace standin {
namespace {

constexpr double pi = 3.14159265358979323846;

// --- Picture warp. The warp's bytes are intensities (the blur averages them), so the
// texture is light and dark, and the table turns each intensity into the picture's hue
// at that brightness. Palette: sixteen hues of sixteen levels, index hue * 16 + level.

constexpr int hues = 16;
constexpr int levels = 16;

Rgb wheelHue(int h) {
    if (h >= 12) return {40.0 + (h - 12) * 7, 40.0 + (h - 12) * 7, 44.0 + (h - 12) * 6};   // greys
    return hsv(h / 12.0, 0.85, 63);
}

Pal wheelPalette() {
    Pal pal;
    for (int h = 0; h < hues; ++h)
        for (int l = 0; l < levels; ++l) {
            const double t = l / double(levels - 1);
            // The top levels run past the hue toward white: highlights of the warp.
            Rgb c = scale(wheelHue(h), std::min(1.0, t * 1.25));
            if (t > 0.8) c = mix(c, Rgb{63, 63, 63}, (t - 0.8) * 2.0);
            pal.c[size_t(h * levels + l)] = c;
        }
    return pal;
}

// A colour wheel: twelve hue sectors in three rings, grey at the hub and the rim.
Bytes wheelPicture() {
    Image img(screenW, screenH);
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) {
            const double dx = x - 159.5, dy = (y - 99.5) * 1.2;
            const double r = std::sqrt(dx * dx + dy * dy);
            const double a = std::atan2(dy, dx) / (2 * pi) + 0.5;
            int hue = int(a * 12) % 12;
            if (r < 26) hue = 15;
            else if (r > 150) hue = 12;
            else if (r > 140) hue = 13;
            const int ring = r < 70 ? 2 : r < 110 ? 1 : 0;   // inner rings a shade paler
            img.at(x, y) = uint8_t(hue * levels + levels - 1 - ring);
        }
    return img.px;
}

Bytes wheelTable(const Bytes& pal, const Bytes& picture) {
    std::array<bool, 256> seen{};
    for (uint8_t v : picture) seen[v == 255 ? 254 : v] = true;
    std::vector<int> rows;
    for (int i = 0; i < 256; ++i)
        if (seen[size_t(i)]) rows.push_back(i);
    return colourTable(pal, rows, [&](int p, int i) {
        const Rgb c{double(pal[size_t(p) * 3]), double(pal[size_t(p) * 3 + 1]), double(pal[size_t(p) * 3 + 2])};
        const double t = i / 255.0;
        Rgb out = scale(c, std::min(1.0, t * 1.3));
        if (t > 0.85) out = mix(out, Rgb{63, 63, 63}, (t - 0.85) * 3.0);
        return out;
    });
}

// Intensities: a checker of 32-texel cells, each cell shaded along its rows, with bright
// seams between cells; the warp bends the seams into its rings and ripples.
Bytes warpIntensities() {
    Bytes map(mapPixels, 0);
    for (int y = 0; y < mapSize; ++y)
        for (int x = 0; x < mapSize; ++x) {
            const int lx = x % 32, ly = y % 32;
            const bool odd = ((x / 32) + (y / 32)) % 2 != 0;
            int v = odd ? 200 : 96;
            v += (ly - 16) * 3;
            if (lx < 2 || ly < 2) v = 255;
            map[size_t(y) * 256 + size_t(x)] = uint8_t(std::clamp(v, 0, 255) & ~7);
        }
    return map;
}

// --- Tunnel warp: glazed tiles. Columns are the depth, so each tile column is a ring;
// rows are the tile rows along the parabolas. Palette: sixteen glazes of sixteen levels.
// Straight above the tunnel's centre the frame shows only a few texture rows, scrolling
// one a tick: the rows carry no grout and almost no shading, only a change of glaze from
// one tile row to the next, so that stretch of the frame never blinks dark.

Pal tilePalette() {
    Pal pal;
    for (int g = 0; g < 16; ++g) {
        const Rgb glaze = g < 14 ? hsv(0.55 + g * 0.035, 0.7, 60) : Rgb{50, 48, 44};
        for (int l = 0; l < 16; ++l) pal.c[size_t(g * 16 + l)] = scale(glaze, 0.08 + 0.92 * l / 15.0);
    }
    return pal;
}

constexpr int tileW = 16, tileH = 32;
constexpr uint8_t groutEntry = 14 * 16 + 3;

Bytes tileMap() {
    Bytes map(mapPixels, 0);
    for (int y = 0; y < mapSize; ++y)
        for (int x = 0; x < mapSize; ++x) {
            const int cx = x / tileW, cy = y / tileH;
            const int lx = x % tileW, ly = y % tileH;
            const int glaze = (cy * 3 + cx) % 14;
            uint8_t& out = map[size_t(y) * 256 + size_t(x)];
            if (lx == 0) { out = groutEntry; continue; }   // the grout rings
            // A glazed bulge across the tile, lit from the left; along the tile only a
            // gentle swell of two levels.
            const double across = (lx - 6) / 8.0;
            const double along = 0.5 - 0.5 * std::cos(2 * pi * (ly + 0.5) / tileH);
            int level = std::clamp(int(15.5 - 7.0 * across * across - 2.0 * (1.0 - along)), 5, 15);
            if (lx == tileW - 1) level = 3;                  // the shadow side of each ring
            out = uint8_t(glaze * 16 + level);
        }
    return map;
}

// --- Swirl: water. Columns are the distance from the wandering centre, so bands across
// the map's columns show as rings, crested with foam; rows are the angle, so the fainter
// bands across its rows show as spokes, turned into a swirl by the wobble.

Pal waterPalette() {
    Pal pal;
    paletteRamp(pal, 0, 256, {{0, 2, 8}, {0, 8, 24}, {2, 20, 40}, {8, 36, 52}, {24, 52, 60}, {56, 63, 63}});
    return pal;
}

Bytes waterMap() {
    Bytes map(mapPixels, 0);
    const auto noise = noiseOctaves(4, 3, 1201);
    for (int y = 0; y < mapSize; ++y)
        for (int x = 0; x < mapSize; ++x) {
            const double ring = std::sin(2 * pi * x / 32.0);
            const double spoke = std::sin(2 * pi * y / 32.0);
            const double n = fractalNoise(noise, x, y, 0.5);
            double v = 0.42 + 0.3 * ring + 0.1 * spoke + 0.25 * (n - 0.5);
            if (ring > 0.9) v += 0.2;   // foam on the crests
            map[size_t(y) * 256 + size_t(x)] = uint8_t(std::clamp(int(v * 255), 0, 255) & ~7);
        }
    return map;
}

// A 320 x 200 view of a map, as a picture file's own picture.
Bytes tiledPicture(const Bytes& map) {
    Bytes pic(screenPixels, 0);
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) pic[size_t(y) * screenW + size_t(x)] = map[size_t(y & 255) * 256 + size_t(x & 255)];
    return pic;
}

}  // namespace

void buildWarps(StandInSet& set) {
    const Bytes wheel = wheelPalette().bytes();
    set.bankSecond[4] = wheel;
    set.blocks[bMap5] = warpIntensities();
    set.blocks[bPicture5] = wheelPicture();
    set.blocks[bTable5] = wheelTable(wheel, set.blocks[bPicture5]);

    const Bytes tiles = tilePalette().bytes();
    set.blocks[bMap8] = tileMap();
    set.pictures.push_back({"kuva1.pcx", screenW, screenH, tiledPicture(set.blocks[bMap8]), tiles});

    const Bytes water = waterPalette().bytes();
    set.blocks[bMap12] = waterMap();
    set.pictures.push_back({"vesi.pcx", screenW, screenH, tiledPicture(set.blocks[bMap12]), water});
}

}  // namespace standin
