// Writes ZSoft PCX version 5 pictures: 8 bits per pixel in one plane, each line run-length
// encoded on its own, lines padded to an even length, then 0x0C and the 256-colour palette.
#include "writers/pcx.h"

#include <algorithm>
#include <stdexcept>

namespace {

constexpr int headerBytes = 128;
constexpr int maxRun = 63;
constexpr uint8_t runFlag = 0xC0;
constexpr uint8_t paletteMarker = 0x0C;
constexpr int paletteBytes = 768;
constexpr int dotsPerInch = 72;

void putWord(std::vector<uint8_t>& out, size_t at, int value) {
    out[at] = uint8_t(value & 0xFF);
    out[at + 1] = uint8_t((value >> 8) & 0xFF);
}

std::vector<uint8_t> header(int width, int height, int bytesPerLine) {
    std::vector<uint8_t> h(headerBytes, 0);
    h[0] = 0x0A;   // manufacturer
    h[1] = 5;      // version: with a 256-colour palette
    h[2] = 1;      // run-length encoding
    h[3] = 8;      // bits per pixel per plane
    putWord(h, 4, 0);
    putWord(h, 6, 0);
    putWord(h, 8, width - 1);
    putWord(h, 10, height - 1);
    putWord(h, 12, dotsPerInch);
    putWord(h, 14, dotsPerInch);
    h[65] = 1;     // planes
    putWord(h, 66, bytesPerLine);
    putWord(h, 68, 1);   // colour palette
    putWord(h, 70, width);
    putWord(h, 72, height);
    return h;
}

// Runs never cross a line, as the format's readers expect.
void encodeLine(std::vector<uint8_t>& out, const uint8_t* line, int length) {
    int x = 0;
    while (x < length) {
        const uint8_t v = line[x];
        int run = 1;
        while (x + run < length && run < maxRun && line[x + run] == v) ++run;
        if (run > 1 || v >= runFlag) out.push_back(uint8_t(runFlag | run));
        out.push_back(v);
        x += run;
    }
}

}  // namespace

std::vector<uint8_t> writePcx(int width, int height, const uint8_t* pixels, const uint8_t* palette) {
    if (width < 1 || height < 1 || width > 0xFFFF || height > 0xFFFF)
        throw std::invalid_argument("PCX size must be 1..65535 in each direction");
    const int bytesPerLine = width + (width & 1);
    std::vector<uint8_t> out = header(width, height, bytesPerLine);
    std::vector<uint8_t> line(size_t(bytesPerLine), 0);
    for (int y = 0; y < height; ++y) {
        const uint8_t* row = pixels + size_t(y) * size_t(width);
        std::copy(row, row + width, line.begin());
        encodeLine(out, line.data(), bytesPerLine);
    }
    out.push_back(paletteMarker);
    // 6-bit levels are scaled to 8 bits; like the DAC, only the low 6 bits count.
    for (int i = 0; i < paletteBytes; ++i) out.push_back(uint8_t((palette[i] & 0x3F) << 2));
    return out;
}
