// Per-frame cost of the effect kernels, the feedback filters, the blits and the point
// pipeline on a 320x200 frame, beside the memory floor of one frame copy.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "toolkit/toolkit.h"

namespace {

using Bytes = std::vector<uint8_t>;

// The same seed gives the same bytes in every run. The cast keeps the low eight bits of each
// 32-bit draw.
Bytes noise(size_t size, uint32_t seed) {
    std::mt19937 random(seed);
    Bytes b(size);
    for (uint8_t& v : b) {
        v = static_cast<uint8_t>(random());
    }
    return b;
}

Bytes reliefMap() {
    Bytes h(65536);
    for (int r = 0; r < 256; ++r) {
        for (int c = 0; c < 256; ++c) {
            // The waves sum to at most 1.5 either way, so heights stay within 128 - 126 = 2 and
            // 128 + 126 = 254.
            const double s = std::sin(r * 0.049) * std::cos(c * 0.073) + 0.5 * std::sin((r + 2 * c) * 0.11);
            // The clamp comes before the cast because converting a double outside the byte's range
            // is undefined. With the present factors it changes nothing, but a larger amplitude
            // would need it.
            h[r * 256 + c] = static_cast<uint8_t>(std::fmin(std::fmax(128.0 + 84.0 * s, 0.0), 255.0));
        }
    }
    return h;
}

void BM_FrameCopy(benchmark::State& state) {
    const Bytes from = noise(frameBytes, 1);
    Bytes to(frameBytes);
    for (auto _ : state) {
        std::memcpy(to.data(), from.data(), frameBytes);
        benchmark::DoNotOptimize(to.data());
        // Makes the compiler treat the copied bytes as read, so it can't drop the copy or move it
        // out of the loop.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy);

void BM_VoxelLandscape(benchmark::State& state) {
    const Bytes heights = reliefMap(), colours = noise(65536, 2);
    Bytes frame(frameBytes);
    int32_t row = 0;
    for (auto _ : state) {
        // The start moves down one map row per pass in column 128: 128, 384, up to 65408, then
        // back to 128. The mask keeps it inside the 65,536 entries, and the moving start spreads
        // the time over different ground.
        drawVoxelLandscape(frame.data(), heights.data(), colours.data(), (row++ & 255) * 256 + 128);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_VoxelLandscape);

void BM_RayGridCylinder(benchmark::State& state) {
    const Bytes shades = noise(65536, 3), texture = noise(65536, 4);
    Bytes frame(frameBytes);
    float z = 0;
    for (auto _ : state) {
        for (int j = 0; j < rayGridRows; ++j) {
            for (int i = 0; i < rayGridColumns; ++i) {
                // The rays go through every eighth pixel, measured from the frame's centre (160,
                // 100) and divided by 120. Column 0 gives -160 / 120 = -1.33 and column 20 gives
                // 0. The tracer is handed no buffer: its result goes to the shared grid that
                // drawRayGrid reads, so the whole grid must be traced before the drawing.
                traceCylinderPoint(8 * i, 8 * j, Vec3{10, -20, z}, Vec3{(8 * i - 160) / 120.0f, (8 * j - 100) / 120.0f, 1});
            }
        }
        drawRayGrid(shades.data(), texture.data(), frame.data());
        benchmark::DoNotOptimize(frame.data());
        // Moving the origin gives each pass a new view to trace.
        z += 3;
    }
}
BENCHMARK(BM_RayGridCylinder);

// Fills and draws the same shared grid as BM_RayGridCylinder with the same ray directions, but
// with the other tracer and another origin.
void BM_RayGridPlanes(benchmark::State& state) {
    const Bytes shades = noise(65536, 5), texture = noise(65536, 6);
    Bytes frame(frameBytes);
    float z = 0;
    for (auto _ : state) {
        for (int j = 0; j < rayGridRows; ++j) {
            for (int i = 0; i < rayGridColumns; ++i) {
                tracePlanesPoint(8 * i, 8 * j, Vec3{30, 10, z}, Vec3{(8 * i - 160) / 120.0f, (8 * j - 100) / 120.0f, 1});
            }
        }
        drawRayGrid(shades.data(), texture.data(), frame.data());
        benchmark::DoNotOptimize(frame.data());
        z += 3;
    }
}
BENCHMARK(BM_RayGridPlanes);

void BM_WarpGrid(benchmark::State& state) {
    auto u = std::make_unique<WarpGrid>(), v = std::make_unique<WarpGrid>();
    for (int j = 0; j < warpGridRows; ++j) {
        for (int i = 0; i < warpGridColumns; ++i) {
            // Texture coordinates carry 16 fraction bits. Grid points lie eight texels apart with
            // a wave of up to 20 texels on top: i = 2, j = 0 gives 16 * 65536 = 1048576. The wave
            // can push entries at the edge below 0.
            u->entry[j][i] = static_cast<int32_t>((i * 8 + 20 * std::sin(j * 0.3)) * 65536);
            v->entry[j][i] = static_cast<int32_t>((j * 8 + 20 * std::cos(i * 0.2)) * 65536);
        }
    }
    const Bytes texture = noise(65536, 7);
    Bytes frame(frameBytes);
    int n = 0;
    for (auto _ : state) {
        // The two offsets grow with n, so successive passes read the texture from different
        // places.
        drawWarpGrid(*u, *v, texture.data(), frame.data(), n, n);
        benchmark::DoNotOptimize(frame.data());
        ++n;
    }
}
BENCHMARK(BM_WarpGrid);

void BM_ZoomFeedback(benchmark::State& state) {
    const Bytes source = noise(frameBytes, 8);
    Bytes destination(frameBytes);
    for (auto _ : state) {
        zoomFeedback(0.92f, 0.0f, source.data(), destination.data(), -1);
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_ZoomFeedback);

// The source and zoom match BM_ZoomFeedback and only the second argument differs, so the gap
// between the two rows is the cost of the turn.
void BM_ZoomFeedbackTurned(benchmark::State& state) {
    const Bytes source = noise(frameBytes, 8);
    Bytes destination(frameBytes);
    for (auto _ : state) {
        zoomFeedback(0.92f, 0.05f, source.data(), destination.data(), -1);
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_ZoomFeedbackTurned);

void BM_BlurDecay(benchmark::State& state) {
    // The blur works in place, so each pass takes the previous pass's output as its input and this
    // noise is seen only once per call.
    Bytes image = noise(frameBytes, 9);
    for (auto _ : state) {
        blurDecay(image.data());
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_BlurDecay);

void BM_RemapThroughTable(benchmark::State& state) {
    // The table has an entry for each pair of bytes, one from either image: 256 x 256 = 65,536.
    const Bytes low = noise(frameBytes, 10), high = noise(frameBytes, 11), table = noise(65536, 12);
    Bytes destination(frameBytes);
    for (auto _ : state) {
        remapThroughTable(low.data(), high.data(), destination.data(), table.data());
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_RemapThroughTable);

// Noise with bands of 25 rows set to 0: half of a frame selected, half not.
Bytes halfBanded(uint32_t seed) {
    Bytes bytes = noise(frameBytes, seed);
    // Rows 0 to 24 of every 50 keep their noise and rows 25 to 49 become 0, so 100 of the 200 rows
    // are kept. Kept rows can still hold a stray 0, since the noise includes that value.
    for (int p = 0; p < frameBytes; ++p) bytes[p] = (p / screenWidth) % 50 < 25 ? bytes[p] : 0;
    return bytes;
}

void BM_RemapMasked(benchmark::State& state) {
    const Bytes source = noise(frameBytes, 13), table = noise(65536, 14);
    // Here the bands are in the mask and the source is noise throughout. BM_RemapWhereSource has
    // it the other way round.
    const Bytes mask = halfBanded(15);
    Bytes destination(frameBytes);
    for (auto _ : state) {
        remapMasked(source.data(), mask.data(), destination.data(), table.data());
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_RemapMasked);

void BM_RotatedTexture(benchmark::State& state) {
    const Bytes texture = noise(65536, 16);
    Bytes destination(frameBytes);
    for (auto _ : state) {
        // The angle is a quarter of pi, 45 degrees, where a step along a screen row moves equally
        // far across texture rows and columns. Reads therefore jump between rows instead of
        // running along one.
        drawRotatedTexture(1.3f, 0.785398163f, destination.data(), texture.data(), 3, 200, 96, 263);
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_RotatedTexture);

// Shared by the sprite blits and the point pipeline, so the two rows handle equally many points.
constexpr int cloudPoints = 2346;

void BM_AdditiveBlits5x5(benchmark::State& state) {
    const Bytes sprite = noise(25, 17);
    std::mt19937 random(18);
    std::vector<int> xs(cloudPoints), ys(cloudPoints);
    for (int i = 0; i < cloudPoints; ++i) {
        // Positions run from -5 to 324 across and -5 to 204 down, so some 5x5 sprites are cut by
        // an edge and some miss the frame entirely. The cast comes before the subtraction because
        // the draw is unsigned and would wrap below 0.
        xs[i] = static_cast<int>(random() % 330) - 5;
        ys[i] = static_cast<int>(random() % 210) - 5;
    }
    // Cleared once per call and not between passes, so later passes add onto a frame that is
    // already lit.
    Bytes frame(frameBytes, 0);
    for (auto _ : state) {
        for (int i = 0; i < cloudPoints; ++i) {
            blitAdditive(xs[i], ys[i], 5, 5, sprite.data(), frame.data(), 255);
        }
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_AdditiveBlits5x5);

void BM_RotateAndProject(benchmark::State& state) {
    // Done ahead of the loop, so the building of the tables stays out of the timing.
    buildRotationTables();
    std::mt19937 random(19);
    std::vector<PointRecord> model(cloudPoints), moved(cloudPoints);
    for (PointRecord& p : model) {
        p.x = static_cast<int32_t>(random() % 300) - 150;
        p.y = static_cast<int32_t>(random() % 300) - 150;
        p.z = static_cast<int32_t>(random() % 300) - 150;
    }
    int angle = 0;
    for (auto _ : state) {
        // Every pass rotates the untouched model into moved, and projectPoints then works on moved
        // in place. Rotating moved itself would feed projected coordinates and rounding back into
        // the next pass.
        rotatePoints(model.data(), moved.data(), 0, cloudPoints, angle, angle * 3, angle * 7);
        projectPoints(moved.data(), cloudPoints, 300);
        benchmark::DoNotOptimize(moved.data());
        ++angle;
    }
}
BENCHMARK(BM_RotateAndProject);

// The ray grid's two halves on their own, on the tunnel flight's view: the tracing of
// every grid point (with the turn of the view), and the block filler over a traced grid.
void BM_RayGridTunnelTrace(benchmark::State& state) {
    TunnelView view;
    startTunnelView(view, RotationAngles{-0.05, 0.01, 0.0});
    for (auto _ : state) {
        traceTunnelAndTurn(view);
        // Moves the origin forward, so each pass traces a new stretch instead of the same points.
        view.origin.z += 4;
        benchmark::DoNotOptimize(rayGrid.gridU);
    }
}
BENCHMARK(BM_RayGridTunnelTrace);

void BM_RayGridFill(benchmark::State& state) {
    const Bytes shades = noise(65536, 7), texture = noise(65536, 8);
    Bytes frame(frameBytes);
    TunnelView view;
    startTunnelView(view, RotationAngles{-0.05, 0.01, 0.0});
    // Traced once, before the timed loop, because drawRayGrid reads the shared grid this fills.
    // The loop then measures the filler alone, on the starting view of BM_RayGridTunnelTrace.
    traceTunnelAndTurn(view);
    for (auto _ : state) {
        drawRayGrid(shades.data(), texture.data(), frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_RayGridFill);

// ---------------------------------------------------------------------------------------
// Feedback chain and blends, on frames like the show's: the blur of a glowing image (not
// of noise, which the first passes darken to black), the large additive blobs of the blob
// loop, the layer merge and the stretched additive word.

Bytes glowImage() {
    Bytes image(frameBytes, 0);
    for (int y = 0; y < screenHeight; ++y)
        for (int x = 0; x < screenWidth; ++x) {
            // Brightness falls from 250 at the centre by 1.7 per unit of distance and reaches 0 at
            // about 147. Vertical distance counts 1.6 times, so the glow reaches some 147 pixels
            // sideways but only 91 rows up or down, leaving the border black.
            const double d = std::hypot(x - 160.0, (y - 100.0) * 1.6);
            image[size_t(y * screenWidth + x)] = static_cast<uint8_t>(std::fmax(0.0, 250.0 - 1.7 * d));
        }
    return image;
}

void BM_BlurDecayGlow(benchmark::State& state) {
    const Bytes glow = glowImage();
    Bytes image(frameBytes);
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the glow before every blur, with the clock stopped so that the copy isn't
        // counted. The sizes match, so the assignment reuses the buffer.
        image = glow;
        state.ResumeTiming();
        blurDecay(image.data());
        benchmark::DoNotOptimize(image.data());
    }
}
BENCHMARK(BM_BlurDecayGlow);

void BM_AdditiveBlobs62x62(benchmark::State& state) {
    const Bytes sprite = glowImage();   // a 62x62 corner of it: soft, zero at the edge
    Bytes blob(62 * 62);
    for (int j = 0; j < 62; ++j)
        for (int i = 0; i < 62; ++i) blob[size_t(j * 62 + i)] = sprite[size_t((69 + j) * screenWidth + 129 + i)] / 4;
    std::mt19937 random(20);
    std::vector<int> xs(256), ys(256);
    for (int i = 0; i < 256; ++i) {
        // Corners run from -60 to 319 across and -60 to 199 down. Every 62x62 blob thus keeps at
        // least one column and one row on the frame, and many are clipped.
        xs[i] = static_cast<int>(random() % 380) - 60;
        ys[i] = static_cast<int>(random() % 260) - 60;
    }
    Bytes frame(frameBytes, 0);
    for (auto _ : state) {
        // 256 blobs of 3,844 bytes are about 984,000 bytes before clipping, some 15 frames' worth.
        for (int i = 0; i < 256; ++i) blitAdditive(xs[i], ys[i], 62, 62, blob.data(), frame.data(), 255);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_AdditiveBlobs62x62);

void BM_MergeLayer(benchmark::State& state) {
    Bytes layer = noise(frameBytes, 21);
    // Runs of seven zeros alternate with seven bytes of noise: bytes 0 to 6 are cleared, 7 to 13
    // kept. Runs of seven don't line up with groups of 8 or 16 bytes, so such groups hold a
    // mixture of both.
    for (size_t i = 0; i < layer.size(); ++i) layer[i] = (i / 7) % 2 ? layer[i] : 0;
    Bytes frame = noise(frameBytes, 22);
    for (auto _ : state) {
        mergeLayer(layer.data(), frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_MergeLayer);

void BM_ScaledAdditiveWord(benchmark::State& state) {
    const Bytes word = noise(118 * 21, 23);
    Bytes frame(frameBytes, 0);
    int n = 0;
    for (auto _ : state) {
        // The width runs from 102 to 133 and the height from 21 to 36, repeating every 32 passes.
        // The times therefore cover shrinking and stretching of the 118x21 word.
        blitScaledAdditive(160, 100, 118 + (n & 31) - 16, 21 + (n & 15), 118, 21, word.data(), frame.data());
        benchmark::DoNotOptimize(frame.data());
        ++n;
    }
}
BENCHMARK(BM_ScaledAdditiveWord);

}  // namespace

// ---------------------------------------------------------------------------------------
// The scene rasteriser: a frame of small textured triangles, as the distant city gives
// them (spans of a few pixels, where each row's set-up costs as much as its texels),
// over a 256 x 256 texture.

#include "engine/engine.h"

namespace {

void BM_SmallTexturedTriangles(benchmark::State& state) {
    constexpr int triangles = 600;
    const Bytes texels = noise(256 * 256, 23);
    std::mt19937 random(29);
    struct Corners {
        // Three corners of x, y, u, v each, in the order fillTexturedTriangle takes them.
        int32_t c[12];
    };
    std::vector<Corners> corners(triangles);
    for (auto& [c] : corners) {
        // The base point can lie up to five pixels outside the frame, and the corners move up to
        // 12 more from it, so some triangles need clipping.
        const int32_t x = int32_t(random() % 330) - 5, y = int32_t(random() % 210) - 5;
        const int32_t u = int32_t(random() % 200), v = int32_t(random() % 200);
        for (int k = 0; k < 3; ++k) {
            // Corners spread over at most 23 pixels each way. They are independent draws, so
            // either winding occurs and a triangle can shrink to a line or a point.
            c[4 * k] = x + int32_t(random() % 24) - 12;
            c[4 * k + 1] = y + int32_t(random() % 24) - 12;
            // u and v reach at most 199 + 49 = 248, inside the 256-texel texture.
            c[4 * k + 2] = u + int32_t(random() % 50);
            c[4 * k + 3] = v + int32_t(random() % 50);
        }
    }
    Bytes frame(frameBytes, 0);
    for (auto _ : state) {
        for (const auto& [c] : corners)
            fillTexturedTriangle(c[0], c[1], c[2], c[3], c[4], c[5], c[6], c[7], c[8], c[9], c[10], c[11],
                                 texels.data(), frame.data(), 256, 256);
        benchmark::DoNotOptimize(frame.data());
    }
}
BENCHMARK(BM_SmallTexturedTriangles)->Unit(benchmark::kMicrosecond);

}  // namespace

// ---------------------------------------------------------------------------------------
// The masked remap by its source, and the plasma of light

void BM_RemapWhereSource(benchmark::State& state) {
    const Bytes mask = noise(frameBytes, 17), table = noise(65536, 18);
    // The bands are in the source this time, as the source decides which pixels are remapped.
    const Bytes source = halfBanded(19);
    Bytes destination(frameBytes);
    for (auto _ : state) {
        remapWhereSource(source.data(), mask.data(), destination.data(), table.data());
        benchmark::DoNotOptimize(destination.data());
    }
}
BENCHMARK(BM_RemapWhereSource);

void BM_AddPlasma(benchmark::State& state) {
    Bytes frame = noise(frameBytes, 20);
    int n = 0;
    for (auto _ : state) {
        // The four arguments change at different rates, the last one backwards, so the pattern
        // moves between passes. The frame isn't reset, so each plasma goes on top of the ones
        // before.
        addPlasma(frame.data(), n * 7, n * 3, n, -n);
        benchmark::DoNotOptimize(frame.data());
        ++n;
    }
}
BENCHMARK(BM_AddPlasma);

// The voxel landscape's two walks side by side, on BM_VoxelLandscape's ground: the plain
// one, point by point, and the grouped one, sixteen columns at a time (which
// drawVoxelLandscape takes where the processor has a byte shuffle).
void voxelWalk(benchmark::State& state, VoxelWalk walk) {
    // Without the byte shuffle the row is reported as skipped, with this message, and the other
    // benchmarks still run. The return must come before the timed loop, so the grouped walk is
    // never called on such a machine.
    if (walk == VoxelWalk::grouped && !hasGroupedVoxelWalk()) {
        state.SkipWithError("no byte shuffle on this machine");
        return;
    }
    const Bytes heights = reliefMap(), colours = noise(65536, 2);
    Bytes frame(frameBytes);
    int32_t row = 0;
    for (auto _ : state) {
        // Uses the same map, colours and sequence of starts as BM_VoxelLandscape, so the rows can
        // be compared directly.
        drawVoxelLandscapeBy(walk, frame.data(), heights.data(), colours.data(), (row++ & 255) * 256 + 128);
        benchmark::DoNotOptimize(frame.data());
    }
}
void BM_VoxelWalkPointByPoint(benchmark::State& state) { voxelWalk(state, VoxelWalk::pointByPoint); }
BENCHMARK(BM_VoxelWalkPointByPoint);
void BM_VoxelWalkGrouped(benchmark::State& state) { voxelWalk(state, VoxelWalk::grouped); }
BENCHMARK(BM_VoxelWalkGrouped);
