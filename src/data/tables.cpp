// The derived buffers and the precalculated tables, all in double precision.
#include <cmath>

#include "data/data.h"
#include "numbers/numbers.h"

namespace {

constexpr double stepAngle = 0.02454369260617026;   // the double nearest pi / 128
constexpr double inversePi = 0.3183098861837907;    // the double nearest 1 / pi
constexpr double waveAmplitude = 50.0;
constexpr double tunnelRadiusScale = 4500.0;
constexpr int tunnelCentreColumn = tunnelColumns / 2;
constexpr int tunnelCentreRow = tunnelRows / 2;
constexpr uint8_t glowFloor = 24;

// Going through uint32_t wraps a negative value modulo 2^32, so -5 becomes 251.
uint8_t lowByte(int32_t v) { return uint8_t(uint32_t(v) & 0xFFu); }

}  // namespace

void toSixBitLevels(const uint8_t* source, uint8_t* destination, int n) {
    for (int i = 0; i < n; ++i) destination[i] = uint8_t(source[i] >> 2);
}

// Works in place, so a second call would shift the levels again. A byte of 95 becomes 23 and is
// cleared; 96 becomes 24 and stays.
void reduceGlowLevels(uint8_t* map, int n) {
    for (int i = 0; i < n; ++i) map[i] = uint8_t(map[i] >> 2);
    for (int i = 0; i < n; ++i)
        if (map[i] < glowFloor) map[i] = 0;
}

void buildSinCosTables(int32_t* sines, int32_t* cosines) {
    for (int i = 0; i < sinTableEntries; ++i) {
        const double a = i * stepAngle;
        // The added amplitude lifts the wave to 0..100, so truncation rounds down; i = 64 gives
        // 100.
        sines[i] = int32_t(std::sin(a) * waveAmplitude + waveAmplitude);
        cosines[i] = int32_t(std::cos(a * 2.0) * waveAmplitude + waveAmplitude);
    }
}

void buildTunnelRow(int row, uint8_t* depthTable, uint8_t* angleTable) {
    const double y = row - tunnelCentreRow;
    uint8_t* depthRow = depthTable + row * tunnelColumns;
    uint8_t* angleRow = angleTable + row * tunnelColumns;
    for (int col = 0; col < tunnelColumns; ++col) {
        const double x = col - tunnelCentreColumn;
        const double r = std::sqrt(x * x + y * y);
        const double theta = std::atan2(y, x);
        // At row 200, column 420 gives 45 + 50 = 95 and column 220 gives 45 - 50 = -5, stored as
        // 251. At column 320 r is 0 and the quotient infinite.
        const double depth = tunnelRadiusScale / r + std::cos(theta * 3.0) * waveAmplitude;
        // Spans -256 to 256 around the circle, so the low byte runs through its range twice.
        const double angle = theta * 256.0 * inversePi;
        depthRow[col] = lowByte(truncToInt32(depth));
        angleRow[col] = lowByte(truncToInt32(angle));
    }
}
