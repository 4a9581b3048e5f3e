/*
 * Decodes a PNG into raw palette indices and a flat colour list. The file is loaded whole, and
 * libpng then pulls its bytes through readFromMemory, which keeps its place in a PngSource. A
 * libpng error jumps back to the setjmp branch, which returns an empty frame.
 */
#include "support/indexed_png.h"

#include <png.h>

#include <algorithm>
#include <filesystem>

#include "support/test_support.h"

namespace {

struct PngSource {
    const std::vector<uint8_t>* bytes;
    size_t position;
};

void readFromMemory(png_structp png, png_bytep out, png_size_t count) {
    auto* source = static_cast<PngSource*>(png_get_io_ptr(png));
    // png_error does not return, so the copy below runs only when all the requested bytes are
    // there.
    if (source->position + count > source->bytes->size()) png_error(png, "short file");
    std::copy_n(source->bytes->data() + source->position, count, out);
    source->position += count;
}

}  // namespace

IndexedFrame readIndexedPng(const std::string& path) {
    // Tested first because readFileBytes throws on a file it cannot open.
    if (!std::filesystem::exists(path)) return IndexedFrame{};
    const std::vector<uint8_t> bytes = readFileBytes(path);
    PngSource source{&bytes, 0};
    IndexedFrame frame;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return IndexedFrame{};
    }
    png_set_read_fn(png, &source, readFromMemory);
    png_read_info(png, info);
    const png_uint_32 width = png_get_image_width(png, info);
    const png_uint_32 height = png_get_image_height(png, info);
    png_colorp colours = nullptr;
    int count = 0;
    png_get_PLTE(png, info, &colours, &count);
    for (int i = 0; i < count; ++i) frame.palette.insert(frame.palette.end(), {colours[i].red, colours[i].green, colours[i].blue});
    frame.pixels.resize(size_t(width) * height);
    std::vector<png_bytep> rows(height);
    // The rows point into frame.pixels, so libpng decodes straight into the result; the vector
    // must keep its size from here on.
    for (png_uint_32 y = 0; y < height; ++y) rows[y] = frame.pixels.data() + size_t(y) * width;
    png_read_image(png, rows.data());
    png_destroy_read_struct(&png, &info, nullptr);
    return frame;
}
