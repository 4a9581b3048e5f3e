// The rooms and the city: the three room pictures with their captions, the turning room
// (its backdrops, its texture atlas and its two meshes), the city with its facades, its
// rising window and the window's table, and the wire box.
#include <algorithm>
#include <cmath>

#include "standin/standin_parts.h"

namespace standin {
namespace {

constexpr double pi = 3.14159265358979323846;

// Sixteen colours of sixteen levels from dark to full, index group * 16 + level.
void groupedRamps(Pal& pal, int firstGroup, const std::vector<std::pair<Rgb, Rgb>>& groups) {
    for (size_t g = 0; g < groups.size(); ++g)
        for (int l = 0; l < 16; ++l) {
            const double t = l / 15.0;
            pal.c[(size_t(firstGroup) + g) * 16 + size_t(l)] = mix(groups[g].first, groups[g].second, t);
        }
}

uint8_t shadeOf(int group, double light) {
    return uint8_t(group * 16 + std::clamp(int(std::lround(light * 15)), 0, 15));
}

// --- Room pictures --------------------------------------------------------------------

// Groups: 0 black..white, 1 plaster, 2 accent wall, 3 floor wood, 4 ceiling, 5 sky,
// 6 window frame, 7 desk wood, 8 screen, 9 rug, 10 plant, 11 lamp light, 12 shadow blue,
// 13 metal, 14 book colours, 15 white text.
Pal roomPalette() {
    Pal pal;
    groupedRamps(pal, 0, {
        {{0, 0, 0}, {63, 63, 63}},   {{8, 7, 6}, {60, 56, 48}},   {{6, 3, 3}, {52, 24, 20}},
        {{6, 3, 1}, {46, 30, 16}},   {{8, 8, 9}, {58, 58, 56}},   {{10, 24, 44}, {48, 58, 63}},
        {{4, 4, 4}, {54, 54, 50}},   {{5, 3, 2}, {40, 24, 12}},   {{2, 4, 10}, {20, 50, 40}},
        {{6, 2, 4}, {50, 16, 26}},   {{2, 6, 2}, {20, 46, 16}},   {{30, 20, 4}, {63, 60, 40}},
        {{2, 2, 8}, {20, 24, 40}},   {{8, 8, 10}, {44, 46, 50}},  {{12, 2, 2}, {30, 50, 60}},
        {{20, 20, 20}, {63, 63, 63}},
    });
    return pal;
}

// A room in one-point perspective: back wall, side walls, floor of planks, ceiling, a
// window with sky, and furniture. `variant` moves the eye and changes the furnishing.
Bytes roomPicture(int variant) {
    Image img(screenW, screenH);
    const int vx = 120 + variant * 40;                  // vanishing point
    const int vy = 88 + (variant == 2 ? 10 : 0);
    const int bx0 = vx - 80, bx1 = vx + 80, by0 = vy - 52, by1 = vy + 44;   // back wall
    const int wallGroup = variant == 1 ? 2 : 1;
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) {
            uint8_t v = 0;
            if (x >= bx0 && x < bx1 && y >= by0 && y < by1) {
                v = shadeOf(wallGroup, 0.70 - 0.15 * std::fabs(x - vx) / 80.0);
            } else {
                // Which surface: compare the pixel's direction from the vanishing point
                // with the back wall's corners.
                const double dx = x - vx, dy = y - vy;
                const double sx = dx > 0 ? (bx1 - vx) : (bx0 - vx);
                const double sy = dy > 0 ? (by1 - vy) : (by0 - vy);
                const double kx = dx / sx, ky = dy / sy;   // >1 means nearer than the wall
                if (ky >= kx) {
                    const double k = ky;                    // floor or ceiling, depth 1/k
                    if (dy > 0) {
                        const double fx = dx / k;            // across, in back-wall units
                        const double fz = 1.0 / k;           // depth
                        const int plank = int(std::floor((fx + 200) / 20.0));
                        const int seam = int(std::floor(fz * 12 + plank * 0.37));
                        const double light = 0.35 + 0.45 * (1 - fz);
                        v = shadeOf(3, light - 0.08 * (plank % 3));
                        if (std::fmod(fx + 200, 20.0) < 1.0 / k * 0.9 + 0.4 || (seam % 7 == 0 && std::fmod(fz * 12, 1.0) < 0.08))
                            v = shadeOf(3, light * 0.5);
                    } else {
                        v = shadeOf(4, 0.55 + 0.3 * (1 - 1.0 / k));
                    }
                } else {
                    const double k = kx;
                    const double light = dx > 0 ? 0.55 : 0.42;
                    v = shadeOf(wallGroup, light + 0.2 * (1 - 1.0 / k));
                    // Skirting board along the floor line.
                    const double wy = dy / k;
                    if (wy > (by1 - vy) - 6) v = shadeOf(7, light);
                }
            }
            img.at(x, y) = v;
        }
    // Back-wall window with sky and cross bars.
    const int wx0 = bx0 + 20, wx1 = bx0 + 90, wy0 = by0 + 12, wy1 = by0 + 62;
    for (int y = wy0; y < wy1; ++y) fillRect(img, wx0, y, wx1, y + 1, shadeOf(5, 0.4 + 0.6 * (y - wy0) / (wy1 - wy0)));
    for (int k = 0; k < 3; ++k) fillCircle(img, wx0 + 20 + k * 14, wy0 + 18 + (k % 2) * 5, 6, shadeOf(0, 0.95));
    fillRect(img, wx0 - 3, wy0 - 3, wx1 + 3, wy0, shadeOf(6, 0.9));
    fillRect(img, wx0 - 3, wy1, wx1 + 3, wy1 + 3, shadeOf(6, 0.6));
    fillRect(img, wx0 - 3, wy0, wx0, wy1, shadeOf(6, 0.8));
    fillRect(img, wx1, wy0, wx1 + 3, wy1, shadeOf(6, 0.7));
    fillRect(img, (wx0 + wx1) / 2 - 1, wy0, (wx0 + wx1) / 2 + 1, wy1, shadeOf(6, 0.8));
    fillRect(img, wx0, (wy0 + wy1) / 2 - 1, wx1, (wy0 + wy1) / 2 + 1, shadeOf(6, 0.8));
    // Desk with a computer on it, against the back wall.
    const int dx0 = bx1 - 70, dx1 = bx1 - 8, dTop = by1 - 26;
    fillRect(img, dx0, dTop, dx1, dTop + 4, shadeOf(7, 0.9));
    fillRect(img, dx0 + 2, dTop + 4, dx0 + 6, by1 + 2, shadeOf(7, 0.5));
    fillRect(img, dx1 - 6, dTop + 4, dx1 - 2, by1 + 2, shadeOf(7, 0.5));
    fillRect(img, dx0 + 14, dTop - 30, dx0 + 50, dTop - 2, shadeOf(13, 0.75));
    fillRect(img, dx0 + 17, dTop - 27, dx0 + 47, dTop - 6, shadeOf(8, 0.55));
    for (int r = 0; r < 4; ++r) fillRect(img, dx0 + 19, dTop - 24 + r * 4, dx0 + 30 + (r * 7) % 14, dTop - 22 + r * 4, shadeOf(8, 1.0));
    fillRect(img, dx0 + 28, dTop - 2, dx0 + 36, dTop, shadeOf(13, 0.5));
    // Per variant: a rug, a bookshelf, a lamp and a plant.
    if (variant != 1) {
        std::vector<std::array<double, 2>> rug = {{vx - 70.0, by1 + 30.0}, {vx + 70.0, by1 + 30.0},
                                                  {vx + 120.0, by1 + 80.0}, {vx - 120.0, by1 + 80.0}};
        fillPolygon(img, rug, shadeOf(9, 0.6));
        std::vector<std::array<double, 2>> inner = {{vx - 58.0, by1 + 36.0}, {vx + 58.0, by1 + 36.0},
                                                    {vx + 100.0, by1 + 74.0}, {vx - 100.0, by1 + 74.0}};
        fillPolygon(img, inner, shadeOf(9, 0.85));
    }
    if (variant != 0) {
        const int sx0 = bx0 + 100, sx1 = bx0 + 130;
        fillRect(img, sx0, by0 + 20, sx1, by1, shadeOf(7, 0.45));
        Rng rng(300 + uint64_t(variant));
        for (int shelf = 0; shelf < 4; ++shelf) {
            const int y = by0 + 24 + shelf * 18;
            for (int x = sx0 + 2; x < sx1 - 3;) {
                const int w = 2 + rng.below(3);
                fillRect(img, x, y, x + w, y + 14, shadeOf(14, 0.3 + 0.1 * rng.below(6)));
                x += w + 1;
            }
            fillRect(img, sx0, y + 14, sx1, y + 16, shadeOf(7, 0.8));
        }
    }
    // A standing lamp with its glow, and a plant in a pot.
    const int lampX = variant == 2 ? 40 : 280;
    fillRect(img, lampX - 1, 70, lampX + 1, 170, shadeOf(13, 0.6));
    fillCircle(img, lampX, 66, 12, shadeOf(11, 0.9));
    fillCircle(img, lampX, 66, 6, shadeOf(11, 1.0));
    fillRect(img, lampX - 10, 168, lampX + 10, 172, shadeOf(13, 0.4));
    const int plantX = variant == 2 ? 270 : 36;
    fillRect(img, plantX - 9, 160, plantX + 9, 185, shadeOf(2, 0.5));
    for (int k = 0; k < 9; ++k) {
        const double a = pi * (0.15 + 0.7 * k / 8.0);
        drawSegment(img, plantX, 160, plantX - 30 * std::cos(a), 160 - 40 * std::sin(a), shadeOf(10, 0.5 + 0.05 * k));
        fillCircle(img, plantX - 30 * std::cos(a), 160 - 40 * std::sin(a), 4, shadeOf(10, 0.8));
    }
    return img.px;
}

// Captions laid over the rooms: a frame round the picture and a banner; the first one's
// banner sits in the top half, which the show reveals first.
Bytes roomOverlay(const char* top, const char* bottom) {
    Image img(screenW, screenH);
    fillRect(img, 0, 0, screenW, 3, shadeOf(0, 0.05));
    fillRect(img, 0, screenH - 3, screenW, screenH, shadeOf(0, 0.05));
    fillRect(img, 0, 0, 3, screenH, shadeOf(0, 0.05));
    fillRect(img, screenW - 3, 0, screenW, screenH, shadeOf(0, 0.05));
    if (top) {
        fillRect(img, 20, 10, 300, 40, shadeOf(0, 0.05));
        fillRect(img, 20, 40, 300, 42, shadeOf(11, 1.0));
        stamp(img, inkToValues(renderText(top, 276, 28, {"DejaVuSans-Bold.ttf", 2, 0}), 3, 246, 255), 22, 11);
    }
    if (bottom) {
        fillRect(img, 60, 160, 260, 186, shadeOf(0, 0.05));
        fillRect(img, 60, 158, 260, 160, shadeOf(11, 1.0));
        stamp(img, inkToValues(renderText(bottom, 196, 24, {"DejaVuSans-Bold.ttf", 2, 0}), 3, 246, 255), 62, 161);
    }
    return img.px;
}

// --- Turning room ----------------------------------------------------------------------

// cm1's palette: 0..127 the backdrops, sixteen colours of its own for each of the eight;
// 128..255 the room's atlas in eight groups of sixteen. The backdrops are eight different
// places, one for each position of the sequence: a sea at dawn, snow peaks, a city at
// dusk, dunes, a misty forest, a moonlit night, a nebula, an aurora over ice.
enum AtlasGroup { agPaper = 8, agStripe, agWood, agFloor, agGlass, agMetal, agFabric, agWhite };

// Colours of one backdrop, index 0..15 within its group.
using BackdropColours = std::array<Rgb, 16>;

const std::array<BackdropColours, 8> backdropColours = {{
    // 0 sea at dawn: sea 0..3, sky from the horizon up 4..9, clouds 10..11, sun 12..13,
    // island 14, glitter 15.
    {{{2, 6, 14}, {4, 12, 24}, {10, 22, 34}, {60, 44, 20}, {63, 44, 24}, {60, 32, 26}, {48, 22, 32},
      {32, 16, 36}, {18, 12, 34}, {8, 8, 26}, {63, 40, 40}, {36, 18, 30}, {63, 62, 50}, {63, 54, 28},
      {6, 4, 10}, {63, 63, 60}}},
    // 1 snow peaks: sky 0..4 (zenith to horizon), far rock 5..6, near rock 7..9, snow
    // shade and snow 10..11, forest 12..13, mist 14, sun 15.
    {{{4, 14, 40}, {10, 24, 50}, {20, 36, 58}, {34, 48, 62}, {48, 56, 63}, {24, 30, 42}, {34, 40, 52},
      {12, 12, 16}, {22, 22, 26}, {32, 32, 36}, {40, 46, 58}, {60, 62, 63}, {2, 8, 4}, {6, 16, 8},
      {44, 50, 58}, {63, 63, 56}}},
    // 2 city at dusk: sky 0..5 (zenith to horizon), far towers 6, near towers 7, windows
    // 8..10, street 11..12, lamps 13, water 14, a first star 15.
    {{{10, 4, 20}, {20, 8, 32}, {34, 12, 40}, {48, 18, 36}, {60, 30, 28}, {63, 46, 24}, {14, 8, 22},
      {4, 2, 8}, {63, 56, 30}, {50, 40, 20}, {30, 44, 56}, {8, 6, 12}, {16, 12, 18}, {63, 50, 36},
      {12, 8, 24}, {60, 60, 63}}},
    // 3 dunes: sky 0..3 (zenith to horizon), sun 4..5, lit sand 6..9, shaded sand
    // 10..13, a far mesa 14, heat haze 15.
    {{{12, 30, 56}, {24, 42, 60}, {40, 52, 62}, {56, 58, 56}, {63, 63, 58}, {63, 58, 44}, {63, 52, 30},
      {60, 46, 24}, {54, 38, 18}, {48, 32, 14}, {40, 24, 12}, {32, 18, 10}, {24, 12, 8}, {16, 8, 6},
      {44, 26, 20}, {60, 56, 48}}},
    // 4 misty forest: sky 0..2, four layers of trees from far to near 3..10, ground
    // 11..12, mist 13..14, a pale sun 15.
    {{{40, 46, 44}, {48, 52, 48}, {54, 56, 50}, {36, 42, 40}, {30, 38, 34}, {24, 32, 28}, {18, 28, 22},
      {12, 22, 16}, {8, 16, 10}, {4, 10, 6}, {2, 6, 4}, {6, 8, 4}, {10, 12, 6}, {46, 50, 48},
      {52, 56, 52}, {60, 62, 56}}},
    // 5 moonlit night: sky 0..3 (zenith to horizon), clouds dark to lit 4..7, moon 8..10,
    // hills 11..12, lake 13..14, stars 15.
    {{{1, 2, 8}, {2, 4, 14}, {4, 8, 22}, {8, 14, 30}, {6, 8, 18}, {14, 16, 28}, {26, 28, 40},
      {44, 46, 54}, {40, 40, 36}, {54, 54, 50}, {62, 62, 58}, {2, 3, 6}, {4, 6, 10}, {4, 8, 18},
      {20, 26, 40}, {58, 58, 63}}},
    // 6 nebula: space 0, nebula 1..9 from faint to bright, dust lane 10, stars 11..15.
    {{{0, 0, 2}, {4, 1, 8}, {10, 2, 16}, {18, 4, 26}, {28, 6, 34}, {40, 10, 40}, {52, 18, 44},
      {58, 30, 48}, {62, 44, 54}, {63, 58, 60}, {2, 1, 3}, {20, 20, 30}, {36, 36, 48}, {50, 50, 60},
      {40, 50, 63}, {63, 63, 63}}},
    // 7 aurora over ice: sky 0..2, aurora faint to bright 3..8, ice 9..13 (shade to lit),
    // water crack 14, stars 15.
    {{{0, 2, 6}, {1, 4, 10}, {2, 6, 14}, {2, 12, 12}, {4, 22, 18}, {8, 34, 24}, {16, 48, 30},
      {30, 60, 40}, {50, 63, 54}, {12, 18, 30}, {20, 28, 40}, {30, 38, 50}, {40, 48, 58}, {52, 58, 63},
      {2, 6, 12}, {56, 60, 63}}},
}};

Pal turningRoomPalette() {
    Pal pal;
    for (size_t b = 0; b < backdropColours.size(); ++b)
        for (size_t l = 0; l < 16; ++l) pal.c[b * 16 + l] = backdropColours[b][l];
    groupedRamps(pal, 8, {
        {{10, 9, 6}, {60, 56, 44}}, {{10, 4, 4}, {54, 26, 22}}, {{6, 3, 1}, {44, 28, 14}},
        {{4, 2, 1}, {36, 22, 10}}, {{4, 10, 20}, {40, 56, 63}}, {{6, 6, 8}, {48, 50, 54}},
        {{2, 8, 6}, {16, 44, 32}}, {{20, 20, 20}, {63, 63, 63}},
    });
    return pal;
}

// A painter for one backdrop: colour k of its group.
struct BackdropPainter {
    Image img{screenW, screenH};
    int group = 0;
    uint8_t c(int k) const { return uint8_t(group * 16 + k); }
    // Rows y0 .. y1 - 1 through the colours first .. last, the steps between them dithered.
    void gradient(int y0, int y1, int first, int last) {
        const int n = std::abs(last - first);
        const int dir = last >= first ? 1 : -1;
        for (int y = y0; y < y1; ++y) {
            const double t = double(y - y0) / std::max(1, y1 - y0 - 1) * n;
            const int k = std::min(int(t), std::max(n - 1, 0));
            const double f = t - k;
            for (int x = 0; x < screenW; ++x) {
                const bool next = f > 0.75 || (f > 0.5 && (x + y) % 2 == 0) || (f > 0.25 && (x + 2 * y) % 4 == 0);
                img.set(x, y, c(first + dir * std::min(n, next ? k + 1 : k)));
            }
        }
    }
    // A ridge line from left to right, its heights from `heights` (one every `step`
    // columns, linearly between), filled down to the bottom of the screen.
    void ridge(const std::vector<double>& heights, int step, uint8_t v) {
        std::vector<std::array<double, 2>> pts = {{0, double(screenH)}};
        for (size_t i = 0; i < heights.size(); ++i) pts.push_back({double(i) * step, heights[i]});
        pts.push_back({double(screenW), double(screenH)});
        fillPolygon(img, pts, v);
    }
    void stars(uint64_t seed, int count, int bottom, int k) {
        Rng rng(seed);
        for (int i = 0; i < count; ++i) {
            // One draw a statement: a call's arguments are taken in whatever order the
            // compiler likes. The row comes first, as the backdrops were first drawn.
            const int y = rng.below(bottom);
            const int x = rng.below(screenW);
            img.set(x, y, c(k));
        }
    }
};

std::vector<double> randomHeights(Rng& rng, int n, double lo, double hi, double jump) {
    std::vector<double> h;
    double v = rng.range(lo, hi);
    for (int i = 0; i < n; ++i) {
        v = std::clamp(v + rng.range(-jump, jump), lo, hi);
        h.push_back(v);
    }
    return h;
}

void seaAtDawn(BackdropPainter& p) {
    constexpr int horizon = 118;
    p.gradient(0, horizon, 9, 4);
    for (int k = 0; k < 5; ++k) {   // long clouds lit from below
        const int y = 24 + k * 17, x = (k * 83) % 260 - 20, len = 90 + (k * 37) % 70;
        fillRect(p.img, x, y, x + len, y + 4, p.c(11));
        fillRect(p.img, x + 6, y + 4, x + len - 8, y + 6, p.c(10));
    }
    fillCircle(p.img, 196, horizon, 30, p.c(13));
    fillCircle(p.img, 196, horizon, 22, p.c(12));
    p.gradient(horizon, screenH, 2, 0);
    Rng rng(71);
    for (int y = horizon + 2; y < screenH; y += 3) {   // the sun's path on the water
        const double spread = 10 + (y - horizon) * 0.5;
        for (int k = 0; k < 3; ++k) {
            const int x = int(196 + rng.range(-spread, spread)), len = 3 + rng.below(12);
            fillRect(p.img, x, y, x + len, y + 1, p.c(k == 0 ? 15 : 3));
        }
    }
    std::vector<std::array<double, 2>> island = {{0, horizon + 1.0}, {0, horizon - 14.0}, {30, horizon - 22.0},
                                                 {58, horizon - 12.0}, {90, horizon - 6.0}, {104, horizon + 1.0}};
    fillPolygon(p.img, island, p.c(14));
}

void snowPeaks(BackdropPainter& p) {
    p.gradient(0, 150, 0, 4);
    fillCircle(p.img, 262, 34, 12, p.c(15));
    Rng rng(72);
    // Far range, then near range; snow where the slope is high up.
    const std::vector<double> far = randomHeights(rng, 33, 60, 120, 18);
    p.ridge(far, 10, p.c(6));
    for (int x = 0; x < screenW; ++x)
        for (int y = 0; y < screenH; ++y)
            if (p.img.get(x, y) == p.c(6) && y < 92 + 6 * std::sin(x * 0.2)) p.img.at(x, y) = p.c(11);
    // Near peaks: each flank is lit or shaded as a whole, from the light on the right, and
    // its fall-line is streaked with rock through the snow.
    std::vector<double> nearX, nearY;
    for (double x = -20; x < screenW + 40; x += rng.range(24, 40)) {
        nearX.push_back(x);
        nearY.push_back(nearY.size() % 2 ? rng.range(124, 150) : rng.range(66, 104));
    }
    for (size_t i = 0; i + 1 < nearX.size(); ++i) {
        const bool lit = nearY[i + 1] > nearY[i];   // falls away to the right: faces the sun
        std::vector<std::array<double, 2>> flank = {{nearX[i], nearY[i]}, {nearX[i + 1], nearY[i + 1]},
                                                    {nearX[i + 1], double(screenH)}, {nearX[i], double(screenH)}};
        fillPolygon(p.img, flank, p.c(lit ? 9 : 7));
        for (int x = int(nearX[i]); x < int(nearX[i + 1]); ++x) {
            const double t = (x - nearX[i]) / (nearX[i + 1] - nearX[i]);
            const double crest = nearY[i] + t * (nearY[i + 1] - nearY[i]);
            const double snowline = 116 + 8 * std::sin(x * 0.31);
            for (int y = int(std::ceil(crest)); y < snowline; ++y)
                if ((x * 7 + y) % 23 > 2) p.img.set(x, y, p.c(lit ? 11 : 10));
        }
    }
    fillRect(p.img, 0, 168, screenW, 176, p.c(14));   // mist in the valley
    for (int x = 0; x < screenW; x += 5) {               // pines along the bottom
        const double h = 14 + rng.below(12);
        std::vector<std::array<double, 2>> tree = {{x - 4.0, double(screenH)}, {x + 2.0, screenH - h}, {x + 8.0, double(screenH)}};
        fillPolygon(p.img, tree, p.c(x % 3 ? 12 : 13));
    }
}

void cityAtDusk(BackdropPainter& p) {
    constexpr int street = 160;
    p.gradient(0, street, 0, 5);
    p.stars(73, 25, 50, 15);
    Rng rng(74);
    for (int pass = 0; pass < 2; ++pass) {   // far towers, then near ones with windows
        for (int x = -10; x < screenW;) {
            const int w = 14 + rng.below(pass ? 30 : 20);
            const int top = pass ? 60 + rng.below(80) : 40 + rng.below(70);
            fillRect(p.img, x, top, x + w, street, p.c(pass ? 7 : 6));
            if (pass)
                for (int y = top + 4; y < street - 4; y += 6)
                    for (int wx = x + 3; wx < x + w - 3; wx += 5)
                        if (rng.below(5) < 2) fillRect(p.img, wx, y, wx + 2, y + 3, p.c(8 + rng.below(3)));
            if (pass && rng.below(4) == 0) fillRect(p.img, x + w / 2, top - 14, x + w / 2 + 1, top, p.c(7));
            x += w + (pass ? 2 + rng.below(6) : 0);
        }
    }
    fillRect(p.img, 0, street, screenW, screenH, p.c(11));
    for (int y = street + 6; y < screenH; y += 8) fillRect(p.img, 0, y, screenW, y + 2, p.c(12));
    for (int x = 10; x < screenW; x += 40) {   // street lamps
        fillRect(p.img, x, street - 22, x + 1, street + 2, p.c(12));
        fillCircle(p.img, x + 1, street - 23, 2.5, p.c(13));
    }
}

void dunes(BackdropPainter& p) {
    p.gradient(0, 110, 0, 3);
    fillCircle(p.img, 90, 50, 22, p.c(5));
    fillCircle(p.img, 90, 50, 17, p.c(4));
    std::vector<std::array<double, 2>> mesa = {{200, 112}, {214, 92}, {262, 92}, {272, 112}};
    fillPolygon(p.img, mesa, p.c(14));
    fillRect(p.img, 0, 108, screenW, 112, p.c(15));
    // Dunes from far to near: a crest line each, the lit side before it, the shade after.
    for (int d = 0; d < 5; ++d) {
        const double base = 112 + d * 20, amp = 8 + d * 3, phase = d * 1.7, period = 70 + d * 25;
        for (int x = 0; x < screenW; ++x) {
            const double crest = base - amp * std::sin(x * 2 * pi / period + phase);
            const double slope = std::cos(x * 2 * pi / period + phase);
            const int lit = slope > 0 ? 6 + std::min(3, d) : 10 + std::min(3, d);
            for (int y = int(crest); y < screenH; ++y) p.img.set(x, y, p.c(lit));
        }
    }
}

void mistyForest(BackdropPainter& p) {
    p.gradient(0, 120, 0, 2);
    fillCircle(p.img, 230, 44, 16, p.c(15));
    Rng rng(75);
    for (int layer = 0; layer < 4; ++layer) {
        const double baseY = 90 + layer * 28, size = 18 + layer * 12;
        const int colour = 3 + layer * 2;
        fillRect(p.img, 0, int(baseY), screenW, screenH, p.c(colour));
        for (double x = -10; x < screenW + 10; x += size * 0.45 + rng.below(6)) {
            const double h = size * rng.range(1.2, 2.2);
            for (int tier = 0; tier < 3; ++tier) {   // a pine of three tiers
                const double ty = baseY - h * tier / 3.0, tw = size * (0.5 - tier * 0.12);
                std::vector<std::array<double, 2>> tri = {{x - tw, ty}, {x + tw, ty}, {x, ty - h / 2.2}};
                fillPolygon(p.img, tri, p.c(colour + (tier == 2 ? 1 : 0)));
            }
        }
        if (layer < 3) fillRect(p.img, 0, int(baseY + 18), screenW, int(baseY + 22), p.c(13 + layer % 2));
    }
    fillRect(p.img, 0, 188, screenW, screenH, p.c(11));
}

void moonlitNight(BackdropPainter& p) {
    constexpr int horizon = 140;
    p.gradient(0, horizon, 0, 3);
    p.stars(76, 90, horizon - 10, 15);
    fillCircle(p.img, 80, 52, 26, p.c(9));
    fillCircle(p.img, 80, 52, 24, p.c(10));
    for (const auto& [cx, cy, r] : {std::array<double, 3>{72, 46, 5}, {88, 60, 4}, {84, 42, 3}, {70, 62, 3}})
        fillCircle(p.img, cx, cy, r, p.c(8));
    Rng rng(77);
    for (int k = 0; k < 6; ++k) {   // flat-bottomed cloud banks, their tops lit by the moon
        const double bottom = 40 + k * 15, cx = rng.range(-40, 260), w = rng.range(80, 150);
        const double phase = rng.range(0, 6);
        for (int x = int(cx); x < int(cx + w); ++x) {
            const double t = (x - cx) / w;
            const double height = (5 + 11 * std::sin(pi * t)) * (0.85 + 0.15 * std::sin(x * 0.08 + phase)) +
                                  1.5 * std::sin(x * 0.19 + phase);
            for (int y = int(bottom - height); y < int(bottom); ++y) {
                const int depth = y - int(bottom - height);
                p.img.set(x, y, p.c(depth < 2 ? (k < 3 ? 7 : 6) : depth < 5 ? 5 : 4));
            }
        }
    }
    p.ridge(randomHeights(rng, 33, horizon - 30, horizon - 4, 6), 10, p.c(11));
    fillRect(p.img, 0, 160, screenW, screenH, p.c(13));
    for (int y = 162; y < screenH; y += 4) {   // the moon on the lake
        const int w = 6 + (y - 160) / 2;
        fillRect(p.img, 80 - w, y, 80 + w, y + 1, p.c(14));
    }
    p.ridge(randomHeights(rng, 17, 178, 192, 6), 20, p.c(12));
}

void nebula(BackdropPainter& p) {
    const auto octaves = noiseOctaves(4, 4, 7801);
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) {
            // A cloud brightest along a diagonal band, with a dark lane through it.
            const double n = fractalNoise(octaves, x * 0.8, y * 0.8, 0.55);
            const double band = std::exp(-std::pow((y - 40 - x * 0.45) / 55.0, 2));
            const double v = n * band * 1.6 - 0.25;
            int k = std::clamp(int(v * 10), 0, 9);
            if (std::fabs(y - 60 - x * 0.45 + 18 * std::sin(x * 0.03)) < 4 && k > 1) k = 10;
            p.img.at(x, y) = p.c(k);
        }
    Rng rng(78);
    for (int i = 0; i < 220; ++i) {   // dim stars: colour, row, column, in that order (see stars())
        const int k = 11 + rng.below(3);
        const int y = rng.below(screenH);
        const int x = rng.below(screenW);
        p.img.set(x, y, p.c(k));
    }
    for (int i = 0; i < 6; ++i) {   // a few bright stars with spikes
        const int x = rng.below(screenW), y = rng.below(screenH);
        drawSegment(p.img, x - 4, y, x + 4, y, p.c(14));
        drawSegment(p.img, x, y - 4, x, y + 4, p.c(14));
        p.img.set(x, y, p.c(15));
    }
}

void auroraOverIce(BackdropPainter& p) {
    constexpr int horizon = 132;
    p.gradient(0, horizon, 0, 2);
    p.stars(79, 110, horizon, 15);
    for (int x = 0; x < screenW; ++x) {   // curtains hanging from a wavy upper edge
        const double top = 20 + 16 * std::sin(x * 0.025) + 8 * std::sin(x * 0.09);
        const double length = 60 + 25 * std::sin(x * 0.05 + 1);
        const double shimmer = 0.6 + 0.4 * std::sin(x * 0.6) * std::sin(x * 0.13);
        for (int y = int(top); y < std::min(double(horizon), top + length); ++y) {
            const double t = (y - top) / length;   // bright at the bottom edge
            const int k = std::clamp(int(3 + 5 * t * shimmer + 0.5), 3, 8);
            p.img.set(x, y, p.c(k));
        }
    }
    p.gradient(horizon, screenH, 13, 9);
    Rng rng(80);
    for (int k = 0; k < 5; ++k) {   // cracks in the ice
        double x = rng.range(0, screenW), y = horizon + 6 + k * 12;
        for (int s = 0; s < 12; ++s) {
            const double nx = x + rng.range(8, 20), ny = y + rng.range(-3, 3);
            drawSegment(p.img, x, y, nx, ny, p.c(14));
            x = nx;
            y = ny;
        }
    }
}

Bytes backdrop(int b) {
    BackdropPainter p;
    p.group = b;
    void (*const paint[8])(BackdropPainter&) = {seaAtDawn, snowPeaks, cityAtDusk, dunes,
                                                mistyForest, moonlitNight, nebula, auroraOverIce};
    paint[b](p);
    return p.img.px;
}

// The room's 512 x 512 atlas, in 128-texel tiles (mapping unit = 128 texels):
//   row 0: wall with window, wall with door, wall with painting, plain wall
//   row 1: floor planks, ceiling, table wood, cabinet front
//   row 2: chair fabric, metal, rug, shelf of books
constexpr int atlasTile = 128;

void tileFill(Image& img, int tx, int ty, const std::function<uint8_t(int, int)>& f) {
    for (int y = 0; y < atlasTile; ++y)
        for (int x = 0; x < atlasTile; ++x) img.at(tx * atlasTile + x, ty * atlasTile + y) = f(x, y);
}

uint8_t atlasShade(int group, double light) { return shadeOf(group, light); }

Bytes roomAtlas() {
    Image img(512, 512, atlasShade(agWhite, 0.5));
    // Each wall is lit differently and darkens into its corners, so that the turning
    // box reads as four walls and not one strip.
    const double wallLight[4] = {0.95, 0.70, 0.55, 0.80};
    for (int k = 0; k < 4; ++k)
        tileFill(img, k, 0, [&](int x, int y) {
            const bool stripe = (x / 8) % 2 == 0;
            const double corner = std::min(x, 127 - x) < 10 ? 0.7 + 0.03 * std::min(x, 127 - x) : 1.0;
            const double light = (0.45 + 0.3 * (1 - y / 128.0)) * wallLight[k] * corner + 0.1;
            if (y > 116) return atlasShade(agWood, 0.6 * wallLight[k]);   // skirting
            return atlasShade(stripe ? agPaper : agStripe, light);
        });
    // Window on tile (0, 0).
    for (int y = 24; y < 92; ++y)
        for (int x = 28; x < 100; ++x) {
            uint8_t v = atlasShade(agGlass, 0.35 + 0.6 * (y - 24) / 68.0);
            if (x < 32 || x >= 96 || y < 28 || y >= 88 || std::abs(x - 64) < 2 || std::abs(y - 58) < 2)
                v = atlasShade(agWhite, 0.8);
            img.at(x, y) = v;
        }
    // Door on tile (1, 0).
    for (int y = 20; y < 117; ++y)
        for (int x = 128 + 36; x < 128 + 92; ++x) {
            uint8_t v = atlasShade(agWood, 0.55);
            const int lx = x - 128 - 36, ly = y - 20;
            if (lx < 3 || lx > 52 || ly < 3) v = atlasShade(agWood, 0.3);
            if ((lx > 8 && lx < 25 && ((ly > 8 && ly < 44) || (ly > 52 && ly < 90))) ||
                (lx > 31 && lx < 48 && ((ly > 8 && ly < 44) || (ly > 52 && ly < 90))))
                v = atlasShade(agWood, 0.7);
            if (lx > 44 && lx < 49 && ly > 48 && ly < 53) v = atlasShade(agMetal, 1.0);
            img.at(x, y) = v;
        }
    // Painting on tile (2, 0): a small landscape in a gold frame.
    for (int y = 28; y < 84; ++y)
        for (int x = 256 + 24; x < 256 + 104; ++x) {
            const int lx = x - 256 - 24, ly = y - 28;
            uint8_t v = 0;
            if (lx < 4 || lx > 75 || ly < 4 || ly > 51) v = atlasShade(agWood, 0.9);
            else if (ly < 30 - 8 * std::sin(lx / 9.0)) v = atlasShade(agGlass, 0.5 + ly / 60.0);
            else v = atlasShade(agFabric, 0.4 + (ly - 30) / 50.0);
            img.at(x, y) = v;
        }
    // Row 1: floor, ceiling, table, cabinet.
    tileFill(img, 0, 1, [](int x, int y) {
        const int plank = x / 16;
        const bool seam = x % 16 == 0 || (y + plank * 37) % 96 == 0;
        return atlasShade(agFloor, seam ? 0.2 : 0.5 + 0.1 * (plank % 3));
    });
    tileFill(img, 1, 1, [](int x, int y) {
        const bool beam = (y / 32) % 2 == 0 && y % 32 < 6;
        return atlasShade(agWhite, beam ? 0.55 : 0.7 + 0.002 * x);
    });
    tileFill(img, 2, 1, [](int x, int y) {
        const double grain = std::sin(x * 0.35 + std::sin(y * 0.05) * 4);
        return atlasShade(agWood, 0.6 + 0.12 * grain);
    });
    tileFill(img, 3, 1, [](int x, int y) {
        const int lx = x % 64, ly = y % 64;
        if (lx < 3 || ly < 3 || lx > 60 || ly > 60) return atlasShade(agWood, 0.3);
        if (lx > 28 && lx < 36 && ly > 28 && ly < 36) return atlasShade(agMetal, 0.9);
        return atlasShade(agWood, 0.55);
    });
    // Row 2: fabric, metal, rug, books.
    tileFill(img, 0, 2, [](int x, int y) { return atlasShade(agFabric, (x / 4 + y / 4) % 2 ? 0.55 : 0.7); });
    tileFill(img, 1, 2, [](int x, int y) { return atlasShade(agMetal, 0.5 + 0.3 * ((x + y) % 32) / 32.0); });
    tileFill(img, 2, 2, [](int x, int y) {
        const int d = std::max(std::abs(x - 64), std::abs(y - 64));
        return atlasShade(d % 16 < 8 ? agStripe : agPaper, 0.5 + 0.1 * (d / 16));
    });
    tileFill(img, 3, 2, [](int x, int y) {
        if (y % 32 > 28) return atlasShade(agWood, 0.4);
        const int book = x / 6;
        const int group = (book * 7) % 3 == 0 ? agStripe : (book % 3 == 1 ? agGlass : agFabric);
        return atlasShade(group, 0.4 + 0.1 * ((book * 5 + y / 32) % 4));
    });
    return img.px;
}

// --- Meshes ------------------------------------------------------------------------------
//
// The scene renderer draws nearer faces first, so each scene mesh is built as the model
// the viewer should see and stored mirrored in depth (z -> -z): drawn nearest-first, the
// mirror image comes out painted far to near, that is as the model itself, turning the
// other way. Each face's vertex order puts its cross product (b - a) x (c - a) away from
// the side it is seen from, which is the order the renderer keeps.

struct V3 {
    double x = 0, y = 0, z = 0;
};
V3 sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

struct MeshBuilder {
    Mesh3ds mesh;
    explicit MeshBuilder(const char* name) { mesh.name = name; }
    // A quad p0..p3 (in order round its edge) with mapping coordinates, seen from the
    // side `seenFrom` points to.
    void quad(const std::array<V3, 4>& p, const std::array<std::array<double, 2>, 4>& uv, V3 seenFrom) {
        const uint16_t first = uint16_t(mesh.vertices.size());
        for (int i = 0; i < 4; ++i) {
            mesh.vertices.push_back({float(p[size_t(i)].x), float(p[size_t(i)].y), float(-p[size_t(i)].z)});
            mesh.mappings.push_back({float(uv[size_t(i)][0]), float(uv[size_t(i)][1])});
        }
        const V3 n = cross(sub(p[1], p[0]), sub(p[2], p[0]));
        const bool keep = dot(n, seenFrom) < 0;
        auto tri = [&](int a, int b, int c) {
            if (keep) mesh.faces.push_back({uint16_t(first + a), uint16_t(first + b), uint16_t(first + c), 7});
            else mesh.faces.push_back({uint16_t(first + a), uint16_t(first + c), uint16_t(first + b), 7});
        };
        tri(0, 1, 2);
        tri(0, 2, 3);
    }
    // An axis-aligned box from lo to hi, each face mapped onto the atlas rectangle
    // (u0, v0)..(u1, v1); `inside` shows the faces to a viewer inside it.
    void box(V3 lo, V3 hi, std::array<double, 4> rect, bool inside, bool withTop = true, bool withBottom = true) {
        const double s = inside ? -1 : 1;
        const std::array<std::array<double, 2>, 4> uv = {{{rect[0], rect[1]}, {rect[2], rect[1]}, {rect[2], rect[3]}, {rect[0], rect[3]}}};
        // y runs downward: lo.y is the top.
        quad({{{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z}}}, uv, {0, 0, -s});
        quad({{{hi.x, lo.y, hi.z}, {lo.x, lo.y, hi.z}, {lo.x, hi.y, hi.z}, {hi.x, hi.y, hi.z}}}, uv, {0, 0, s});
        quad({{{lo.x, lo.y, hi.z}, {lo.x, lo.y, lo.z}, {lo.x, hi.y, lo.z}, {lo.x, hi.y, hi.z}}}, uv, {-s, 0, 0});
        quad({{{hi.x, lo.y, lo.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {hi.x, hi.y, lo.z}}}, uv, {s, 0, 0});
        if (withTop) quad({{{lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, lo.y, lo.z}, {lo.x, lo.y, lo.z}}}, uv, {0, -s, 0});
        if (withBottom) quad({{{lo.x, hi.y, lo.z}, {hi.x, hi.y, lo.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}}}, uv, {0, s, 0});
    }
};

// Atlas tile (tx, ty) as mapping coordinates, inset half a texel.
std::array<double, 4> tile(int tx, int ty, double scaleUnits = 1.0) {
    const double inset = 1.0 / 128.0;
    return {tx * scaleUnits + inset, ty * scaleUnits + inset, (tx + 1) * scaleUnits - inset, (ty + 1) * scaleUnits - inset};
}

// The room: 560 x 300 x 560 units about its own centre, which the turn goes round; at
// depth 200000 one unit is a third of a pixel, so it spans about 180 x 100 pixels. Its
// walls face inward, so the far ones show their papered side and the near ones vanish.
std::vector<Mesh3ds> roomMeshes() {
    constexpr double half = 280, top = -150, floorY = 150;
    MeshBuilder walls("room");
    const int wallTiles[4] = {0, 1, 2, 3};
    const std::array<V3, 4> corners = {{{-half, 0, -half}, {half, 0, -half}, {half, 0, half}, {-half, 0, half}}};
    for (int w = 0; w < 4; ++w) {
        const V3 a = corners[size_t(w)], b = corners[size_t((w + 1) % 4)];
        const V3 centre{(a.x + b.x) / 2, 0, (a.z + b.z) / 2};
        const V3 inward{-centre.x, 0, -centre.z};
        const auto t = tile(wallTiles[w], 0);
        // Each wall in 4 x 3 panels: the renderer orders faces by the sum of their corners'
        // depths, and small panels keep a wall's keys close to those of the furniture
        // standing before it, so the furniture is not painted over.
        constexpr int across = 4, down = 3;
        for (int i = 0; i < across; ++i)
            for (int j = 0; j < down; ++j) {
                const double f0 = double(i) / across, f1 = double(i + 1) / across;
                const double g0 = double(j) / down, g1 = double(j + 1) / down;
                const V3 p0{a.x + (b.x - a.x) * f0, 0, a.z + (b.z - a.z) * f0};
                const V3 p1{a.x + (b.x - a.x) * f1, 0, a.z + (b.z - a.z) * f1};
                const double y0 = top + (floorY - top) * g0, y1 = top + (floorY - top) * g1;
                const double u0 = t[0] + (t[2] - t[0]) * f0, u1 = t[0] + (t[2] - t[0]) * f1;
                const double v0 = t[1] + (t[3] - t[1]) * g0, v1 = t[1] + (t[3] - t[1]) * g1;
                walls.quad({{{p0.x, y0, p0.z}, {p1.x, y0, p1.z}, {p1.x, y1, p1.z}, {p0.x, y1, p0.z}}},
                           {{{u0, v0}, {u1, v0}, {u1, v1}, {u0, v1}}}, inward);
            }
    }
    const auto fl = tile(0, 1), ce = tile(1, 1);
    walls.quad({{{-half, floorY, -half}, {half, floorY, -half}, {half, floorY, half}, {-half, floorY, half}}},
               {{{fl[0], fl[1]}, {fl[2], fl[1]}, {fl[2], fl[3]}, {fl[0], fl[3]}}}, {0, -1, 0});
    walls.quad({{{-half, top, half}, {half, top, half}, {half, top, -half}, {-half, top, -half}}},
               {{{ce[0], ce[1]}, {ce[2], ce[1]}, {ce[2], ce[3]}, {ce[0], ce[3]}}}, {0, 1, 0});

    MeshBuilder furniture("furniture");
    // Table with four legs in the middle, two chairs, a cabinet and a bookshelf by walls.
    furniture.box({-90, 40, -60}, {90, 52, 60}, tile(2, 1), false);
    for (int k = 0; k < 4; ++k) {
        const double x = k % 2 ? 76 : -86, z = k / 2 ? 46 : -56;
        furniture.box({x, 52, z}, {x + 10, floorY, z + 10}, tile(2, 1), false, false, false);
    }
    for (int k = 0; k < 2; ++k) {
        const double z = k ? 90 : -130;
        furniture.box({-30, 80, z}, {30, 92, z + 40}, tile(0, 2), false);
        furniture.box({-30, 10, k ? z + 32 : z}, {30, 80, k ? z + 40 : z + 8}, tile(0, 2), false);
        furniture.box({-28, 92, z + 2}, {-20, floorY, z + 10}, tile(1, 2), false, false, false);
        furniture.box({20, 92, z + 30}, {28, floorY, z + 38}, tile(1, 2), false, false, false);
    }
    furniture.box({half - 70, 40, -200}, {half - 4, floorY, -40}, tile(3, 1), false);
    furniture.box({-half + 4, -110, 60}, {-half + 60, floorY, 240}, tile(3, 2), false);
    return {walls.mesh, furniture.mesh};
}

// --- City --------------------------------------------------------------------------------

// The working palette of the window: 0..127 (bank 3's second palette) the window sprite
// and its tints, 128..255 (page04's) the city. Groups of sixteen levels.
Pal cityPalette() {
    Pal pal;
    groupedRamps(pal, 0, {
        {{0, 0, 0}, {20, 20, 24}},   {{6, 3, 1}, {44, 28, 14}},   {{2, 4, 16}, {20, 36, 63}},
        {{12, 2, 4}, {63, 18, 26}},  {{2, 10, 4}, {20, 58, 26}},  {{14, 10, 0}, {63, 54, 10}},
        {{8, 2, 14}, {44, 20, 63}},  {{16, 16, 18}, {63, 63, 63}},
        {{6, 6, 8}, {46, 46, 50}},   {{10, 4, 3}, {52, 26, 18}},  {{2, 6, 12}, {20, 40, 56}},
        {{16, 12, 2}, {63, 58, 30}}, {{2, 2, 4}, {14, 14, 22}},   {{6, 8, 6}, {36, 44, 36}},
        {{10, 10, 12}, {58, 58, 62}}, {{4, 12, 16}, {30, 56, 63}},
    });
    return pal;
}

enum CityGroup { cgConcrete = 8, cgBrick, cgGlass, cgLit, cgDark, cgStone, cgWhite, cgCyan };

// page04: four facades of 128 x 128 (mapping units 0..2): office grid, brick with
// windows, glass tower, lit night windows.
Bytes cityFacades() {
    Image img(256, 256);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) {
            const int tx = x / 128, ty = y / 128, lx = x % 128, ly = y % 128;
            uint8_t v = 0;
            if (tx == 0 && ty == 0) {
                const bool window = lx % 16 > 4 && ly % 16 > 5;
                v = window ? shadeOf(cgGlass, 0.4 + 0.3 * ((lx / 16 + ly / 16) % 3) / 2.0) : shadeOf(cgConcrete, 0.7);
            } else if (tx == 1 && ty == 0) {
                const bool window = lx % 21 > 8 && ly % 24 > 8 && ly % 24 < 20;
                const bool mortar = ly % 4 == 0 || (lx + (ly / 4) * 4) % 8 == 0;
                v = window ? shadeOf(cgLit, 0.6 + 0.4 * ((lx / 21 * 7 + ly / 24) % 3 == 0)) : shadeOf(cgBrick, mortar ? 0.4 : 0.7);
            } else if (tx == 0 && ty == 1) {
                const bool mullion = lx % 8 == 0 || ly % 12 == 0;
                v = mullion ? shadeOf(cgStone, 0.8) : shadeOf(cgCyan, 0.35 + 0.5 * (1 - ly / 128.0));
            } else {
                const bool window = lx % 10 > 3 && ly % 12 > 4;
                const bool on = ((lx / 10) * 13 + (ly / 12) * 7) % 5 < 2;
                v = window ? (on ? shadeOf(cgLit, 0.95) : shadeOf(cgDark, 0.6)) : shadeOf(cgDark, 0.25);
            }
            img.at(x, y) = v;
        }
    return img.px;
}

// page05: 128 x 128 (mapping 0..1) for the towers: ribbed stone with a glowing crown.
Bytes towerTexture() {
    Image img(128, 128);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            uint8_t v = shadeOf(cgWhite, 0.45 + 0.35 * ((x / 8) % 2));
            if (y < 14) v = shadeOf(cgLit, y % 4 < 2 ? 1.0 : 0.7);
            else if (y % 20 < 3) v = shadeOf(cgStone, 0.3);
            if (x % 16 > 10 && y > 20 && y % 20 > 6 && y % 20 < 16) v = shadeOf(cgCyan, 0.8);
            img.at(x, y) = v;
        }
    return img.px;
}

// The city stands on a disc round the turning axis. The camera looks a little to the
// side, so it sees the part of the disc 330..970 units out: the buildings sit there. At
// depth 130000 a unit is half a pixel and the eye is level with the ground's y = 0, so
// the ground stands below the screen's bottom edge (y 198) and every building rises out
// of it: a skyline. Facades are mapped at half a texel a unit, about one texel a pixel,
// so their windows stay windows instead of shimmering.
std::vector<Mesh3ds> cityMeshes() {
    constexpr double ground = 220;
    constexpr double texelsPerUnit = 0.5;
    MeshBuilder blocks("blocks");
    MeshBuilder towers("towers");
    Rng rng(1301);
    auto span = [](double units) { return std::min(units * texelsPerUnit, 126.0) / 128.0; };
    for (int ring = 0; ring < 3; ++ring) {
        const double radius = 430 + ring * 190;
        const int count = 14 + ring * 6;
        for (int k = 0; k < count; ++k) {
            const double a = 2 * pi * (k + 0.5 * ring) / count + rng.range(-0.05, 0.05);
            const double cx = radius * std::cos(a), cz = radius * std::sin(a);
            const double w = rng.range(40, 90), d = rng.range(40, 90);
            const double h = rng.range(110, 300) + (ring == 1 ? 60 : 0);
            const int facade = rng.below(4);
            const double u0 = (facade % 2) + 1.0 / 128, v0 = (facade / 2) + 1.0 / 128;
            blocks.box({cx - w / 2, ground - h, cz - d / 2}, {cx + w / 2, ground, cz + d / 2},
                       {u0, v0, u0 + span((w + d) / 2), v0 + span(h)}, false, false, false);
        }
    }
    for (int k = 0; k < 8; ++k) {
        const double a = 2 * pi * (k + 0.3) / 8, radius = 520 + 140 * (k % 2);
        const double cx = radius * std::cos(a), cz = radius * std::sin(a);
        towers.box({cx - 24, ground - 420, cz - 24}, {cx + 24, ground, cz + 24},
                   {1.0 / 128, 1.0 / 128, 1.0 / 128 + span(48), 127.0 / 128}, false, false, false);
    }
    return {blocks.mesh, towers.mesh};
}

// The rising window: an arch of stained glass in a wooden frame, as wide and as tall as
// its sprite, so that its frame runs along the sprite's last column and last row. Its
// colours are the window palette's; the table shades each by the checker seen through it.
Bytes windowSprite() {
    Image img(167, 197);
    const double cx = 83, archY = 83, r = 83.5;
    for (int y = 0; y < 197; ++y)
        for (int x = 0; x < 167; ++x) {
            const double dx = x - cx, dy = y - archY;
            const bool inArch = y >= archY ? std::fabs(dx) <= r : dx * dx + dy * dy <= r * r;
            if (!inArch) continue;
            const double edge = y >= archY ? std::min(r - std::fabs(dx), 196.5 - y) : r - std::sqrt(dx * dx + dy * dy);
            uint8_t v = 0;
            if (edge < 7) v = shadeOf(1, 0.35 + 0.08 * edge);
            else if (std::fabs(dx) < 3 || (y > archY && int(y - archY) % 37 < 3) || (y <= archY && std::fabs(std::atan2(dy, dx) + pi / 2) < 0.035))
                v = shadeOf(1, 0.6);
            else {
                const int pane = (int(std::floor((y - 10) / 37.0)) * 2 + (dx < 0 ? 0 : 1)) % 5;
                v = shadeOf(2 + pane, 0.55 + 0.35 * (1 - y / 197.0));
            }
            img.at(x, y) = v;
        }
    return img.px;
}

// The texture seen through the window: a checker of two values, 16 texels a square.
Bytes windowChecker() {
    Bytes map(mapPixels, 0);
    for (int y = 0; y < mapSize; ++y)
        for (int x = 0; x < mapSize; ++x) map[size_t(y) * 256 + size_t(x)] = uint8_t(((x / 16 + y / 16) % 2) + 1);
    return map;
}

Bytes windowTable(const Bytes& pal, const Bytes& sprite) {
    std::array<bool, 256> seen{};
    for (uint8_t v : sprite) seen[v] = true;
    std::vector<int> rows;
    for (int i = 1; i < 256; ++i)
        if (seen[size_t(i)]) rows.push_back(i);
    Bytes table = colourTable(pal, rows, [&](int m, int t) {
        const Rgb c{double(pal[size_t(m) * 3]), double(pal[size_t(m) * 3 + 1]), double(pal[size_t(m) * 3 + 2])};
        if (t == 0) return scale(c, 0.3);
        if (t == 1) return scale(c, 0.6);
        return clampRgb(scale(c, 1.15));
    }, 1, 128);
    std::fill(table.begin(), table.begin() + 256, 0);
    return table;
}

// --- Wire box ----------------------------------------------------------------------------

// Six faces of a box, each a 6 x 6 grid of points walked row by row in alternating
// directions (216 points, 5 x 5 x 2 = 50 triangles a face, 300 in all). The faces are
// chained so that each one's walk starts where the last one ended, and the last ends
// where the first began, so the outline is one closed path.
Mesh3ds wireBox() {
    constexpr int n = 6;
    constexpr double half = 40;
    struct Face {
        V3 origin, du, dv;   // corner and the two edge vectors of the face
    };
    const double s = 2 * half;
    const std::array<Face, 6> faces = {{
        {{-half, -half, -half}, {s, 0, 0}, {0, s, 0}},   // front
        {{half, -half, -half}, {0, 0, s}, {0, s, 0}},    // right
        {{half, -half, half}, {-s, 0, 0}, {0, s, 0}},    // back
        {{-half, -half, half}, {0, 0, -s}, {0, s, 0}},   // left
        {{-half, -half, half}, {s, 0, 0}, {0, 0, -s}},   // top
        {{-half, half, -half}, {s, 0, 0}, {0, 0, s}},    // bottom
    }};
    // Each face is walked in one of eight ways: from any corner, along either edge first.
    auto walk = [&](const Face& f, int way) {
        std::vector<V3> pts;
        const bool flipU = way & 1, flipV = way & 2, swap = way & 4;
        for (int row = 0; row < n; ++row)
            for (int k = 0; k < n; ++k) {
                const int col = row % 2 ? n - 1 - k : k;
                int a = swap ? row : col, b = swap ? col : row;
                if (flipU) a = n - 1 - a;
                if (flipV) b = n - 1 - b;
                const double ta = a / double(n - 1), tb = b / double(n - 1);
                pts.push_back({f.origin.x + f.du.x * ta + f.dv.x * tb, f.origin.y + f.du.y * ta + f.dv.y * tb,
                               f.origin.z + f.du.z * ta + f.dv.z * tb});
            }
        return pts;
    };
    auto same = [](V3 a, V3 b) { return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < 1e-9; };
    // Depth-first search over face order and walking ways for a closed chain.
    std::vector<int> order, ways;
    std::array<bool, 6> used{};
    std::function<bool()> search = [&]() -> bool {
        if (order.size() == 6) {
            const auto firstPts = walk(faces[size_t(order[0])], ways[0]);
            const auto lastPts = walk(faces[size_t(order[5])], ways[5]);
            return same(firstPts.front(), lastPts.back());
        }
        for (int f = 0; f < 6; ++f) {
            if (used[size_t(f)]) continue;
            for (int w = 0; w < 8; ++w) {
                if (!order.empty()) {
                    const auto prev = walk(faces[size_t(order.back())], ways.back());
                    if (!same(prev.back(), walk(faces[size_t(f)], w).front())) continue;
                }
                used[size_t(f)] = true;
                order.push_back(f);
                ways.push_back(w);
                if (search()) return true;
                order.pop_back();
                ways.pop_back();
                used[size_t(f)] = false;
            }
            if (order.empty()) break;   // the chain may start with face 0
        }
        return false;
    };
    Mesh3ds mesh;
    mesh.name = "box";
    if (!search()) {   // cannot happen for a box; keep a valid file all the same
        order = {0, 1, 2, 3, 4, 5};
        ways = {0, 0, 0, 0, 0, 0};
    }
    for (size_t i = 0; i < 6; ++i) {
        const uint16_t first = uint16_t(mesh.vertices.size());
        for (const V3& p : walk(faces[size_t(order[i])], ways[i]))
            mesh.vertices.push_back({float(p.x), float(p.y), float(p.z)});
        // The walk visits grid cell (row, k) at row * 6 + k with alternating direction;
        // index the grid by (row, column) to build its triangles.
        auto at = [&](int row, int col) { return uint16_t(first + row * n + (row % 2 ? n - 1 - col : col)); };
        for (int row = 0; row + 1 < n; ++row)
            for (int col = 0; col + 1 < n; ++col) {
                mesh.faces.push_back({at(row, col), at(row, col + 1), at(row + 1, col + 1), 7});
                mesh.faces.push_back({at(row, col), at(row + 1, col + 1), at(row + 1, col), 7});
            }
    }
    return mesh;
}

}  // namespace

void buildRooms(StandInSet& set) {
    const Bytes roomPal = roomPalette().bytes();
    set.pictures.push_back({"huone1.pcx", screenW, screenH, roomPicture(0), roomPal});
    set.pictures.push_back({"huone2.pcx", screenW, screenH, roomPicture(1), roomPal});
    set.pictures.push_back({"huone3.pcx", screenW, screenH, roomPicture(2), roomPal});
    set.blocks[bOverlay2a] = roomOverlay("MODE 13", "ROOMS");
    set.blocks[bOverlay2b] = roomOverlay(nullptr, "320 X 200");
    set.blocks[bOverlay2c] = roomOverlay(nullptr, "256 COLOURS");

    const Bytes turning = turningRoomPalette().bytes();
    for (int b = 0; b < 8; ++b) set.blocks[size_t(bFrames10First + b)] = backdrop(b);
    set.pictures.push_back({"cm1.pcx", screenW, screenH, set.blocks[bFrames10First], turning});
    set.pictures.push_back({"page02.pcx", 512, 512, roomAtlas(), turning});
    set.meshes.push_back({"croom.3ds", roomMeshes()});

    const Bytes city = cityPalette().bytes();
    // The sequence takes entries 128..255 from page04's palette, so the bank leaves them 0.
    set.bankSecond[3] = city;
    std::fill(set.bankSecond[3].begin() + 384, set.bankSecond[3].end(), 0);
    set.pictures.push_back({"page04.pcx", 256, 256, cityFacades(), city});
    set.pictures.push_back({"page05.pcx", 128, 128, towerTexture(), city});
    set.meshes.push_back({"kaupunki.3ds", cityMeshes()});
    set.blocks[bSprite13] = windowSprite();
    set.blocks[bMap13] = windowChecker();
    set.blocks[bTable13] = windowTable(city, set.blocks[bSprite13]);

    set.meshes.push_back({"laati.3ds", {wireBox()}});
}

}  // namespace standin
