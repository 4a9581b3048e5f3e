// A frame as an indexed PNG: the one file encoder of frames, shared by the PNG capture
// sink and anything else that saves what the screen shows, so that the same frame is the
// same bytes whoever writes it. Encoded in memory, then written whole.
#include <png.h>

#include <csetjmp>
#include <vector>

#include "platform/platform.h"

namespace {

// The fastest deflate level: about 2.7 times the speed of the default for files about a
// fifth larger, so a PNG of every refresh is written many times faster than the show
// plays. The pixels are the same at every level.
constexpr int pngCompressionLevel = 1;

void appendToBytes(png_structp png, png_bytep data, png_size_t length) {
    auto* bytes = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
    bytes->insert(bytes->end(), data, data + length);
}

void noFlush(png_structp) {}

// False only when libpng fails (it cannot allocate).
bool encodeIndexedPng(const uint8_t* screen, const uint8_t* colourTable, std::vector<uint8_t>& bytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, appendToBytes, noFlush);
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
    return true;
}

}  // namespace

bool writeIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* colourTable, std::string& why) {
    std::vector<uint8_t> bytes;
    if (!encodeIndexedPng(screen, colourTable, bytes)) {
        why = path + ": the PNG encoder failed";
        return false;
    }
    return writeWholeFile(path, bytes.data(), bytes.size(), why);
}

bool writeIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* colourTable) {
    std::string ignored;
    return writeIndexedPng(path, screen, colourTable, ignored);
}
