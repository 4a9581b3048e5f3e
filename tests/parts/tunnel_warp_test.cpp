// The tunnel warp, stepped: the fade cue it inherits, the wobble turning against the
// clock, and the grid's squeeze toward the centre and its parabolic rows.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/data.h"
#include "kernels/kernels.h"

namespace {

constexpr double texel = 65536.0;

// The set-up clears no flag: a fade cue raised after the sequence before it last looked
// fades this one out from its first tick, and stays raised.
TEST(TunnelWarp, AFadeCueLeftRaisedBeforeItStartsFadesItFromTheFirstTick) {
    SequenceSteps s = stepsFor(tunnelWarp, 40);
    raiseFlag(3);
    s.setUp();
    EXPECT_EQ(syncFlag3.load(), 1);
    s.update();
    EXPECT_EQ(syncFlag3.load(), 1);
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component) ASSERT_EQ(target(entry, component), 0);
}

TEST(TunnelWarp, FadesInWhileTheWobbleTurnsAgainstTheClock) {
    SequenceSteps s = stepsFor(tunnelWarp, 40);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank8 + 768)) << "the second palette of its bank";
    EXPECT_TRUE(fadedInBy(1));
    for (int tick = 0; tick < 62; ++tick) s.update();
    EXPECT_TRUE(shownEqualsTarget());
    EXPECT_EQ(s.value("ticks"), 62);
    EXPECT_EQ(s.value("twistMilli"), -1860);
}

TEST(TunnelWarp, SqueezesTheTextureIntoTheCentreAndLaysItsRowsOnParabolas) {
    SequenceSteps s = stepsFor(tunnelWarp, 40);
    s.setUp();
    s.render();
    // The grid column nearest the centre is 4 pixels off it: 1250 texels deep, less the
    // wobble, which points away there.
    EXPECT_NEAR(s.value("uNextToCentre") / texel, 1250.0 - 60.0, 1e-3);
    // r + y: straight above the centre it stays within a texel or two of 0, so the upper
    // middle repeats the same few rows; straight below it reaches twice the distance.
    EXPECT_LT(std::abs(s.value("vAboveCentre") / texel), 2.0);
    EXPECT_NEAR(s.value("vBelowCentre") / texel, 192.0, 1.5);
}

// The whole frame after 300 ticks: columns from the tunnel's depth with the wobble twisted
// by -0.03 a tick, rows r + y + cos r, both offsets the tick count, into map8.
TEST(TunnelWarp, TheFrameIsItsTextureThroughTheTunnelAndTheParabolas) {
    SequenceSteps s = stepsFor(tunnelWarp, 40);
    s.setUp();
    double twist = 0;
    for (int tick = 0; tick < 300; ++tick) {
        s.update();
        twist += -0.03;
    }
    s.render();
    WarpGrid u, v;
    fillWarpGrid(u, [&](const WarpPoint& p) { return 60.0 * std::cos(3.0 * p.angle + twist) + 5000.0 / p.distance; });
    fillWarpGrid(v, [](const WarpPoint& p) { return p.distance + p.y + std::cos(p.distance); });
    std::vector<uint8_t> want(frameBytes);
    drawWarpGrid(u, v, map8, want.data(), 300, 300);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), displayMemory));
}

}  // namespace
