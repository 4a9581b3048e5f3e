// Text of the stand-in set, set with FreeType from one of the system's DejaVu fonts at
// whole pixel sizes, so a given machine always gives the same bytes.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <map>
#include <stdexcept>

#include "standin/standin_parts.h"

namespace standin {
namespace {

constexpr const char* fontFolder = "/usr/share/fonts/truetype/dejavu/";

// FreeType starts on the first call and the handle is kept for the life of the process. If the
// start fails, the throw leaves the static unset, so a later call tries again.
FT_Library library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) throw std::runtime_error("FreeType does not start");
        return l;
    }();
    return lib;
}

// Each font file is opened once and its face is then shared, so the pixel size set by setLine
// stays on it until the next setLine. A failed open throws before anything is cached.
FT_Face face(const char* fontName) {
    static std::map<std::string, FT_Face> faces;
    auto it = faces.find(fontName);
    if (it != faces.end()) return it->second;
    const std::string path = std::string(fontFolder) + fontName;
    FT_Face f = nullptr;
    if (FT_New_Face(library(), path.c_str(), 0, &f) != 0)
        throw std::runtime_error("cannot open the font " + path + " (package fonts-dejavu-core)");
    faces[fontName] = f;
    return f;
}

// The ink of a whole line at one pixel size, on a canvas with the pen's origin row known.
struct Line {
    Image ink;
    // These starting values mean no ink, which renderText recognises by right < left.
    int left = 0, top = 0, right = -1, bottom = -1;   // ink bounds, inclusive
};

// Two passes: the first sums the advances to size the canvas, the second renders the glyphs and
// grows the ink bounds.
Line setLine(const std::string& text, FT_Face f, int pixels) {
    FT_Set_Pixel_Sizes(f, 0, FT_UInt(pixels));
    const int ascent = int(f->size->metrics.ascender >> 6);
    // FreeType metrics are in 1/64 pixel and the descender is negative below the baseline. The
    // shift rounds down, so -150 becomes -3 and the depth is 3 rows.
    const int descent = int(-(f->size->metrics.descender >> 6));
    int width = 4;
    for (char ch : text) {
        if (FT_Load_Char(f, FT_ULong(uint8_t(ch)), FT_LOAD_DEFAULT) != 0) continue;
        width += int(f->glyph->advance.x >> 6) + 2;
    }
    Line line;
    line.ink = Image(width + pixels, ascent + descent + 4);
    line.left = line.ink.w;
    line.top = line.ink.h;
    int pen = 2;
    FT_UInt previous = 0;
    const bool kerning = FT_HAS_KERNING(f);
    for (char ch : text) {
        // Each byte is one character code; going through uint8_t keeps bytes above 127 from
        // becoming huge codes by sign extension.
        const FT_UInt glyph = FT_Get_Char_Index(f, FT_ULong(uint8_t(ch)));
        if (kerning && previous != 0 && glyph != 0) {
            FT_Vector delta{};
            FT_Get_Kerning(f, previous, glyph, FT_KERNING_DEFAULT, &delta);
            pen += int(delta.x >> 6);
        }
        if (FT_Load_Glyph(f, glyph, FT_LOAD_RENDER) != 0) continue;
        const FT_Bitmap& bm = f->glyph->bitmap;
        const int gx = pen + f->glyph->bitmap_left;
        // The baseline lies on row 2 + ascent: with ascent 12 and bitmap_top 9 the glyph starts on
        // row 5.
        const int gy = 2 + ascent - f->glyph->bitmap_top;
        for (unsigned r = 0; r < bm.rows; ++r)
            for (unsigned c = 0; c < bm.width; ++c) {
                const uint8_t v = bm.buffer[int(r) * bm.pitch + int(c)];
                const int x = gx + int(c);
                const int y = gy + int(r);
                if (v == 0 || !line.ink.inside(x, y)) continue;
                uint8_t& dst = line.ink.at(x, y);
                // Glyph boxes can overlap, so the stronger coverage wins instead of the later
                // glyph.
                dst = std::max(dst, v);
                line.left = std::min(line.left, x);
                line.right = std::max(line.right, x);
                line.top = std::min(line.top, y);
                line.bottom = std::max(line.bottom, y);
            }
        pen += int(f->glyph->advance.x >> 6);
        previous = glyph;
    }
    return line;
}

}  // namespace

Image renderText(const std::string& text, int width, int height, const TextStyle& style) {
    FT_Face f = face(style.font);
    const int roomW = width - 2 * style.margin;
    const int roomH = height - 2 * style.margin;
    // The largest whole pixel size whose ink fits the room.
    Line best;
    const int limit = style.maxPixels > 0 ? style.maxPixels : 4 * height;
    // Sizes without ink are passed over, and the first that overflows the room ends the climb.
    // Text of spaces alone, or too big even at 4 pixels, leaves best empty and throws below.
    for (int pixels = 4; pixels <= limit; ++pixels) {
        Line line = setLine(text, f, pixels);
        if (line.right < line.left) continue;
        if (line.right - line.left + 1 > roomW || line.bottom - line.top + 1 > roomH) break;
        best = std::move(line);
    }
    if (best.right < best.left) throw std::runtime_error("the text \"" + text + "\" fits no size");
    Image out(width, height);
    const int inkW = best.right - best.left + 1;
    const int inkH = best.bottom - best.top + 1;
    // An odd spare column or row goes to the right or bottom: width 20 with ink 15 leaves 2 and 3.
    const int ox = (width - inkW) / 2;
    const int oy = (height - inkH) / 2;
    for (int y = 0; y < inkH; ++y)
        for (int x = 0; x < inkW; ++x) out.at(ox + x, oy + y) = best.ink.get(best.left + x, best.top + y);
    return out;
}

Image inkToValues(const Image& ink, int levels, int lo, int hi) {
    Image out(ink.w, ink.h);
    for (size_t i = 0; i < ink.px.size(); ++i) {
        const int v = ink.px[i];
        // Faint coverage is dropped: it would only cost bytes and blur the edge.
        if (v < 48) continue;
        // With 4 levels over 10..40, ink 100 gives level 1 and value 20, and ink 200 gives level 3
        // and value 40. A single level takes hi, avoiding a division by zero.
        const int level = std::min(levels - 1, v * levels / 256);
        const int value = levels == 1 ? hi : lo + (hi - lo) * level / (levels - 1);
        // Ink never becomes 0, even when lo is 0, because outlineInk and stamp treat 0 as
        // background.
        out.px[i] = uint8_t(std::max(1, value));
    }
    return out;
}

void outlineInk(Image& img, uint8_t value) {
    // Neighbours are tested on a copy; otherwise fresh rim pixels would count as ink and the rim
    // would spread.
    const Image source = img;
    for (int y = 0; y < img.h; ++y)
        for (int x = 0; x < img.w; ++x) {
            if (source.get(x, y) != 0) continue;
            bool near = false;
            for (int dy = -1; dy <= 1 && !near; ++dy)
                for (int dx = -1; dx <= 1 && !near; ++dx)
                    if (source.inside(x + dx, y + dy) && source.get(x + dx, y + dy) != 0) near = true;
            if (near) img.at(x, y) = value;
        }
}

}  // namespace standin
