// Fuzz target of the show's PCX picture and palette readers and their header checks.
//
// Input: one byte for the picture's skip (signed, times 4, so negative skips are tried
// too), then the file. The picture and the palette go into heap blocks of exactly 64,000
// and 768 bytes. Checked besides the sanitizers: a palette holds 6-bit levels and is
// refused only for a file shorter than 768 bytes, a file with no picture data reads as
// all 0xFF, and what decodes comes back unchanged through the PCX writer.
#include <algorithm>
#include <vector>

#include "data/data.h"
#include "fuzz_support.h"
#include "writers/pcx.h"

namespace {

constexpr int pictureWidth = 320;
constexpr int pictureHeight = 200;

void checkRoundTrip(const std::vector<uint8_t>& picture, const std::vector<uint8_t>& palette) {
    const std::vector<uint8_t> file = writePcx(pictureWidth, pictureHeight, picture.data(), palette.data());
    std::vector<uint8_t> picture2(pcxPictureBytes);
    std::vector<uint8_t> palette2(pcxPaletteBytes);
    fuzz::require(checkPcxScreenPicture(file) == PcxStatus::ok, "a written picture passes the header checks");
    fuzz::require(decodePcxPicture(file, picture2.data(), 0) == PcxStatus::ok, "a written picture reads");
    fuzz::require(decodePcxPalette(file, palette2.data()) == PcxStatus::ok, "a written palette reads");
    fuzz::require(picture2 == picture, "a written picture reads back the same");
    fuzz::require(palette2 == palette, "a written palette reads back the same");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in{data, size};
    const int skip = int(int8_t(in.takeByte())) * 4;
    const std::vector<uint8_t> file = in.rest();

    std::vector<uint8_t> picture(pcxPictureBytes, 0);
    const PcxStatus p = decodePcxPicture(file, picture.data(), skip);
    fuzz::require(p == PcxStatus::ok || p == PcxStatus::runPastEnd, "the picture reader reports ok or a run past the end");
    if (file.size() <= size_t(pcxHeaderBytes + std::max(skip, 0)))
        fuzz::require(p == PcxStatus::ok && picture == std::vector<uint8_t>(pcxPictureBytes, 0xFF),
                      "a file without picture data reads as 0xFF");

    std::vector<uint8_t> palette(pcxPaletteBytes, 0);
    const PcxStatus q = decodePcxPalette(file, palette.data());
    fuzz::require((q == PcxStatus::tooShort) == (file.size() < size_t(pcxPaletteBytes)),
                  "only a file shorter than the palette is refused");
    fuzz::require(std::all_of(palette.begin(), palette.end(), [](uint8_t v) { return v < 64; }),
                  "the palette holds 6-bit levels");

    const PcxStatus layout = checkPcxPixelLayout(file);
    const PcxStatus screen = checkPcxScreenPicture(file);
    fuzz::require(layout == PcxStatus::ok || layout == PcxStatus::notEightBitOnePlane, "the layout check reports its own");
    fuzz::require(layout == PcxStatus::ok ? screen == PcxStatus::ok || screen == PcxStatus::notScreenSized : screen == layout,
                  "the picture check is the layout check and then the size");

    if (p == PcxStatus::ok && q == PcxStatus::ok) checkRoundTrip(picture, palette);
    return 0;
}
