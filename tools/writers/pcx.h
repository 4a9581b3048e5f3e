// tools/writers/pcx.h — writes ZSoft PCX pictures: version 5, 8 bits, one plane,
// run-length encoded rows, and the 256-colour palette after its 0x0C marker.
#pragma once
#include <cstdint>
#include <vector>

// pixels: width * height bytes, row-major; palette: 768 bytes of 6-bit levels (0..63),
// written scaled to 8 bits as v * 4 so that the show's division by 4 gives v back.
std::vector<uint8_t> writePcx(int width, int height, const uint8_t* pixels, const uint8_t* palette);
