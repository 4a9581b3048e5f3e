// The swirl warp, stepped: the fade in and out, the seam left of the centre, and a grid
// point that falls on the wandering centre.
#include "parts/sequence_fixture.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "data/data.h"
#include "kernels/kernels.h"

namespace {

constexpr double texel = 65536.0;

TEST(SwirlWarp, ClearsItsFadeCueAtTheStartAndFadesOutOnTheNext) {
    SequenceSteps s = stepsFor(swirlWarp, 60);
    raiseFlag(3);
    s.setUp();
    EXPECT_FALSE(anyFlagRaised());
    EXPECT_TRUE(targetIs(paletteBank7)) << "the first palette of its bank";
    EXPECT_TRUE(fadedInBy(1));
    for (int tick = 0; tick < 62; ++tick) s.update();
    EXPECT_TRUE(shownEqualsTarget());
    raiseFlag(3);
    for (int tick = 0; tick < 64; ++tick) s.update();   // the cue's own tick has faded first
    EXPECT_EQ(syncFlag3.load(), 1) << "left raised";
    for (int entry = 0; entry < 256; ++entry)
        for (int component = 0; component < 3; ++component) ASSERT_EQ(shown(entry, component), 0);
}

// Left of the centre the centre row has θ = π and the row above it nearly −π: the rows
// between them run through some 510 texture rows, a seam.
TEST(SwirlWarp, TheCentreRowLeftOfTheCentreMeetsTheRowAboveAcrossASeam) {
    SequenceSteps s = stepsFor(swirlWarp, 60);
    s.setUp();
    s.render();
    EXPECT_NEAR(s.value("vCentreRowLeft") / texel, 326.0, 1e-3);
    EXPECT_NEAR(s.value("vRowAboveLeft") / texel, -183.4, 0.1);
}

// After 26 and 27 ticks the wandering centre lies within a pixel of grid point (3, 6),
// so its offsets truncate to 0 and the distance is 0: one texel, from cos 0, and no
// division anywhere. A tick later it has moved on.
TEST(SwirlWarp, AGridPointOnTheWanderingCentreGetsOneTexel) {
    SequenceSteps s = stepsFor(swirlWarp, 60);
    s.setUp();
    for (int tick = 1; tick <= 28; ++tick) {
        s.update();
        s.render();
        if (tick >= 25) {
            EXPECT_EQ(s.value("uColumn3Row6") == 65536, tick == 26 || tick == 27) << tick;
        }
    }
}

// The whole frame after 300 ticks: columns 14 texels per 24 pixels of distance from a point
// that wanders (140 sin 2a, 80 cos a), a = 0.03 a tick, plus a ripple of cos d; rows the
// angle, a half turn 256 texels, with four lobes of 70; offsets the tick count's low byte.
// A frame rendered on every tick before it: the columns of distances met on earlier frames
// are looked up, not worked out again.
TEST(SwirlWarp, TheFrameIsItsTextureSwirledAboutTheWanderingPoint) {
    SequenceSteps s = stepsFor(swirlWarp, 60);
    s.setUp();
    double a = 0;
    for (int tick = 0; tick < 300; ++tick) {
        if (tick > 0) s.render();
        s.update();
        a += 0.03;
    }
    s.render();
    const double dx = 140.0 * std::sin(2.0 * a), dy = 80.0 * std::cos(a);
    WarpGrid u, v;
    fillWarpGrid(u, [&](const WarpPoint& p) {
        const double m = std::trunc(p.x + dx), q = std::trunc(p.y + dy);
        const double d = std::sqrt(m * m + q * q);
        return d * (1.0 / 24.0) * 14.0 + std::cos(d);
    });
    fillWarpGrid(v, [](const WarpPoint& p) {
        return 70.0 * std::cos(4.0 * p.angle) + p.angle * 256.0 * (1.0 / std::numbers::pi);
    });
    std::vector<uint8_t> want(frameBytes);
    drawWarpGrid(u, v, map12, want.data(), 300 & 255, 300 & 255);
    EXPECT_TRUE(std::equal(want.begin(), want.end(), displayMemory));
}

}  // namespace
