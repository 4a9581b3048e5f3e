// PNG files of the show: the one encoder (indexed frames, the contact sheet's RGB), and a
// frame as an indexed PNG, shared by the PNG capture sink and anything else that saves what
// the screen shows, so that the same frame is the same bytes whoever writes it. Encoded in
// memory, then written whole.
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

}  // namespace

bool encodePng(const PngPicture& picture, std::vector<uint8_t>& bytes) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, &bytes, appendToBytes, noFlush);
    if (picture.compressionLevel >= 0) png_set_compression_level(png, picture.compressionLevel);
    const bool indexed = picture.palette != nullptr;
    png_set_IHDR(png, info, png_uint_32(picture.width), png_uint_32(picture.height), 8,
                 indexed ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (indexed) {
        png_color palette[colourTableEntries];
        for (int i = 0; i < colourTableEntries; ++i)
            palette[i] = {picture.palette[3 * i], picture.palette[3 * i + 1], picture.palette[3 * i + 2]};
        png_set_PLTE(png, info, palette, colourTableEntries);
    }
    png_text text{};
    if (picture.textKey) {
        text.compression = PNG_TEXT_COMPRESSION_zTXt;
        text.key = const_cast<char*>(picture.textKey);
        text.text = const_cast<char*>(picture.text->c_str());
        png_set_text(png, info, &text, 1);
    }
    png_write_info(png, info);
    const size_t rowBytes = size_t(picture.width) * (indexed ? 1 : 3);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, const_cast<png_bytep>(picture.pixels + size_t(y) * rowBytes));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

bool writeIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* colourTable, std::string& why) {
    uint8_t palette[colourTableBytes];
    for (int i = 0; i < colourTableBytes; ++i) palette[i] = widenLevel(colourTable[i] & 63);
    const PngPicture picture{.width = screenWidth, .height = screenHeight, .pixels = screen, .palette = palette,
                             .compressionLevel = pngCompressionLevel};
    std::vector<uint8_t> bytes;
    if (!encodePng(picture, bytes)) {
        why = path + ": the PNG encoder failed";
        return false;
    }
    return writeWholeFile(path, bytes.data(), bytes.size(), why);
}

bool writeIndexedPng(const std::string& path, const uint8_t* screen, const uint8_t* colourTable) {
    std::string ignored;
    return writeIndexedPng(path, screen, colourTable, ignored);
}
