// tools/standin/standin_parts.h — the stand-in set's own toolbox: a small deterministic
// generator, pictures and palettes in floating point, nearest-colour tables, text through
// FreeType, and the builders of each group of buffers. Used by tools/standin/ and, for
// its text, by the contact sheet's labels (tools/sheet.cpp).
#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "writers/mesh3ds.h"

namespace standin {

using Bytes = std::vector<uint8_t>;

inline constexpr int screenW = 320;
inline constexpr int screenH = 200;
inline constexpr int screenPixels = screenW * screenH;
inline constexpr int mapSize = 256;
inline constexpr int mapPixels = mapSize * mapSize;
inline constexpr int paletteBytes = 768;

// ---------------------------------------------------------------------------------------
// Randomness: xorshift64*, seeded per design so that one design never shifts another.

struct Rng {
    uint64_t state = 0x9E3779B97F4A7C15ull;
    explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {
        if (state == 0) state = 1;
    }
    uint64_t next() {
        state ^= state >> 12;
        state ^= state << 25;
        state ^= state >> 27;
        return state * 0x2545F4914F6CDD1Dull;
    }
    double unit() { return double(next() >> 11) * (1.0 / 9007199254740992.0); }   // [0, 1)
    int below(int n) { return int(next() % uint64_t(n)); }
    double range(double lo, double hi) { return lo + (hi - lo) * unit(); }
};

// Tileable value noise on a 256 x 256 torus: `cells` lattice cells across, smooth
// interpolation, values 0..1. The lattice comes from `seed`.
struct TileNoise {
    int cells = 8;
    std::vector<double> lattice;
    TileNoise(int cells, uint64_t seed);
    double at(double x, double y) const;   // x, y in map pixels, wrapping at 256
};
// Sum of octaves starting at `cells` lattice cells, each doubling the cells and
// multiplying the weight by `gain`; normalised to 0..1.
double fractalNoise(const std::vector<TileNoise>& octaves, double x, double y, double gain);
std::vector<TileNoise> noiseOctaves(int firstCells, int count, uint64_t seed);

// ---------------------------------------------------------------------------------------
// Colour: 6-bit DAC levels held as doubles while a palette is designed.

struct Rgb {
    double r = 0, g = 0, b = 0;
};
Rgb mix(const Rgb& a, const Rgb& b, double t);
Rgb scale(const Rgb& a, double k);
Rgb add(const Rgb& a, const Rgb& b);
Rgb clampRgb(const Rgb& a);
Rgb hsv(double hueTurns, double saturation, double value);   // value 0..63

struct Pal {
    std::array<Rgb, 256> c{};
    Bytes bytes() const;                                 // 768 bytes, each 0..63
};
// Entries first .. first + count - 1 run through the stops evenly (at least two stops).
void paletteRamp(Pal& pal, int first, int count, const std::vector<Rgb>& stops);

// The index in [first, end) whose colour is nearest to `want`, weighted for the eye.
// `pal` is the palette as it will be stored (6-bit levels).
int nearestIndex(const Bytes& pal, const Rgb& want, int first = 0, int end = 256);

// A 256 x 256 table whose row r, for every row in `rows`, holds for each column i the
// palette index nearest to effect(r, i); the other rows copy the nearest listed row
// below them (or the first listed row), so that rows a picture never selects pack to
// almost nothing. Searches entries [first, end).
Bytes colourTable(const Bytes& pal, const std::vector<int>& rows,
                  const std::function<Rgb(int row, int column)>& effect, int first = 0,
                  int end = 256);

// A shade table as the ray grid reads it: entry t * 256 + 2 * s is the texel t's colour
// darkened to shade s (0 black .. 63 full), for every texel listed in `texels`. The odd
// columns repeat the even ones and columns past 127 repeat column 126.
Bytes shadeTable(const Bytes& pal, const std::vector<int>& texels,
                 const std::function<Rgb(const Rgb& colour, int shade)>& darken);

// ---------------------------------------------------------------------------------------
// Pictures of bytes, drawn by code.

struct Image {
    int w = 0, h = 0;
    Bytes px;
    Image() = default;
    Image(int w, int h, uint8_t fill = 0) : w(w), h(h), px(size_t(w) * size_t(h), fill) {}
    uint8_t& at(int x, int y) { return px[size_t(y) * size_t(w) + size_t(x)]; }
    uint8_t get(int x, int y) const { return px[size_t(y) * size_t(w) + size_t(x)]; }
    bool inside(int x, int y) const { return x >= 0 && y >= 0 && x < w && y < h; }
    void set(int x, int y, uint8_t v) {
        if (inside(x, y)) at(x, y) = v;
    }
};
void fillRect(Image& img, int x0, int y0, int x1, int y1, uint8_t v);   // x1, y1 exclusive
void fillCircle(Image& img, double cx, double cy, double r, uint8_t v);
void drawSegment(Image& img, double x0, double y0, double x1, double y1, uint8_t v);
void fillPolygon(Image& img, const std::vector<std::array<double, 2>>& pts, uint8_t v);
// Copies the non-zero bytes of `sprite` with its top-left corner at (x, y).
void stamp(Image& img, const Image& sprite, int x, int y);

// ---------------------------------------------------------------------------------------
// Text through FreeType: `text` set in the bundled font, as large as fits the box with a
// margin, centred; ink levels 0..255 (0 background).

struct TextStyle {
    const char* font = "DejaVuSans-Bold.ttf";
    int margin = 1;       // rows and columns of background kept on every side
    int maxPixels = 0;    // 0: as large as fits
};
Image renderText(const std::string& text, int width, int height, const TextStyle& style = {});
// Maps ink levels 1..255 onto `levels` values spread over lo..hi (0 stays 0).
Image inkToValues(const Image& ink, int levels, int lo, int hi);
// Adds a one-pixel rim of `value` around the ink (8-neighbours), where the box is 0.
void outlineInk(Image& img, uint8_t value);

// ---------------------------------------------------------------------------------------
// The whole set, as the builders produce it.

struct PcxFile {
    std::string name;
    int width = 0, height = 0;
    Bytes pixels;
    Bytes palette;   // 768 bytes of 6-bit levels
};

struct StandInSet {
    std::array<Bytes, 64> blocks;   // index 1..63: each block's unpacked bytes
    // The two palettes of banks 1..5 (index 1..5), joined into blocks 1..5 at the end.
    std::array<Bytes, 6> bankFirst, bankSecond;
    Bytes dotSprite;                // the 25 raw bytes
    std::vector<PcxFile> pictures;
    std::vector<std::pair<std::string, std::vector<Mesh3ds>>> meshes;
};

// Block numbers, named after the buffers they fill.
enum Block : int {
    bPaletteBank1 = 1, bPaletteBank2, bPaletteBank3, bPaletteBank4, bPaletteBank5,
    bTitleLine1, bTitleLine4, bTitleLine2, bTitleLine3, bTitleLine5, bTitleLine6,
    bTitleLine7, bTitleLine8, bLineMarkerA, bLineMarkerB, bLineMarkerC, bLineMarkerD,
    bLandColourMap, bLandHeightMap, bTable4, bPicture4, bPicture9, bTable9, bGlowMap,
    bTable17, bPicture17, bIntroBackdrop, bSprite13, bSprites17, bCaptions9, bPicture14,
    bTable14, bBlobSprite, bTunnelTexture, bTunnelShadeTable, bMap13, bTable13, bPicture18,
    bTunnelOverlays, bPicture5, bTable5, bTexture6, bShadeTable6, bPicture15, bTable15,
    bMap5, bFrames10First, bMap12 = bFrames10First + 8, bPicture16, bTable16, bTexture18,
    bShadeTable18, bOverlay2a, bOverlay2b, bOverlay2c, bMap8
};

// Two palettes of a bank, joined.
Bytes joinPalettes(const Bytes& first, const Bytes& second);

// Builders, one per group of sequences; each fills its blocks, pictures and meshes.
void buildTitles(StandInSet& set);      // opening titles, landscape, landscape window
void buildRooms(StandInSet& set);       // room pictures, turning room, city, wire box
void buildGlows(StandInSet& set);       // spline, blobs, captions, spline loop, words, wire
void buildTunnels(StandInSet& set);     // tunnel flight, plane flight, final tunnel
void buildWarps(StandInSet& set);       // picture warp, tunnel warp, swirl

// Everything, in a fixed order.
StandInSet buildStandInSet();

// Writes each buffer of the set as a PNG through the palette its sequence shows it
// with into `folder` (`mode13-tool capture` shows the frames the sequences make of
// them). False with a reason on failure.
bool writePreview(const StandInSet& set, const std::string& folder,
                  std::string& error);
// Each block's packed size against its budget, one line a block.
std::string packedSizeReport(const StandInSet& set);

}  // namespace standin
