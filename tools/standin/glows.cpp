// The glowing sequences: background pictures with palettes of lit colours and the tables
// that light each picture colour by a glow intensity; the plasma's glow map; the dot and
// blob sprites; the captions and the pulse words; the ramps of the blob loop and of the
// wire outline.
#include <algorithm>
#include <cmath>

#include "standin/standin_parts.h"

namespace standin {
namespace {

constexpr double pi = 3.14159265358979323846;

// A glow palette: 0..63 the light alone, from black up through its hue to white (text,
// stars, and the capped word additions use it); 64..255 twelve picture colours, each in
// sixteen levels from unlit to fully lit.
constexpr int lightEntries = 64;
constexpr int groupFirst = 64;
constexpr int groupCount = 12;
constexpr int groupLevels = 16;

struct GlowDesign {
    std::vector<Rgb> lightStops;   // light on black, intensity 0 .. 255
    std::array<Rgb, groupCount> bases;
    int distinctGroups = groupCount;   // groups past these repeat the first ones
    // How far up its ramp the glow lights a picture colour at full intensity: short of 1
    // the glow stays short of white, and white text drawn over it reads.
    double reach = 1.0;
    double lightGamma = 1.0;           // below 1: the stops come at lower intensities
};

Rgb lightOf(const GlowDesign& d, int intensity) {
    const double t = std::pow(std::clamp(intensity, 0, 255) / 255.0, d.lightGamma) * (d.lightStops.size() - 1);
    const int i = std::min(int(t), int(d.lightStops.size()) - 2);
    return mix(d.lightStops[size_t(i)], d.lightStops[size_t(i) + 1], t - i);
}

int levelIntensity(int level) { return int(std::lround(255.0 * std::pow(level / 15.0, 1.4))); }

Rgb lit(const GlowDesign& d, const Rgb& colour, int intensity) {
    return clampRgb(add(colour, lightOf(d, int(intensity * d.reach))));
}

Pal glowPalette(const GlowDesign& d) {
    Pal pal;
    // The light alone in pairs of equal entries: half the detail of a 6-bit ramp is
    // still smooth, and the pairs keep the bank inside its packed size.
    for (int i = 0; i < lightEntries; ++i) pal.c[size_t(i)] = lightOf(d, (i | 1) * 4);
    for (int g = 0; g < groupCount; ++g)
        for (int l = 0; l < groupLevels; ++l)
            pal.c[size_t(groupFirst + g * groupLevels + l)] =
                lit(d, d.bases[size_t(g % d.distinctGroups)], levelIntensity(l));
    return pal;
}

uint8_t base(int group) { return uint8_t(groupFirst + group * groupLevels); }

// The colour a picture byte stands for before any glow.
Rgb pictureColour(const Bytes& pal, int index) {
    return {double(pal[size_t(index) * 3]), double(pal[size_t(index) * 3 + 1]), double(pal[size_t(index) * 3 + 2])};
}

std::vector<int> usedValues(const Bytes& picture) {
    std::array<bool, 256> seen{};
    for (uint8_t v : picture) seen[v] = true;
    std::vector<int> rows;
    for (int i = 0; i < 256; ++i)
        if (seen[size_t(i)]) rows.push_back(i);
    return rows;
}

// Row = picture colour, column = glow intensity: the entry nearest that colour lit.
Bytes glowTable(const GlowDesign& d, const Bytes& pal, const Bytes& picture) {
    return colourTable(pal, usedValues(picture),
                       [&](int r, int i) { return lit(d, pictureColour(pal, r), i); });
}

// A few stars of the light ramp, never on the picture's brighter shapes.
void scatterStars(Image& img, uint64_t seed, int count, int bottom) {
    Rng rng(seed);
    for (int i = 0; i < count; ++i) {
        const int x = rng.below(screenW);
        const int y = rng.below(bottom);
        const uint8_t v = uint8_t(10 + rng.below(5) * 8);
        img.set(x, y, v);
        if (v > 34) {
            img.set(x + 1, y, uint8_t(v / 2));
            img.set(x, y + 1, uint8_t(v / 2));
        }
    }
}

// Bands of picture colours from top to bottom between rows y0 and y1, the step between
// groups dithered in a short ordered pattern so that it reads as a gradient.
void bandedGradient(Image& img, int y0, int y1, const std::vector<int>& groups) {
    const int n = int(groups.size());
    for (int y = y0; y < y1; ++y) {
        const double t = double(y - y0) / (y1 - y0) * (n - 1);
        const int g = std::min(int(t), n - 2);
        const double f = t - g;
        for (int x = 0; x < img.w; ++x) {
            const bool next = f > 0.75 ? true : f > 0.5 ? ((x + y) % 2 == 0) : f > 0.35 ? ((x + 2 * y) % 4 == 0) : false;
            img.at(x, y) = base(groups[size_t(next ? g + 1 : g)]);
        }
    }
}

// --- The spline of light: a night sky over a grid plain, mountains on the horizon. ----

const GlowDesign splineDesign = {
    {{0, 0, 0}, {4, 10, 30}, {10, 36, 56}, {40, 60, 63}, {63, 63, 63}},
    {{{1, 1, 6}, {3, 2, 12}, {7, 3, 18}, {14, 4, 22}, {24, 6, 24}, {36, 10, 20},
      {4, 2, 10}, {30, 6, 34}, {2, 1, 4}, {8, 4, 14}, {50, 20, 8}, {12, 12, 16}}}};

Bytes splinePicture() {
    Image img(screenW, screenH);
    constexpr int horizon = 128;
    bandedGradient(img, 0, horizon, {0, 1, 2, 3, 4, 5});
    scatterStars(img, 41, 90, 90);
    // A low sun behind the mountains.
    fillCircle(img, 228, horizon - 6, 26, base(10));
    // Mountain ridge.
    std::vector<std::array<double, 2>> ridge = {{0, double(horizon)}};
    Rng rng(42);
    double h = 14;
    for (int x = 0; x <= screenW; x += 8) {
        h = std::clamp(h + rng.range(-7, 7), 4.0, 34.0);
        ridge.push_back({double(x), horizon - h});
    }
    ridge.push_back({double(screenW), double(horizon)});
    fillPolygon(img, ridge, base(8));
    // The plain: dark ground with a perspective grid.
    fillRect(img, 0, horizon, screenW, screenH, base(6));
    for (int k = 0; k < 14; ++k) {
        const int y = horizon + int(72.0 * k * k / 169.0);
        fillRect(img, 0, y, screenW, y + 1, base(7));
    }
    for (int k = -16; k <= 16; ++k)
        drawSegment(img, 160 + k * 10, horizon, 160 + k * 48, screenH - 1, base(7));
    return img.px;
}

// --- The captions' plasma: a screen on a desk, the subject of the show. ----------------

const GlowDesign captionDesign = {
    {{0, 0, 0}, {20, 4, 2}, {50, 20, 4}, {63, 50, 24}, {63, 63, 63}},
    {{{10, 6, 4}, {16, 10, 6}, {22, 16, 10}, {30, 30, 28}, {40, 40, 36}, {20, 20, 20},
      {2, 4, 10}, {4, 10, 22}, {12, 40, 20}, {6, 4, 2}, {28, 18, 8}, {50, 50, 46}}},
    groupCount, 0.6};

Bytes captionPicture() {
    Image img(screenW, screenH);
    bandedGradient(img, 0, 150, {0, 1, 2});
    fillRect(img, 0, 150, screenW, screenH, base(10));                 // desk top
    fillRect(img, 0, 150, screenW, 153, base(11));
    for (int y = 160; y < screenH; y += 9) fillRect(img, 0, y, screenW, y + 1, base(9));
    // The monitor: bezel, screen, stand.
    fillRect(img, 70, 30, 250, 150, base(4));
    fillRect(img, 74, 34, 246, 146, base(3));
    fillRect(img, 84, 42, 236, 132, base(6));
    fillRect(img, 140, 150, 180, 160, base(5));
    fillRect(img, 120, 158, 200, 164, base(4));
    fillRect(img, 230, 138, 236, 141, base(8));                         // power light
    // What the screen shows: rows of a listing and a cursor.
    Rng rng(91);
    for (int row = 0; row < 8; ++row) {
        const int y = 50 + row * 10;
        int x = 92;
        const int words = 2 + rng.below(4);
        for (int w = 0; w < words && x < 224; ++w) {
            const int len = 8 + rng.below(28);
            fillRect(img, x, y, std::min(x + len, 228), y + 4, base(row % 3 == 0 ? 8 : 7));
            x += len + 6;
        }
    }
    fillRect(img, 92, 128 - 8, 98, 128 - 2, base(11));
    return img.px;
}

// --- The spline loop: a ringed planet in a field of stars. -------------------------------

const GlowDesign loopDesign = {
    {{0, 0, 0}, {16, 2, 18}, {44, 10, 40}, {63, 40, 60}, {63, 63, 63}},
    {{{1, 1, 4}, {3, 2, 8}, {6, 10, 20}, {10, 18, 30}, {18, 28, 38}, {28, 36, 44},
      {40, 30, 16}, {24, 16, 8}, {50, 44, 30}, {14, 8, 4}, {4, 4, 12}, {34, 34, 40}}},
    8,
    0.35};   // the travelling light is a small blob of at most 23: bright from a fraction of that

Bytes loopPicture() {
    Image img(screenW, screenH);
    bandedGradient(img, 0, screenH, {0, 1, 0});
    scatterStars(img, 77, 160, screenH);
    constexpr double cx = 206, cy = 112, r = 64;
    // Planet bands of light and dark with a terminator.
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) {
            const double dx = x - cx, dy = y - cy;
            if (dx * dx + dy * dy > r * r) continue;
            const double lat = dy / r + 0.08 * std::sin(dx / 9.0);
            const int band = int((lat + 1.0) * 4.0) % 4;
            // Lit from the upper left: the shadow is the part outside a circle moved
            // toward the light.
            const double sx = dx + 0.45 * r, sy = dy + 0.35 * r;
            int g = 2 + band;
            if (sx * sx + sy * sy > r * r * 1.05) g = dx * dx + dy * dy > (r - 2) * (r - 2) ? 2 : 1;
            img.at(x, y) = base(g);
        }
    // The ring: an ellipse drawn over the planet's front half only.
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) {
            const double dx = (x - cx) / 118.0, dy = (y - cy + (x - cx) * 0.18) / 22.0;
            const double d = dx * dx + dy * dy;
            const bool behind = dy < 0 && (x - cx) * (x - cx) + (y - cy) * (y - cy) < r * r;
            if (d > 0.62 && d < 1.0 && !behind) img.at(x, y) = base(d < 0.8 ? 6 : 7);
        }
    return img.px;
}

// --- The pulse words: a wall of palette swatches. Group 9 never shows in the picture and
// repeats group 8, which keeps the bank within its packed size. ------------------------

const GlowDesign wordsDesign = {
    {{0, 0, 0}, {8, 2, 24}, {30, 10, 50}, {60, 30, 60}, {63, 63, 63}},
    {{{20, 2, 2}, {30, 14, 0}, {28, 26, 2}, {8, 24, 4}, {2, 22, 18}, {2, 12, 28},
      {10, 4, 30}, {24, 4, 24}, {6, 6, 8}, {6, 6, 8}, {2, 2, 3}, {30, 30, 32}}},
    groupCount, 0.6};

Bytes wordsPicture() {
    Image img(screenW, screenH, base(10));
    constexpr int cols = 16, rows = 10, cell = 20, left = 0, top = 0;
    for (int j = 0; j < rows; ++j)
        for (int i = 0; i < cols; ++i) {
            const int x = left + i * cell, y = top + j * cell;
            const int g = (i + j * 3) % 8;
            fillRect(img, x + 1, y + 1, x + cell - 1, y + cell - 1, base(g));
            fillRect(img, x + 1, y + 1, x + cell - 1, y + 2, base(11));    // bevel light
            fillRect(img, x + 1, y + cell - 2, x + cell - 1, y + cell - 1, base(8));
        }
    // A dark panel behind the words in the centre.
    fillRect(img, 72, 70, 248, 130, base(10));
    fillRect(img, 74, 72, 246, 128, base(8));
    return img.px;
}

// --- The glow map: soft clouds of light that tile at 256. --------------------------------

Bytes glowMap() {
    const auto octaves = noiseOctaves(4, 4, 2401);
    Bytes map(mapPixels, 0);
    for (int y = 0; y < mapSize; ++y)
        for (int x = 0; x < mapSize; ++x) {
            // Thin contour lines of a cloud field, bright at their crests: the plasma adds
            // them every frame and the feedback keeps what it adds, so the light must be
            // sparse (about a tenth of the map) or the chain burns out to white.
            const double n = fractalNoise(octaves, x, y, 0.55);
            const double c = 0.5 + 0.5 * std::cos(n * 2 * pi * 3.0);
            if (c < 0.88) continue;
            // Loaded as bytes >> 2, and levels below 24 vanish: 96..255 is the light.
            const int level = 24 + int((c - 0.88) / 0.12 * 39.0);
            map[size_t(y) * 256 + size_t(x)] = uint8_t(std::min(level, 63) * 4);
        }
    return map;
}

Bytes dotSprite() {
    return {0, 24, 48, 24, 0, 24, 80, 112, 80, 24, 48, 112, 127, 112, 48,
            24, 80, 112, 80, 24, 0, 24, 48, 24, 0};
}

// A small core with a soft edge. The blob loop's trails zoom everything outward and lose
// only 3 a frame, and the zoom's centre keeps whatever lands on it: a wide halo summed
// over hundreds of blobs fills that centre and floods the screen, while a compact, dim
// core leaves streams with dark between them (dim light fades sooner against that fixed
// loss). Where the loop's bunched turns cross the centre the light piles up there anyway;
// the less each blob brings, the later and smaller that flood.
constexpr double blobPeak = 28.0;
constexpr double blobRadius = 1.7;   // pixels: the Gaussian's standard deviation

Bytes blobSprite() {
    Image img(62, 62);
    for (int y = 0; y < 62; ++y)
        for (int x = 0; x < 62; ++x) {
            const double dx = x - 30.5, dy = y - 30.5;
            const double v = blobPeak * std::exp(-(dx * dx + dy * dy) / (blobRadius * blobRadius));
            img.at(x, y) = uint8_t(int(v));
        }
    return img.px;
}

// Sprites back to back, each `text` set to its size.
struct Word {
    const char* text;
    int w, h;
};

Bytes wordSheet(const std::vector<Word>& words, int levels, int lo, int hi, bool outline) {
    Bytes sheet;
    for (const Word& w : words) {
        Image ink = inkToValues(renderText(w.text, w.w, w.h, {"DejaVuSans-Bold.ttf", outline ? 2 : 1, 0}),
                                levels, lo, hi);
        if (outline) outlineInk(ink, 1);
        sheet.insert(sheet.end(), ink.px.begin(), ink.px.end());
    }
    return sheet;
}

const std::vector<Word> captions = {
    {"CODE", 112, 32},    {"GRAPHICS", 171, 33}, {"MUSIC", 130, 32},
    {"PALETTES", 154, 33}, {"TABLES", 158, 32},  {"ALL FROM CODE", 268, 33},
};

const std::vector<Word> pulseWords = {
    {"ONE", 62, 15},      {"SCREEN", 90, 26}, {"320 X 200", 102, 21}, {"PIXELS", 91, 26},
    {"BYTES", 96, 26},    {"EACH", 80, 21},   {"256", 68, 21},        {"COLOURS", 118, 21},
    {"ONE CLOCK", 109, 26}, {"70 HZ", 68, 26}, {"MODE 13", 86, 19},
};

// --- The blob loop's intensities: black through deep blue and cyan to white for the
// light of one or two blobs (white by 45, since a blob's core is only 23), then gold and
// ember for a few more; above that, where many pile up, a dim violet. The trails lose 3
// a frame, so light piled up at the zoom's centre streams out as a field that passes
// down through every level: through this ramp it reads as a dim field inside a glowing
// rim, not as a bright half of the screen, and the streams keep their dark between. -----

Pal blobPalette() {
    struct Stop {
        int at;
        Rgb colour;
    };
    const Stop stops[] = {
        {0, {0, 0, 0}},      {6, {1, 3, 14}},     {16, {6, 20, 44}},  {30, {20, 48, 60}},
        {45, {56, 62, 63}},  {65, {63, 50, 26}},  {90, {40, 14, 16}}, {115, {8, 2, 10}},
        {255, {30, 8, 40}},
    };
    Pal pal;
    for (size_t k = 0; k + 1 < std::size(stops); ++k)
        for (int i = stops[k].at; i <= stops[k + 1].at; ++i)
            pal.c[size_t(i)] = mix(stops[k].colour, stops[k + 1].colour,
                                   double(i - stops[k].at) / (stops[k + 1].at - stops[k].at));
    return pal;
}

Bytes blobPreviewPicture(const Bytes& blob) {
    Image img(screenW, screenH);
    Rng rng(707);
    for (int k = 0; k < 40; ++k) {
        const int bx = rng.below(screenW) - 31, by = rng.below(screenH) - 31;
        for (int y = 0; y < 62; ++y)
            for (int x = 0; x < 62; ++x)
                if (img.inside(bx + x, by + y))
                    img.at(bx + x, by + y) = uint8_t(std::min(255, img.get(bx + x, by + y) + blob[size_t(y) * 62 + size_t(x)]));
    }
    return img.px;
}

// --- The wire outline: 0..127 its line's glow (lines are drawn at 127 and their trails
// fade down), 128..255 two tints of the same glow for the mask that frames it. ---------

Pal wirePalette() {
    Pal pal;
    paletteRamp(pal, 0, 128, {{0, 0, 0}, {2, 10, 6}, {6, 30, 14}, {20, 56, 30}, {50, 63, 54}, {63, 63, 63}});
    paletteRamp(pal, 128, 64, {{0, 0, 0}, {4, 8, 24}, {14, 28, 54}, {46, 56, 63}});
    paletteRamp(pal, 192, 64, {{0, 0, 0}, {24, 10, 2}, {52, 34, 8}, {63, 60, 40}});
    return pal;
}

// A rounded screen with a border of the warm tint: where the outline passes the border
// it turns amber, inside it stays cold blue.
Image wireMask() {
    Image mask(screenW, screenH);
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) {
            const double dx = std::max(0.0, std::fabs(x - 159.5) - 130.0);
            const double dy = std::max(0.0, std::fabs(y - 99.5) - 70.0);
            const double d = std::sqrt(dx * dx + dy * dy);
            if (d < 14) mask.at(x, y) = 1;
            else if (d < 22) mask.at(x, y) = 2;
        }
    return mask;
}

Bytes wireTable(const Bytes& pal) {
    Bytes table = colourTable(pal, {1, 2}, [&](int m, int i) {
        const int level = std::min(63, i / 2);
        const int entry = (m == 1 ? 128 : 192) + level;
        return pictureColour(pal, entry);
    }, 128, 256);
    std::fill(table.begin(), table.begin() + 256, 0);
    return table;
}

}  // namespace

void buildGlows(StandInSet& set) {
    struct Scene {
        const GlowDesign* design;
        Bytes picture;
        int pictureBlock, tableBlock;
        int bank;
        bool first;
    };
    const Scene scenes[] = {
        {&splineDesign, splinePicture(), bPicture4, bTable4, 1, false},
        {&captionDesign, captionPicture(), bPicture9, bTable9, 2, true},
        {&wordsDesign, wordsPicture(), bPicture17, bTable17, 2, false},
        {&loopDesign, loopPicture(), bPicture14, bTable14, 3, true},
    };
    for (const Scene& s : scenes) {
        const Bytes pal = glowPalette(*s.design).bytes();
        set.blocks[size_t(s.pictureBlock)] = s.picture;
        set.blocks[size_t(s.tableBlock)] = glowTable(*s.design, pal, s.picture);
        (s.first ? set.bankFirst : set.bankSecond)[size_t(s.bank)] = pal;
    }
    set.blocks[bGlowMap] = glowMap();
    set.dotSprite = dotSprite();
    set.blocks[bBlobSprite] = blobSprite();
    set.blocks[bCaptions9] = wordSheet(captions, 4, 28, 63, true);
    set.blocks[bSprites17] = wordSheet(pulseWords, 4, 24, 63, false);

    const Pal blob = blobPalette();
    set.pictures.push_back({"valo-x.pcx", screenW, screenH, blobPreviewPicture(set.blocks[bBlobSprite]), blob.bytes()});

    const Bytes wire = wirePalette().bytes();
    set.bankSecond[5] = wire;
    set.blocks[bPicture15] = wireMask().px;
    set.blocks[bTable15] = wireTable(wire);
}

}  // namespace standin
