// The capture sinks of the offline backend: one indexed PNG per kept refresh, and one WAV
// of the whole run. Both hold nothing that varies between runs (no time stamps), so the
// same show gives the same bytes.
#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "platform/platform_internal.h"

namespace machine {
namespace {

// Pictures are written whole in a single call, while sound gathers in one WAV file held open
// between calls. openWav writes a header for zero frames, appendWav adds samples and counts them,
// and closeWav returns to the start to put in the final length. The open file and its count are
// one shared record, so only one WAV can be in progress.
constexpr int width = 320;
constexpr int height = 200;
constexpr int paletteEntries = 256;
constexpr int bitsPerSample = 16;
constexpr uint32_t wavHeaderBytes = 44;
constexpr uint32_t bytesPerFrame = channelsOut * bitsPerSample / 8;

struct WavSink {
    std::FILE* file = nullptr;
    uint64_t frames = 0;
};
WavSink wav;

// Stores the low byte first whatever the host's byte order, as WAV needs: 44100 (0xAC44) becomes
// 44 AC.
void putU16(uint8_t* at, uint32_t v) {
    at[0] = uint8_t(v);
    at[1] = uint8_t(v >> 8);
}
void putU32(uint8_t* at, uint32_t v) {
    putU16(at, v & 0xFFFF);
    putU16(at + 2, v >> 16);
}

// The canonical 44-byte header of a PCM WAV holding `frames` frames.
void wavHeader(uint8_t* out, uint64_t frames) {
    // A WAV counts its size in 32 bits; a longer run keeps the largest size it can state.
    const uint64_t dataBytes64 = frames * bytesPerFrame;
    // Capping at 4294967251 leaves room for the 44 header bytes, so the sum in the RIFF size below
    // cannot wrap.
    const uint32_t dataBytes = dataBytes64 > 0xFFFFFFFFull - wavHeaderBytes
                                   ? uint32_t(0xFFFFFFFFull - wavHeaderBytes)
                                   : uint32_t(dataBytes64);
    std::memcpy(out, "RIFF", 4);
    // The RIFF size leaves out its own first 8 bytes: an empty WAV states 36.
    putU32(out + 4, dataBytes + wavHeaderBytes - 8);
    std::memcpy(out + 8, "WAVEfmt ", 8);
    putU32(out + 16, 16);
    putU16(out + 20, 1);   // PCM
    putU16(out + 22, channelsOut);
    putU32(out + 24, sampleRate);
    putU32(out + 28, sampleRate * bytesPerFrame);
    putU16(out + 32, bytesPerFrame);
    putU16(out + 34, bitsPerSample);
    std::memcpy(out + 36, "data", 4);
    putU32(out + 40, dataBytes);
}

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
    // libpng reports errors by jumping back here, so this must come before the calls that write. A
    // failed picture may leave a partial file behind.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_PALETTE, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_color palette[paletteEntries];
    for (int i = 0; i < paletteEntries; ++i) {
        // Only the low six bits of a level count: 63 is the brightest, and 64 would read as 0.
        palette[i].red = widenLevel(colourTable[3 * i] & 63);
        palette[i].green = widenLevel(colourTable[3 * i + 1] & 63);
        palette[i].blue = widenLevel(colourTable[3 * i + 2] & 63);
    }
    png_set_PLTE(png, info, palette, paletteEntries);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, const_cast<png_bytep>(screen + y * width));
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only now, so a failed close also fails the picture.
    return std::fclose(file) == 0;
}

bool openWav(const std::string& path) {
    // Finishes the header of a WAV still open before its record is reused.
    closeWav();
    wav.file = std::fopen(path.c_str(), "wb");
    if (!wav.file) return false;
    wav.frames = 0;
    uint8_t header[wavHeaderBytes] = {};
    wavHeader(header, 0);
    return std::fwrite(header, 1, sizeof header, wav.file) == sizeof header;
}

void appendWav(const int16_t* samples, int frames) {
    if (!wav.file) return;
    std::vector<uint8_t> bytes(size_t(frames) * bytesPerFrame);
    // The cast keeps the sample's bits: -2 becomes 0xFFFE, stored as FE FF.
    for (size_t i = 0; i < size_t(frames) * channelsOut; ++i)
        putU16(&bytes[2 * i], uint16_t(samples[i]));
    std::fwrite(bytes.data(), 1, bytes.size(), wav.file);
    wav.frames += uint64_t(frames);
}

void closeWav() {
    if (!wav.file) return;
    uint8_t header[wavHeaderBytes] = {};
    wavHeader(header, wav.frames);
    std::fseek(wav.file, 0, SEEK_SET);
    std::fwrite(header, 1, sizeof header, wav.file);
    std::fclose(wav.file);
    // Makes a second close, or a later append, do nothing.
    wav.file = nullptr;
}

}  // namespace machine
