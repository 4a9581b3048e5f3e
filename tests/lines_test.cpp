// Lines and sprite blits: the late-moving minor step, clipping that never shifts what is
// visible, the additive ceilings and the centred scaled blit.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <utility>
#include <vector>

#include "gfx/gfx.h"

namespace {

using Frame = std::vector<uint8_t>;
struct Point {
    int x, y;
};

constexpr uint8_t background = 0x11;
constexpr uint8_t ink = 0xC3;

Frame blankFrame() { return Frame(frameBytes, background); }

Frame frameWith(const std::vector<Point>& pixels) {
    Frame f = blankFrame();
    for (const Point& p : pixels) {
        f[p.y * screenWidth + p.x] = ink;
    }
    return f;
}

// The line as a walk over every pixel with the error test first and a test of each pixel
// against the screen: the definition the clipped routine must agree with.
Frame referenceLine(int x1, int y1, int x2, int y2) {
    Frame f = blankFrame();
    const long dx = std::labs(long{x2} - x1), dy = std::labs(long{y2} - y1);
    const bool xMajor = dx >= dy;
    if ((xMajor && x1 > x2) || (!xMajor && y1 > y2)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
    }
    long a = xMajor ? x1 : y1, b = xMajor ? y1 : x1;
    const long aEnd = xMajor ? x2 : y2, bEnd = xMajor ? y2 : x2;
    const long step = bEnd >= b ? 1 : -1, major = xMajor ? dx : dy, minor = xMajor ? dy : dx;
    for (long err = 0; a <= aEnd; ++a, err += minor) {
        if (err >= major) {
            err -= major;
            b += step;
        }
        const long x = xMajor ? a : b, y = xMajor ? b : a;
        if (x >= 0 && x < screenWidth && y >= 0 && y < screenHeight) {
            f[y * screenWidth + x] = ink;
        }
    }
    return f;
}

struct LineCase {
    int x1, y1, x2, y2;
    std::vector<Point> pixels;
    const char* why;
};

const LineCase lineCases[] = {
    {0, 0, 10, 5, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 5}},
     "minor step moves late, ends exactly on the end point"},
    {10, 5, 0, 0, {{0, 0}, {1, 0}, {2, 1}, {3, 1}, {4, 2}, {5, 2}, {6, 3}, {7, 3}, {8, 4}, {9, 4}, {10, 5}},
     "exchanging the ends gives the same pixels"},
    {0, 5, 10, 0, {{0, 5}, {1, 5}, {2, 4}, {3, 4}, {4, 3}, {5, 3}, {6, 2}, {7, 2}, {8, 1}, {9, 1}, {10, 0}},
     "a falling minor coordinate steps by -1"},
    {2, 6, 0, 0, {{0, 0}, {0, 1}, {0, 2}, {1, 3}, {1, 4}, {1, 5}, {2, 6}},
     "y-major: ordered by y, x moves late"},
    {4, 4, 4, 4, {{4, 5}}, "a single point lands one row below"},
    {3, 7, 6, 10, {{3, 7}, {4, 8}, {5, 9}, {6, 10}}, "a diagonal steps at every pixel"},
};

TEST(DrawLine, PlotsExactlyThesePixels) {
    for (const LineCase& c : lineCases) {
        Frame f = blankFrame();
        drawLine(c.x1, c.y1, c.x2, c.y2, ink, f.data());
        EXPECT_EQ(f, frameWith(c.pixels)) << c.why;
    }
}

TEST(DrawLine, ClippedLinesMatchTheUnclippedWalkOnScreen) {
    const int lines[][4] = {
        {-5000, 37, 9000, 150},        // x-major through the screen from far off both sides
        {150, -3000, 170, 4000},       // y-major likewise
        {-100000, -50000, 100000, 50000},
        {319, 199, 500, -400},         // starting in the last pixel, leaving upwards
        {-40, 120, 30, 260},           // off the left and the bottom edges
        {400, 10, 900, 180},           // wholly off screen
    };
    for (const auto& l : lines) {
        Frame f = blankFrame();
        drawLine(l[0], l[1], l[2], l[3], ink, f.data());
        EXPECT_EQ(f, referenceLine(l[0], l[1], l[2], l[3]))
            << l[0] << "," << l[1] << " -> " << l[2] << "," << l[3];
    }
}

TEST(DrawLine, ExtremeCoordinatesNeitherOverflowNorWalkForever) {
    Frame f = blankFrame();
    drawLine(INT_MIN, 100, INT_MAX, 100, ink, f.data());
    Frame expected = blankFrame();
    for (int x = 0; x < screenWidth; ++x) {
        expected[100 * screenWidth + x] = ink;
    }
    EXPECT_EQ(f, expected);

    Frame g = blankFrame();
    drawLine(INT_MIN, INT_MIN, INT_MAX, INT_MAX, ink, g.data());   // the diagonal x = y
    drawLine(INT_MAX, INT_MIN, INT_MAX, INT_MAX, ink, g.data());   // far right, every row
    drawLine(INT_MIN, INT_MIN, INT_MAX, INT_MIN + 5, ink, g.data());   // far above
    std::vector<Point> diagonal;
    for (int i = 0; i < screenHeight; ++i) {
        diagonal.push_back({i, i});
    }
    EXPECT_EQ(g, frameWith(diagonal));
}

// A 5x3 sprite with every byte distinct and one hole (0) in it.
const uint8_t sprite5x3[15] = {1, 2, 3, 4, 5, 6, 0, 8, 9, 10, 11, 12, 13, 14, 15};

Frame referenceTransparent(int x, int y) {
    Frame f = blankFrame();
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 5; ++i) {
            const uint8_t s = sprite5x3[j * 5 + i];
            if (x + i >= 0 && x + i < screenWidth && y + j >= 0 && y + j < screenHeight && s != 0) {
                f[(y + j) * screenWidth + x + i] = s;
            }
        }
    }
    return f;
}

TEST(BlitTransparent, ClipsWithoutShiftingTheSprite) {
    Frame f = blankFrame();
    blitTransparent(-3, 10, 5, 3, sprite5x3, f.data());
    for (int j = 0; j < 3; ++j) {
        EXPECT_EQ(f[(10 + j) * screenWidth + 0], sprite5x3[j * 5 + 3]);
        EXPECT_EQ(f[(10 + j) * screenWidth + 1], sprite5x3[j * 5 + 4]);
    }
    EXPECT_EQ(f, referenceTransparent(-3, 10)) << "only screen columns 0 and 1 change";

    const Point placements[] = {{100, 50}, {317, 198}, {-4, -2}, {318, -1}, {-5, 40}, {320, 0}, {0, 200}};
    for (const Point& p : placements) {
        Frame g = blankFrame();
        blitTransparent(p.x, p.y, 5, 3, sprite5x3, g.data());
        EXPECT_EQ(g, referenceTransparent(p.x, p.y)) << p.x << "," << p.y;
    }
}

TEST(BlitAdditive, AddsUpToTheCeilingAndSkipsEmptyBytes) {
    struct Case {
        uint8_t target, sprite;
        int ceiling;
        uint8_t expected;
        const char* why;
    };
    const Case cases[] = {
        {200, 1, 127, 127, "a target above the ceiling is lowered to it"},
        {200, 0, 127, 200, "an empty sprite byte leaves the target alone"},
        {200, 100, 255, 255, "the sum saturates at 255, never wraps"},
        {10, 20, 255, 30, "below the ceiling the bytes add"},
        {255, 255, 255, 255, "the largest sum still saturates"},
    };
    for (const Case& c : cases) {
        Frame f(frameBytes, c.target);
        const uint8_t one[1] = {c.sprite};
        blitAdditive(7, 9, 1, 1, one, f.data(), c.ceiling);
        EXPECT_EQ(f[9 * screenWidth + 7], c.expected) << c.why;
        EXPECT_EQ(f[9 * screenWidth + 8], c.target) << c.why;
    }
}

TEST(BlitAdditive, ClipsLikeTheTransparentBlit) {
    Frame f(frameBytes, 0);
    blitAdditive(-3, 198, 5, 3, sprite5x3, f.data(), 255);
    Frame expected(frameBytes, 0);
    expected[198 * screenWidth + 0] = 4;
    expected[198 * screenWidth + 1] = 5;
    expected[199 * screenWidth + 0] = 9;
    expected[199 * screenWidth + 1] = 10;
    EXPECT_EQ(f, expected);
}

// A sprite of width x 3 with holes blitted onto a noisy target at (300 - width / 2, 5), so
// that wide ones run off the right edge, and the target the byte-at-a-time definition
// gives: blend(sprite byte, target byte) wherever the sprite byte is not 0.
struct BlitTrial {
    Frame blitted, expected;
};

template <class Blit, class Blend>
BlitTrial blitTrial(int width, Blit blit, Blend blend) {
    const int height = 3, x = 300 - width / 2, y = 5;
    std::vector<uint8_t> sprite(size_t(width * height));
    for (uint8_t& b : sprite) b = std::rand() % 3 == 0 ? 0 : uint8_t(std::rand());
    BlitTrial t{Frame(frameBytes), Frame(frameBytes)};
    for (int i = 0; i < frameBytes; ++i) t.blitted[size_t(i)] = t.expected[size_t(i)] = uint8_t(std::rand());
    blit(x, y, width, height, sprite.data(), t.blitted.data());
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width && x + i < screenWidth; ++i) {
            const uint8_t sb = sprite[size_t(j * width + i)];
            uint8_t& target = t.expected[size_t((y + j) * screenWidth + x + i)];
            if (sb != 0) target = blend(sb, target);
        }
    return t;
}

// The blits go through the sprite rows in blocks of sixteen, eight or four bytes, a row
// that is no whole number of blocks ending in a block that overlaps the one before; every
// width from 1 to 40 against the byte-at-a-time definition.
TEST(BlitTransparent, AgreesWithTheDefinitionForEveryWidth) {
    std::srand(15);
    for (int width = 1; width <= 40; ++width) {
        const BlitTrial t = blitTrial(width, blitTransparent, [](uint8_t s, uint8_t) { return s; });
        ASSERT_EQ(t.blitted, t.expected) << "width " << width;
    }
}

// The same widths with every ceiling the show uses and a few it does not.
TEST(BlitAdditive, AgreesWithTheDefinitionForEveryWidthAndCeiling) {
    std::srand(14);
    for (int ceiling : {0, 1, 63, 127, 200, 255, 256, 300}) {
        for (int width = 1; width <= 40; ++width) {
            const BlitTrial t = blitTrial(
                width,
                [ceiling](int x, int y, int w, int h, const uint8_t* sprite, uint8_t* target) {
                    blitAdditive(x, y, w, h, sprite, target, ceiling);
                },
                [ceiling](uint8_t s, uint8_t t) { return uint8_t(std::min(unsigned(t) + s, unsigned(ceiling))); });
            ASSERT_EQ(t.blitted, t.expected) << "width " << width << ", ceiling " << ceiling;
        }
    }
}

TEST(BlitScaledAdditive, OneToOneIsCentredLeftOfAnEvenCentre) {
    const uint8_t sprite[4 * 3] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 70};
    Frame f(frameBytes, 0);
    blitScaledAdditive(10, 20, 4, 3, 4, 3, sprite, f.data());
    Frame expected(frameBytes, 0);
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 4; ++i) {
            // Two columns left of cx = 10, one right of it; one row above cy = 20.
            expected[(19 + j) * screenWidth + 8 + i] = std::min<uint8_t>(sprite[j * 4 + i], 63);
        }
    }
    EXPECT_EQ(f, expected) << "and the fixed ceiling of 63 holds";
}

TEST(BlitScaledAdditive, StretchesClipsAndAddsToSixtyThree) {
    const uint8_t sprite[2 * 2] = {1, 2, 0, 40};
    Frame f(frameBytes, 30);
    blitScaledAdditive(1, 1, 4, 4, 2, 2, sprite, f.data());   // left and top edge at -1
    const uint8_t expected[3][3] = {{31, 32, 32}, {30, 63, 63}, {30, 63, 63}};
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 3; ++x) {
            EXPECT_EQ(f[y * screenWidth + x], expected[y][x]) << x << "," << y;
        }
    }
    EXPECT_EQ(f[3 * screenWidth + 0], 30);
    EXPECT_EQ(f[0 * screenWidth + 3], 30);
}

// The stretched blit as written down: screen pixel (x0 + i, y0 + j) takes sprite column
// (i × stepU) >> 16 and row (j × stepV) >> 16, steps of 65536 × source / shown size
// truncated, and adds a byte that is not 0 up to 63.
Frame scaledLiterally(int cx, int cy, int width, int height, int srcWidth, int srcHeight,
                      const std::vector<uint8_t>& sprite, Frame f) {
    const int x0 = cx - (width >> 1), y0 = cy - (height >> 1);
    const uint32_t stepU = uint32_t(int32_t(65536.0 * srcWidth / width));
    const uint32_t stepV = uint32_t(int32_t(65536.0 * srcHeight / height));
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            const int x = x0 + i, y = y0 + j;
            const int32_t c = int32_t(uint32_t(i) * stepU) >> 16, r = int32_t(uint32_t(j) * stepV) >> 16;
            if (x < 0 || x >= screenWidth || y < 0 || y >= screenHeight || c < 0 || c >= srcWidth || r < 0 || r >= srcHeight)
                continue;
            const unsigned s = sprite[size_t(r * srcWidth + c)];
            uint8_t& t = f[size_t(y * screenWidth + x)];
            if (s != 0) t = uint8_t(std::min(t + s, 63u));
        }
    return f;
}

TEST(BlitScaledAdditive, AgreesWithTheDefinitionStretchedShrunkAndClipped) {
    struct Case { int cx, cy, width, height, srcWidth, srcHeight; };
    const Case cases[] = {
        {160, 100, 93, 39, 118, 21},   // a word squeezed across, stretched down
        {160, 100, 143, 3, 118, 21},   // stretched across, squeezed to three rows
        {10, 8, 60, 30, 62, 15},       // off the left and top edges
        {310, 195, 45, 20, 40, 26},    // off the right and bottom edges
        {100, 50, 3, 5, 62, 15},       // a row of three bytes
        {100, 50, 17, 2, 1, 1},        // one sprite byte spread over a block and one more
    };
    std::srand(16);
    for (const Case& c : cases) {
        std::vector<uint8_t> sprite(size_t(c.srcWidth * c.srcHeight));
        for (uint8_t& b : sprite) b = std::rand() % 3 == 0 ? 0 : uint8_t(std::rand() % 70);
        Frame f(frameBytes);
        for (uint8_t& b : f) b = uint8_t(std::rand() % 80);   // some already above 63
        const Frame expected = scaledLiterally(c.cx, c.cy, c.width, c.height, c.srcWidth, c.srcHeight, sprite, f);
        blitScaledAdditive(c.cx, c.cy, c.width, c.height, c.srcWidth, c.srcHeight, sprite.data(), f.data());
        EXPECT_EQ(f, expected) << c.width << "x" << c.height << " from " << c.srcWidth << "x" << c.srcHeight;
    }
}

TEST(Blits, NothingIsDrawnForEmptySizes) {
    const uint8_t sprite[16] = {9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9, 9};
    const int sizes[][2] = {{4, 0}, {0, 4}, {4, -3}, {-2, 4}};
    for (const auto& s : sizes) {
        Frame f = blankFrame();
        blitTransparent(10, 10, s[0], s[1], sprite, f.data());
        blitAdditive(10, 10, s[0], s[1], sprite, f.data(), 255);
        blitScaledAdditive(10, 10, s[0], s[1], 4, 4, sprite, f.data());
        EXPECT_EQ(f, blankFrame()) << s[0] << " x " << s[1];
    }
}

}  // namespace
