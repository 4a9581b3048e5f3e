// A frame as an indexed PNG: the one file encoder of frames, shared by the PNG capture
// sink and anything else that saves what the screen shows, so that the same frame is the
// same bytes whoever writes it.
#include <png.h>

#include <csetjmp>
#include <cstdio>

#include "platform/platform.h"

namespace {
// The fastest deflate level: about 2.7 times the speed of the default for files about a
// fifth larger, so a PNG of every refresh is written many times faster than the show
// plays. The pixels are the same at every level.
constexpr int pngCompressionLevel = 1;
}  // namespace

bool writeIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* colourTable) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_compression_level(png, pngCompressionLevel);
    png_set_IHDR(png, info, screenWidth, screenHeight, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[colourTableEntries];
    for (int i = 0; i < colourTableEntries; ++i) {
        palette[i].red = widenLevel(colourTable[3 * i] & 63);
        palette[i].green = widenLevel(colourTable[3 * i + 1] & 63);
        palette[i].blue = widenLevel(colourTable[3 * i + 2] & 63);
    }
    png_set_PLTE(png, info, palette, colourTableEntries);
    png_write_info(png, info);
    for (int y = 0; y < screenHeight; ++y)
        png_write_row(png, const_cast<png_bytep>(screen + y * screenWidth));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return std::fclose(file) == 0;
}
