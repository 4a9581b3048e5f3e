// The opening titles and the two landscapes: the height and colour maps, the palette the
// first sequence shares between landscape, pictures and title lines, the title sprites
// and their markers, and the masked landscape window with its haze table.
#include <algorithm>
#include <cmath>

#include "data/data.h"
#include "standin/standin_parts.h"

namespace standin {
namespace {

// The first sequence's palette: 0..63 a fire ramp for the pictures and the title lines
// (their ghosts add and their fades count down, so the ramp runs dark to bright); 64..255
// six terrain materials of 32 shades each.
constexpr int fireEntries = 64;
constexpr int terrainFirst = 64;
constexpr int terrainShades = 32;
constexpr int terrainMaterials = 6;

const std::vector<Rgb> fireStops = {
    {0, 0, 0}, {22, 2, 6}, {46, 8, 4}, {63, 26, 2}, {63, 48, 12}, {63, 61, 40}, {63, 63, 63}};

// Material colours at full light: water, sand, grass, forest, rock, snow.
const Rgb materialColours[terrainMaterials] = {
    {8, 22, 40}, {52, 46, 26}, {22, 44, 14}, {10, 30, 12}, {36, 32, 30}, {60, 62, 63}};

Pal introPalette() {
    Pal pal;
    paletteRamp(pal, 0, fireEntries, fireStops);
    for (int m = 0; m < terrainMaterials; ++m)
        for (int s = 0; s < terrainShades; ++s) {
            // Shades come in equal pairs: the colour map uses the even ones only.
            const double light = 0.12 + 0.98 * (s & ~1) / (terrainShades - 2);
            // Lit faces warm slightly, shadowed ones take a blue sky tint.
            Rgb c = scale(materialColours[m], light);
            c = mix(c, Rgb{6, 10, 22}, 0.25 * (1 - light));
            pal.c[size_t(terrainFirst + m * terrainShades + s)] = c;
        }
    return pal;
}

// Elevation 0 (sea) .. 1 (peaks), tiling at 256: rolling hills plus ridged mountains.
struct Terrain {
    std::vector<double> elevation = std::vector<double>(mapPixels, 0.0);
    double at(int x, int y) const { return elevation[size_t(y & 255) * 256 + size_t(x & 255)]; }
};

constexpr double seaLevel = 0.26;

Terrain makeTerrain() {
    const auto hills = noiseOctaves(4, 5, 1901);
    const auto ridges = noiseOctaves(3, 4, 1902);
    Terrain t;
    for (int y = 0; y < mapSize; ++y)
        for (int x = 0; x < mapSize; ++x) {
            const double h = fractalNoise(hills, x, y, 0.5);
            const double r = 1.0 - std::fabs(2.0 * fractalNoise(ridges, x, y, 0.45) - 1.0);
            double e = 0.55 * h + 0.65 * r * r * r - 0.18;
            e = std::clamp(e, 0.0, 1.0);
            t.elevation[size_t(y) * 256 + size_t(x)] = e;
        }
    return t;
}

// Height byte of the voxel renderer: a larger byte sits lower on screen, so peaks get
// small bytes. Levels are multiples of 4 (the renderer drops the low two bits); the sea
// is flat, and no cell uses 0, which the landscape window keeps for its sky.
int heightLevel(double e) {
    const double above = std::max(e, seaLevel);
    return std::clamp(int(std::lround((1.0 - above) * 63.0)), 1, 63);
}

Bytes heightMap(const Terrain& t) {
    Bytes map(mapPixels, 0);
    for (int i = 0; i < mapPixels; ++i) map[size_t(i)] = uint8_t(heightLevel(t.elevation[size_t(i)]) * 4);
    return map;
}

int materialOf(double e, double x, double y) {
    if (e <= seaLevel) return 0;
    const double wobble = 0.03 * std::sin(x * 0.21 + y * 0.13);
    if (e < seaLevel + 0.04 + wobble) return 1;
    if (e < 0.52 + wobble) return 2;
    if (e < 0.64 + wobble) return 3;
    if (e < 0.80 + wobble) return 4;
    return 5;
}

// Colour map lit from the heights: the light comes from the far side of the map and a
// little from the left, so slopes facing the viewer are bright.
Bytes colourMap(const Terrain& t) {
    Bytes map(mapPixels, 0);
    for (int y = 0; y < mapSize; ++y)
        for (int x = 0; x < mapSize; ++x) {
            const double e = t.at(x, y);
            const int m = materialOf(e, x, y);
            double shade = 0;
            if (m == 0) {
                // Water: darker where deep, with long faint swells.
                shade = 0.42 + 0.5 * e + 0.05 * std::sin(x * 0.4 + std::sin(y * 0.3) * 2.0);
            } else {
                const double gx = t.at(x + 1, y) - t.at(x - 1, y);
                const double gy = t.at(x, y + 1) - t.at(x, y - 1);
                shade = std::clamp(0.62 - 9.0 * gy + 4.0 * gx, 0.0, 1.0);
            }
            // Even shades only: half the detail, far fewer bytes, no visible loss.
            const int s = std::clamp(int(shade * (terrainShades - 1)), 0, terrainShades - 1) & ~1;
            map[size_t(y) * 256 + size_t(x)] = uint8_t(terrainFirst + m * terrainShades + s);
        }
    return map;
}

// "MODE 13" across the sky in one level of the fire ramp, every other row dark like an
// old screen's scan lines: the picture that materialises over the landscape.
Bytes introBackdrop() {
    Image pic(screenW, screenH);
    const Image word = renderText("MODE 13", 300, 56, {"DejaVuSans-Bold.ttf", 2, 0});
    for (int y = 0; y < word.h; ++y)
        for (int x = 0; x < word.w; ++x)
            if (word.get(x, y) >= 128 && y % 2 == 0) pic.at(10 + x, 2 + y) = 44;
    fillRect(pic, 40, 62, 280, 64, 30);
    return pic.px;
}

// A sunset over the landscape: banded sky, a sun cut by dark slits, and a perspective
// grid laid over the ground whose gaps let the terrain show.
Bytes retroPicture() {
    Image pic(screenW, screenH);
    constexpr int horizon = 56;
    for (int y = 0; y < horizon; ++y) {
        const int band = y / 7;
        fillRect(pic, 0, y, screenW, y + 1, uint8_t(6 + band * 3));
    }
    constexpr double sunX = 160, sunY = 50, sunR = 34;
    for (int y = 0; y < horizon; ++y)
        for (int x = 0; x < screenW; ++x) {
            const double dx = x - sunX, dy = y - sunY;
            if (dx * dx + dy * dy > sunR * sunR) continue;
            const int slit = y > 30 && (y - 30) % 6 < (y - 30) / 8 + 1;
            if (slit) continue;
            pic.at(x, y) = uint8_t(std::clamp(63 - (y - 16) / 3, 40, 63));
        }
    fillRect(pic, 0, horizon, screenW, horizon + 1, 52);
    // Grid: rows closer together toward the horizon, columns fanning from the centre.
    for (int k = 1; k < 12; ++k) {
        const int y = horizon + int(140.0 * (1.0 / (1.0 + 12.0 / (k * k * 0.6)))) ;
        if (y < screenH) fillRect(pic, 0, y, screenW, y + 1, 34);
    }
    for (int k = -10; k <= 10; ++k)
        drawSegment(pic, 160 + k * 6, horizon, 160 + k * 60, screenH - 1, 30);
    return pic.px;
}

// The eight lines in show order, with the blocks they fill; their sizes are the
// catalogue's.
struct TitleLine {
    int block;
    const char* text;
};
const TitleLine titleLines[titleLineCount] = {
    {bTitleLine1, "MODE 13"},     {bTitleLine2, "320 X 200"}, {bTitleLine3, "PIXELS"},
    {bTitleLine4, "ONE BYTE"},    {bTitleLine5, "256 COLOURS"}, {bTitleLine6, "70 FRAMES"},
    {bTitleLine7, "NO GPU"},      {bTitleLine8, "JUST CODE"},
};

// A title line: bright ink on 0, its levels high in the fire ramp so that its ghost (a
// quarter of it) glows and its fade runs down through the ramp.
Bytes titleSprite(int line) {
    const Image ink = renderText(titleLines[line].text, titleLineWidths[line], titleLineHeights[line],
                                 {"DejaVuSans-Bold.ttf", 1, 0});
    return inkToValues(ink, 4, 30, 63).px;
}

// A marker: a glowing diamond pointing at its line, brightest at its centre.
Bytes markerSprite(int w, int h) {
    Image img(w, h);
    const double cx = (w - 1) / 2.0, cy = (h - 1) / 2.0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const double d = std::fabs(x - cx) / (w / 2.0) + std::fabs(y - cy) / (h / 2.0);
            if (d >= 1.0) continue;
            const int level = int((1.0 - d) * 4.0);   // four flat steps
            img.at(x, y) = uint8_t(20 + level * 14);
        }
    return img.px;
}

// The landscape window's palette: eight haze bands of 32 elevation colours; the band
// rises with the row on screen, so the far terrain near the top fades into the sky.
constexpr int hazeBands = 8;
constexpr int hazeLevels = 32;

Rgb elevationColour(int level) {   // level 0 (sea) .. 31 (peaks)
    const double t = level / double(hazeLevels - 1);
    const std::vector<Rgb> stops = {{6, 14, 34}, {12, 30, 20}, {28, 42, 14},
                                    {44, 36, 22}, {40, 36, 36}, {63, 63, 63}};
    const double s = t * (stops.size() - 1);
    const int i = std::min(int(s), int(stops.size()) - 2);
    return mix(stops[size_t(i)], stops[size_t(i) + 1], s - i);
}

const Rgb hazeColour{40, 46, 60};
const Rgb skyTop{10, 16, 40};

double hazeOf(int band) { return 0.65 * (hazeBands - 1 - band) / (hazeBands - 1); }

Pal landWindowPalette() {
    Pal pal;
    for (int b = 0; b < hazeBands; ++b)
        for (int l = 0; l < hazeLevels; ++l)
            pal.c[size_t(b * hazeLevels + l)] = mix(elevationColour(l), hazeColour, hazeOf(b));
    pal.c[0] = {0, 0, 0};
    // Sky colours of the eight bands sit at the unused lowest sea entries of each band.
    for (int b = 1; b < hazeBands; ++b) pal.c[size_t(b * hazeLevels)] = mix(skyTop, hazeColour, b / 8.0);
    return pal;
}

// The window: four panes in a frame, each pane's mask value its haze band by row.
Image landWindowMask() {
    Image mask(screenW, screenH);
    constexpr int left = 24, right = 296, top = 8, bottom = 192, bar = 6;
    for (int y = top; y < bottom; ++y) {
        const int band = std::clamp((y - 40) * hazeBands / 150, 0, hazeBands - 1);
        for (int x = left; x < right; ++x) mask.at(x, y) = uint8_t(1 + band);
    }
    fillRect(mask, 158 - bar / 2, top, 158 + bar / 2, bottom, 0);
    fillRect(mask, left, 96 - bar / 2, right, 96 + bar / 2, 0);
    // Rounded top corners of the panes.
    for (int y = top; y < top + 12; ++y)
        for (int x = left; x < right; ++x) {
            const int cxs[2] = {left + 12, right - 13};
            for (int cx : cxs) {
                const double dx = x - cx, dy = y - (top + 12);
                if (((cx == left + 12 && x < cx) || (cx != left + 12 && x > cx)) &&
                    dx * dx + dy * dy > 144)
                    mask.at(x, y) = 0;
            }
        }
    return mask;
}

Bytes landWindowTable(const Bytes& pal) {
    std::vector<int> rows;
    for (int m = 1; m <= hazeBands; ++m) rows.push_back(m);
    Bytes table = colourTable(pal, rows, [](int m, int h) {
        const int band = std::max(m - 1, 0);
        if (h == 0) return mix(skyTop, hazeColour, band / 8.0 + 0.05);
        const int level = std::clamp((63 - h / 4) * hazeLevels / 64, 0, hazeLevels - 1);
        return mix(elevationColour(level), hazeColour, hazeOf(band));
    }, 1, 256);
    // Row 0 is never read by the masked remap.
    std::fill(table.begin(), table.begin() + 256, 0);
    return table;
}

}  // namespace

void buildTitles(StandInSet& set) {
    const Pal intro = introPalette();
    const Terrain terrain = makeTerrain();
    set.blocks[bLandHeightMap] = heightMap(terrain);
    set.blocks[bLandColourMap] = colourMap(terrain);
    set.blocks[bIntroBackdrop] = introBackdrop();
    for (int line = 0; line < titleLineCount; ++line) set.blocks[size_t(titleLines[line].block)] = titleSprite(line);
    set.blocks[bLineMarkerA] = markerSprite(26, 34);
    set.blocks[bLineMarkerB] = markerSprite(27, 33);
    set.blocks[bLineMarkerC] = markerSprite(22, 32);
    set.blocks[bLineMarkerD] = markerSprite(35, 36);
    set.pictures.push_back({"retro1.pcx", screenW, screenH, retroPicture(), intro.bytes()});

    set.bankFirst[1] = intro.bytes();

    const Pal land = landWindowPalette();
    const Bytes landBytes = land.bytes();
    set.blocks[bPicture16] = landWindowMask().px;
    set.blocks[bTable16] = landWindowTable(landBytes);
    // "land1.pcx" carries the window's palette; its picture is the window over the map.
    Image cover(screenW, screenH);
    const Image mask = landWindowMask();
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x)
            if (mask.get(x, y) != 0) {
                const int h = set.blocks[bLandHeightMap][size_t(y & 255) * 256 + size_t(x & 255)];
                cover.at(x, y) = set.blocks[bTable16][size_t(mask.get(x, y)) * 256 + size_t(h)];
            }
    set.pictures.push_back({"land1.pcx", screenW, screenH, cover.px, landBytes});
}

}  // namespace standin
