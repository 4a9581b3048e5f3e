// The look of the set: every buffer written as a PNG through the palette its sequence
// shows it with, plus a few pictures composed as their sequences compose them.
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

#include "platform/platform.h"
#include "standin/standin_parts.h"

namespace standin {
namespace {

// Turns the palette-indexed buffers of a built set into RGB PNG files in one folder. writePreview
// cuts the palette banks into halves, then passes pictures, blocks and slices of packed blocks to
// writePng, which encodes into memory through the callback here and then writes the file. For the
// glow sequences it also runs a made-up glow through each table, so the table is seen at work.
// Widths, heights and palettes are stated by hand at each call and must agree with how the buffers
// were built. Helpers throw on failure, and writePreview turns that into false and an error text.
void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<Bytes*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

// Memory needs no flushing, but the callback must be given: with a null one libpng falls back to
// its own flush, which would treat the Bytes pointer as a FILE.
void noFlush(png_structp) {}

// Encoded in memory, then written whole.
void writePng(const std::string& path, int w, int h, const uint8_t* pixels, const Bytes& palette) {
    Bytes bytes;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!png || !info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("cannot encode " + path);
    }
    png_set_write_fn(png, &bytes, appendToBytes, noFlush);
    png_set_IHDR(png, info, png_uint_32(w), png_uint_32(h), 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    std::vector<uint8_t> row(size_t(w) * 3);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            // A pixel can be any value up to 255, so the palette must hold 256 entries of three
            // bytes, even if the picture uses few of them.
            const uint8_t v = pixels[size_t(y) * size_t(w) + size_t(x)];
            for (int c = 0; c < 3; ++c) {
                const int level = palette[size_t(v) * 3 + size_t(c)] & 63;
                // Widens a 6-bit level to 8 bits by repeating its top bits at the bottom, so both
                // ends of the range are reached: 0 stays 0, 32 becomes 130 and 63 becomes 255. A
                // plain shift would stop at 252.
                row[size_t(x) * 3 + size_t(c)] = uint8_t((level << 2) | (level >> 4));
            }
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    std::string why;
    if (!writeWholeFile(path, bytes.data(), bytes.size(), why)) throw std::runtime_error("cannot write " + why);
}

// A bank is two palettes end to end, so the second starts at paletteBytes. The result is a copy;
// the bank must be long enough for the half asked for.
Bytes half(const Bytes& bank, bool second) {
    return Bytes(bank.begin() + (second ? paletteBytes : 0), bank.begin() + (second ? 2 * paletteBytes : paletteBytes));
}

// The reference points into the set, so it holds only while set.pictures is left alone. An unknown
// name throws, which ends the preview with an error instead of showing a block in wrong colours.
const PcxFile& picture(const StandInSet& set, const std::string& name) {
    for (const PcxFile& p : set.pictures)
        if (p.name == name) return p;
    throw std::logic_error("no picture " + name);
}

// A glow image like the feedback chains make: a soft diagonal wash of intensities.
Bytes sampleGlow() {
    Bytes g(screenPixels, 0);
    for (int y = 0; y < screenH; ++y)
        for (int x = 0; x < screenW; ++x) {
            const int v = (x * 255) / screenW;
            // The top 100 rows rise from 0 at the left to 254 at the right, the next 50 are dark,
            // and the rest fall from 255 to 1, so one image tries nearly the whole range against
            // different parts of a picture.
            g[size_t(y) * screenW + size_t(x)] = uint8_t(y < 100 ? v : (y < 150 ? 0 : 255 - v));
        }
    return g;
}

// The table is 256 rows of 256: the pixel of `high` picks the row and that of `low` the column, so
// high 3 and low 10 read entry 778. Both images must cover the whole screen.
Bytes remap(const Bytes& low, const Bytes& high, const Bytes& table) {
    Bytes out(screenPixels, 0);
    for (int i = 0; i < screenPixels; ++i) out[size_t(i)] = table[size_t(high[size_t(i)]) * 256 + low[size_t(i)]];
    return out;
}

}  // namespace

// Any std::exception raised on the way ends the run at that point; files written before it stay in
// the folder.
bool writePreview(const StandInSet& set, const std::string& folder,
                  std::string& error) {
    try {
        std::filesystem::create_directories(folder);
        const std::filesystem::path dir(folder);
        // The offset selects one image inside a block that packs several; the block must hold w *
        // h bytes from there on.
        auto png = [&](const std::string& name, int w, int h, const Bytes& px, const Bytes& pal, size_t offset = 0) {
            writePng((dir / (name + ".png")).string(), w, h, px.data() + offset, pal);
        };
        const auto& b = set.blocks;
        const Bytes p1a = half(b[1], false), p1b = half(b[1], true), p2a = half(b[2], false),
                    p2b = half(b[2], true), p3a = half(b[3], false), p3b = half(b[3], true),
                    p4a = half(b[4], false), p4b = half(b[4], true), p5a = half(b[5], false),
                    p5b = half(b[5], true);
        // Drops the last four characters, so "land1.pcx" gives land1.png. Each picture uses its
        // own palette here; some come again below through the palette of a sequence.
        for (const PcxFile& p : set.pictures) png(p.name.substr(0, p.name.size() - 4), p.width, p.height, p.pixels, p.palette);
        // Opening titles.
        png("b18_landColourMap", 256, 256, b[bLandColourMap], p1a);
        png("b19_landHeightMap", 256, 256, b[bLandHeightMap], picture(set, "land1.pcx").palette);
        png("b27_introBackdrop", 320, 200, b[bIntroBackdrop], p1a);
        png("retro1_in_opening", 320, 200, picture(set, "retro1.pcx").pixels, p1a);
        const int lineBlocks[8] = {bTitleLine1, bTitleLine2, bTitleLine3, bTitleLine4, bTitleLine5, bTitleLine6, bTitleLine7, bTitleLine8};
        // Width and height of each line, in the same order as lineBlocks. The first needs 101 * 25
        // = 2525 bytes.
        const int lineSizes[8][2] = {{101, 25}, {111, 21}, {69, 25}, {74, 21}, {115, 25}, {103, 24}, {81, 21}, {91, 20}};
        for (int j = 0; j < 8; ++j)
            png("titleLine" + std::to_string(j + 1), lineSizes[j][0], lineSizes[j][1], b[size_t(lineBlocks[j])], p1a);
        png("lineMarkerA", 26, 34, b[bLineMarkerA], p1a);
        png("lineMarkerD", 35, 36, b[bLineMarkerD], p1a);
        // Glow sequences: pictures, tables, and the pictures lit by a sample glow.
        const Bytes glow = sampleGlow();
        const struct { const char* name; int pic, table; const Bytes* pal; } glows[] = {
            {"seq04", bPicture4, bTable4, &p1b}, {"seq09", bPicture9, bTable9, &p2a},
            {"seq17", bPicture17, bTable17, &p2b}, {"seq14", bPicture14, bTable14, &p3a}};
        for (const auto& g : glows) {
            png(std::string(g.name) + "_picture", 320, 200, b[size_t(g.pic)], *g.pal);
            png(std::string(g.name) + "_table", 256, 256, b[size_t(g.table)], *g.pal);
            // The glow picks the column and the picture the row, so the table's rows belong to
            // picture colours.
            png(std::string(g.name) + "_lit", 320, 200, remap(glow, b[size_t(g.pic)], b[size_t(g.table)]), *g.pal);
        }
        png("b24_glowMap", 256, 256, b[bGlowMap], p2a);
        png("b33_blobSprite", 62, 62, b[bBlobSprite], picture(set, "valo-x.pcx").palette);
        const int capW[6] = {112, 171, 130, 154, 158, 268}, capH[6] = {32, 33, 32, 33, 32, 33};
        // The captions lie end to end with no headers, so each start is the sum of the areas
        // before it: the second begins at 112 * 32 = 3584. A wrong size would shift all later
        // ones.
        size_t offset = 0;
        for (int k = 0; k < 6; ++k) {
            png("caption" + std::to_string(k + 1), capW[k], capH[k], b[bCaptions9], p2a, offset);
            offset += size_t(capW[k] * capH[k]);
        }
        const int wordW[11] = {62, 90, 102, 91, 96, 80, 68, 118, 109, 68, 86};
        const int wordH[11] = {15, 26, 21, 26, 26, 21, 21, 21, 26, 26, 19};
        offset = 0;
        for (int k = 0; k < 11; ++k) {
            png("word" + std::to_string(k), wordW[k], wordH[k], b[bSprites17], p2b, offset);
            offset += size_t(wordW[k] * wordH[k]);
        }
        png("b44_picture15", 320, 200, b[bPicture15], p5b);
        png("b45_table15", 256, 256, b[bTable15], p5b);
        // Tunnels.
        png("b34_tunnelTexture", 256, 256, b[bTunnelTexture], p4a);
        png("b35_tunnelShadeTable", 256, 256, b[bTunnelShadeTable], p4a);
        const int ovW[5] = {227, 198, 160, 195, 247}, ovH[5] = {31, 29, 31, 30, 43};
        offset = 0;
        for (int k = 0; k < 5; ++k) {
            png("overlay3_" + std::to_string(k + 1), ovW[k], ovH[k], b[bTunnelOverlays], p4a, offset);
            offset += size_t(ovW[k] * ovH[k]);
        }
        png("b42_texture6", 256, 256, b[bTexture6], p5a);
        png("b43_shadeTable6", 256, 256, b[bShadeTable6], p5a);
        const Bytes& end2 = picture(set, "end2.pcx").palette;
        png("b58_texture18", 256, 256, b[bTexture18], end2);
        png("b59_shadeTable18", 256, 256, b[bShadeTable18], end2);
        // Warps.
        png("b46_map5", 256, 256, b[bMap5], p4b);
        png("b40_picture5", 320, 200, b[bPicture5], p4b);
        png("b41_table5", 256, 256, b[bTable5], p4b);
        png("b63_map8", 256, 256, b[bMap8], picture(set, "kuva1.pcx").palette);
        png("b55_map12", 256, 256, b[bMap12], picture(set, "vesi.pcx").palette);
        // Rooms and city.
        const Bytes& room = picture(set, "huone1.pcx").palette;
        png("b60_overlay2a", 320, 200, b[bOverlay2a], room);
        png("b61_overlay2b", 320, 200, b[bOverlay2b], room);
        png("b62_overlay2c", 320, 200, b[bOverlay2c], room);
        const Bytes& cm1 = picture(set, "cm1.pcx").palette;
        // The eight backdrops share one palette, each drawing on its own sixteen colours of the
        // lower half.
        for (int k = 0; k < 8; ++k)
            png("frames10_" + std::to_string(k + 1), 320, 200, b[size_t(bFrames10First + k)], cm1);
        png("b28_sprite13", 167, 197, b[bSprite13], p3b);
        png("b36_map13", 256, 256, b[bMap13], p3b);
        png("b37_table13", 256, 256, b[bTable13], p3b);
        png("b56_picture16", 320, 200, b[bPicture16], picture(set, "land1.pcx").palette);
        png("b57_table16", 256, 256, b[bTable16], picture(set, "land1.pcx").palette);
        {
            // The report is written last, so a failure earlier on leaves it unwritten.
            const std::string report = packedSizeReport(set);
            std::string why;
            if (!writeWholeFile((dir / "sizes.txt").string(), report.data(), report.size(), why))
                throw std::runtime_error("cannot write " + why);
        }
        return true;
    } catch (const std::exception& e) {
        error = e.what();
        return false;
    }
}

}  // namespace standin
