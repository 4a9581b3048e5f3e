// The triple tunnel, stepped: one tunnel with tripled coordinates until position 58, the
// texture scrolling a texel per tick both ways; then the three windows creeping a unit
// per tick toward targets a third of a turn apart; and the fade out that keeps its flag.
#include "parts/sequence_fixture.h"

#include <cmath>
#include <cstdlib>
#include <string>

#include "data/data.h"

namespace {

// What one tunnel with tripled coordinates shows at (x, y) after `ticks` ticks: the
// window at (160, 100) puts the tables' centre in the middle of the screen.
uint8_t tripledTunnelAt(int x, int y, int ticks) {
    const int a = (y + 100) * 640 + x + 160;
    const int u = (3 * tunnelDepthTable[a] + ticks) & 255;
    const int v = (3 * tunnelAngleTable[a] + ticks) & 255;
    return texture6[v * 256 + u];
}

struct Origins {
    int64_t x[3], y[3];
};

// What the three windows at origins show together at (x, y) after `ticks` ticks.
uint8_t threeTunnelsAt(int x, int y, const Origins& o, int ticks) {
    int u = ticks, v = ticks;
    for (int k = 0; k < 3; ++k) {
        const int64_t a = (y + o.y[k]) * 640 + x + o.x[k];
        u += tunnelDepthTable[a];
        v += tunnelAngleTable[a];
    }
    return texture6[(v & 255) * 256 + (u & 255)];
}

Origins originsOf(const SequenceSteps& s) {
    return {{s.value("origin1X"), s.value("origin2X"), s.value("origin3X")},
            {s.value("origin1Y"), s.value("origin2Y"), s.value("origin3Y")}};
}

TEST(TripleTunnel, OneTunnelWithTripledCoordinatesScrollingATexelPerTick) {
    SequenceSteps s = stepsFor(tripleTunnel, 57);
    s.setUp();
    EXPECT_TRUE(targetIs(paletteBank5)) << "its own palette";
    EXPECT_TRUE(fadedInBy(1));
    const int points[][2] = {{0, 0}, {160, 100}, {319, 199}, {17, 150}, {300, 3}};
    for (int ticks : {1, 2, 40}) {
        while (s.value("ticks") < ticks) s.update();
        s.render();
        for (const auto& p : points)
            ASSERT_EQ(displayMemory[p[1] * 320 + p[0]], tripledTunnelAt(p[0], p[1], ticks))
                << "(" << p[0] << ", " << p[1] << ") after " << ticks << " ticks";
    }
    const Origins o = originsOf(s);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(o.x[k], 160);
        EXPECT_EQ(o.y[k], 100);
    }
}

TEST(TripleTunnel, FromFiftyEightEachWindowCreepsTowardItsOwnTarget) {
    SequenceSteps s = stepsFor(tripleTunnel, 58);
    s.setUp();
    s.update();
    const Origins start = originsOf(s);
    for (int k = 0; k < 3; ++k)
        EXPECT_TRUE(start.x[k] == 160 && start.y[k] == 100) << "no target before the first render";
    s.render();
    // t = 0.02: the targets a third of a turn apart on the ellipse, rounded up.
    EXPECT_EQ(s.value("target1X"), 163);
    EXPECT_EQ(s.value("target1Y"), 180);
    EXPECT_EQ(s.value("target2X"), 263);
    EXPECT_EQ(s.value("target2Y"), 59);
    EXPECT_EQ(s.value("target3X"), 55);
    EXPECT_EQ(s.value("target3Y"), 62);
    s.update();
    const Origins first = originsOf(s);
    const int64_t wantX[] = {161, 161, 159}, wantY[] = {101, 99, 99};
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(first.x[k], wantX[k]) << "window " << k + 1;
        EXPECT_EQ(first.y[k], wantY[k]) << "window " << k + 1;
    }
    // Three turns of the targets, a render a tick: never more than a unit a tick on an
    // axis, never outside the targets' range (so never outside the tables).
    Origins last = first;
    for (int tick = 0; tick < 1000; ++tick) {
        s.render();
        s.update();
        const Origins now = originsOf(s);
        for (int k = 0; k < 3; ++k) {
            ASSERT_LE(std::abs(now.x[k] - last.x[k]), 1);
            ASSERT_LE(std::abs(now.y[k] - last.y[k]), 1);
            ASSERT_TRUE(now.x[k] >= 40 && now.x[k] <= 280 && now.y[k] >= 20 && now.y[k] <= 180)
                << "window " << k + 1 << " at (" << now.x[k] << ", " << now.y[k] << ")";
        }
        last = now;
    }
    // The three vanishing points have drifted well apart.
    for (int k = 0; k < 3; ++k) {
        const int next = (k + 1) % 3;
        EXPECT_GT(std::hypot(double(last.x[k] - last.x[next]), double(last.y[k] - last.y[next])), 60.0);
    }
    // Apart, each pixel adds what the three windows see there.
    s.render();
    const int ticks = int(s.value("ticks"));
    for (int y = 0; y < 200; y += 7)
        for (int x = 0; x < 320; ++x)
            ASSERT_EQ(displayMemory[y * 320 + x], threeTunnelsAt(x, y, last, ticks)) << "(" << x << ", " << y << ")";
}

// The targets circle the ellipse 120 x 80 about (160, 100) at 0.02 radians a tick (a float
// phase), a third of a turn apart, whether or not the windows move yet.
TEST(TripleTunnel, TheTargetsCircleAnEllipseAtPointZeroTwoRadiansATick) {
    SequenceSteps s = stepsFor(tripleTunnel, 57);
    s.setUp();
    const double offsets[] = {0.0, 2.0943951024, 4.1887902048};
    float phase = 0.0f;
    for (int ticks : {1, 79, 157, 300}) {
        while (s.value("ticks") < ticks) {
            s.update();
            phase = float(phase + 0.02);
        }
        s.render();
        for (int k = 0; k < 3; ++k) {
            const std::string n = std::to_string(k + 1);
            EXPECT_EQ(s.value("target" + n + "X"), int64_t(std::ceil(120.0 * std::sin(phase + offsets[k]) + 160.0)))
                << "target " << n << " after " << ticks << " ticks";
            EXPECT_EQ(s.value("target" + n + "Y"), int64_t(std::ceil(80.0 * std::cos(phase + offsets[k]) + 100.0)))
                << "target " << n << " after " << ticks << " ticks";
        }
    }
}

TEST(TripleTunnel, FlagThreeStaysUpAndFadesToBlackForGood) {
    SequenceSteps s = stepsFor(tripleTunnel, 59);
    s.setUp();
    for (int tick = 0; tick < 63; ++tick) s.update();
    ASSERT_TRUE(shownEqualsTarget());
    EXPECT_TRUE(fadesOutForGoodOnFlagThree(s, paletteBank5));
}

}  // namespace
