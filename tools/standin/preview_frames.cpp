// Frames composed from the set with the show's own kernels, scenes and blits, the way
// each sequence composes them, so that a look at the preview is a look at the show.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "data/data.h"
#include "engine/engine.h"
#include "gfx/gfx.h"
#include "kernels/kernels.h"
#include "standin/standin_parts.h"
#include "toolkit/toolkit.h"

namespace standin {
namespace {

// Composes sample screens of the sequences from the set's blocks and hands each, with a name and a
// palette, to a callback. composeSequenceFrames goes through the sequences in turn, reusing two
// screen buffers, while helpers fill them with a tunnel, a warp or a plasma built up over many
// frames. Some kernels keep state between calls: ray points are traced before the grid is drawn,
// rotation tables are built before points are turned, and scenes are built before their objects
// are transformed. Block sizes and offsets are written out as numbers, so they must follow the
// layout of the packed blocks.
Bytes paletteHalf(const Bytes& bank, bool second) {
    return Bytes(bank.begin() + (second ? paletteBytes : 0), bank.begin() + (second ? 2 * paletteBytes : paletteBytes));
}

// A missing name falls back to the first picture instead of failing, so the set must hold at least
// one. The reference is into the set.
const Bytes& pictureOf(const StandInSet& set, const std::string& name) {
    for (const PcxFile& p : set.pictures)
        if (p.name == name) return p.pixels;
    return set.pictures.front().pixels;
}
const Bytes& paletteOf(const StandInSet& set, const std::string& name) {
    for (const PcxFile& p : set.pictures)
        if (p.name == name) return p.palette;
    return set.pictures.front().palette;
}

// Traces one ray for every eighth pixel, 41 by 26 points, so that the last column and row land on
// 320 and 200 and close the outermost cells. drawRayGrid is not handed the points, so all of them
// must be traced before it is called.
void tunnelFrame(Bytes& frame, const Bytes& texture, const Bytes& shades, float z, float roll) {
    for (int j = 0; j < 26; ++j)
        for (int i = 0; i < 41; ++i) {
            Vec3 d;
            const float x = float(-160 + 8 * i), y = float(-100 + 8 * j);
            // Turning the screen position about the viewing axis rolls the picture; the fixed
            // depth of 256 against a half width of 160 gives about 32 degrees to each side.
            d.x = x * std::cos(roll) - y * std::sin(roll);
            d.y = x * std::sin(roll) + y * std::cos(roll);
            d.z = 256;
            Vec3 o;
            o.z = z;
            traceCylinderPoint(8 * i, 8 * j, o, d);
        }
    drawRayGrid(shades.data(), texture.data(), frame.data());
}

void warpFrame(Bytes& frame, const Bytes& map, int which, double t) {
    // Kept between calls but refilled at all 41 by 26 points each time, so one warp leaves nothing
    // behind in them for the next. Calls must not overlap.
    static WarpGrid u, v;
    for (int j = 0; j < 26; ++j)
        for (int i = 0; i < 41; ++i) {
            // The columns step from -4 to 4 and never touch 0, so r is at least 4 and 5000 / r at
            // most 1250. Row 13 does have y = 0, so a grid with x = 0 would divide by zero.
            const double x = -164 + 8 * i, y = -104 + 8 * j;
            const double th = std::atan2(y, x), r = std::sqrt(x * x + y * y);
            double uu = 0, vv = 0;
            if (which == 5) {
                // The second centre moves in whole units: at t = 1 the shifts are 91 across and 44
                // down.
                const double m = x + std::ceil(100 * std::sin(2 * t)), q = y + std::ceil(80 * std::cos(t));
                const double s = std::sqrt(m * m + q * q);
                uu = 60 * std::cos(3 * th + t * 5) + 5000 / r;
                vv = (y + 10 * std::cos(r / 15) * 10 * std::sin(s / 15)) * 1.0;
            } else if (which == 8) {
                uu = 60 * std::cos(3 * th - t) + 5000 / r;
                vv = r + y + std::cos(r);
            } else {
                const double m = std::trunc(x + 140 * std::sin(2 * t)), q = std::trunc(y + 80 * std::cos(t));
                const double s = std::sqrt(m * m + q * q);
                uu = s / 24 * 14 + std::cos(s);
                // A full turn of th spans 512, two whole lengths of a 256-texel map.
                vv = 70 * std::cos(4 * th) + th * 256 / 3.14159265358979;
            }
            // Grid entries are 16.16 fixed point, so 1.5 texels is stored as 98304.
            u.entry[j][i] = int32_t(uu * 65536);
            v.entry[j][i] = int32_t(vv * 65536);
        }
    drawWarpGrid(u, v, map.data(), frame.data(), int(t * 30), int(t * 30));
}

// The plasma of the glowing sequences run for a number of frames through the feedback
// chain, then coloured against its picture.
Bytes plasmaFrame(const StandInSet& set, int picture, int table, int frames, int phaseStep) {
    // Each round adds a layer of plasma to what is left of the earlier ones, then zooms and blurs
    // the sum. The result is a glow image, which is finally looked up against the picture.
    // phaseStep is 16.16 fixed point per frame: 0x8000 moves the pattern half a step.
    const auto& b = set.blocks;
    std::vector<int32_t> sines(sinTableEntries), cosines(sinTableEntries);
    buildSinCosTables(sines.data(), cosines.data());
    // A copy, because the levels are reduced in place and the set must stay as it was built.
    Bytes glow = b[bGlowMap];
    reduceGlowLevels(glow.data(), int(glow.size()));
    Bytes back(screenPixels, 0), second(screenPixels, 0);
    int32_t wobble = 0, phase = 0, pu = 0, pv = 0;
    for (int f = 0; f < frames; ++f) {
        wobble += 0x8000;
        phase += phaseStep;
        pu += 1;
        pv -= 1;
        const int p = phase >> 16, w = wobble >> 16;
        for (int y = 0; y < screenH; ++y)
            for (int x = 0; x < screenW; ++x) {
                // The masks keep each index within 0..4095, also when a sum is negative, so the
                // tables need at least 4096 entries.
                const int u = pu + x + cosines[size_t((sines[size_t((p + y) & 4095)] + w) & 4095)];
                const int v = pv + y + sines[size_t((p + x) & 4095)];
                uint8_t& px = back[size_t(y) * screenW + size_t(x)];
                // The sum stops at 255; without the limit 200 + 100 would wrap to 44 and leave
                // dark holes in the brightest parts. The map coordinates do wrap, so -1 reads
                // texel 255.
                px = uint8_t(std::min(255, px + glow[size_t((v & 255) * 256 + (u & 255))]));
            }
        zoomFeedback(0.92f, 0, back.data(), second.data(), -1);
        blurDecay(second.data());
        // The zoomed and blurred image becomes the ground for the next round; this is what makes
        // the trails build up.
        back = second;
    }
    remapThroughTable(back.data(), b[size_t(picture)].data(), second.data(), b[size_t(table)].data());
    return second;
}

}  // namespace

// The callback gets a reference to a buffer that is soon overwritten, so it must save or copy the
// image before it returns.
void composeSequenceFrames(const StandInSet& set, const std::string& dataFolder,
                           const std::function<void(const std::string&, const Bytes&, const Bytes&)>& out) {
    const auto& b = set.blocks;
    Bytes frame(screenPixels, 0), second(screenPixels, 0);

    // Opening: landscape, the sunset merged over it, and a stack of title lines.
    for (int k = 0; k < 2; ++k) {
        std::fill(frame.begin(), frame.end(), 0);
        std::fill(second.begin(), second.end(), 0);
        drawVoxelLandscape(frame.data(), b[bLandHeightMap].data(), b[bLandColourMap].data(), (-40 * k) * 256 + 128);
        const Bytes& layer = k == 0 ? b[bIntroBackdrop] : pictureOf(set, "retro1.pcx");
        // Colour 0 lets the landscape show through; all other values replace it.
        for (int i = 0; i < screenPixels; ++i)
            if (layer[size_t(i)]) frame[size_t(i)] = layer[size_t(i)];
        out(k == 0 ? "seq01_backdrop" : "seq01_retro", frame, paletteHalf(b[1], false));
    }
    std::fill(frame.begin(), frame.end(), 0);
    drawVoxelLandscape(frame.data(), b[bLandHeightMap].data(), b[bLandColourMap].data(), -90 * 256 + 128);
    // Block, width, height, then left and top. The sizes repeat those in writePreview, and x puts
    // each line within a pixel or so of the middle: (320 - 101) / 2 gives 109.
    const struct { int block, w, h, x, y; } lines[] = {{bTitleLine1, 101, 25, 109, 0}, {bTitleLine2, 111, 21, 104, 27},
        {bTitleLine3, 69, 25, 125, 51}, {bTitleLine4, 74, 21, 122, 79}, {bTitleLine5, 115, 25, 102, 103},
        {bTitleLine6, 103, 24, 108, 130}, {bTitleLine7, 81, 21, 119, 156}, {bTitleLine8, 91, 20, 114, 179}};
    for (const auto& l : lines) blitTransparent(l.x, l.y, l.w, l.h, b[size_t(l.block)].data(), frame.data());
    Bytes ghost(b[bTitleLine5].size());
    toSixBitLevels(b[bTitleLine5].data(), ghost.data(), int(ghost.size()));
    std::fill(second.begin(), second.end(), 0);
    // Four sizes of the fifth line share the centre 159, 115, the middle of that line where it was
    // drawn at 102, 103. They add up in `second`, which starts empty, and then replace the frame
    // where they are not 0.
    const int zw[4] = {200, 170, 150, 130}, zh[4] = {44, 40, 36, 32};
    for (int i = 0; i < 4; ++i) blitScaledAdditive(159, 115, zw[i], zh[i], 115, 25, ghost.data(), second.data());
    blitTransparent(77, 97, 27, 33, b[bLineMarkerB].data(), second.data());
    for (int i = 0; i < screenPixels; ++i)
        if (second[size_t(i)]) frame[size_t(i)] = second[size_t(i)];
    out("seq01_titles", frame, paletteHalf(b[1], false));

    // The glowing plasma against its pictures, with a caption and a word on top.
    {
        Bytes f9 = plasmaFrame(set, bPicture9, bTable9, 150, 0x6107);
        // Skips the first caption, 112 * 32 = 3584 bytes, to show the second.
        blitTransparent(8, 6, 171, 33, b[bCaptions9].data() + 3584, f9.data());
        out("seq09_plasma", f9, paletteHalf(b[2], false));
        Bytes f17 = plasmaFrame(set, bPicture17, bTable17, 150, 0xD637);
        // Skips two words, 62 * 15 + 90 * 26 = 3270 bytes; the third, 102 by 21, is stretched to
        // 120 by 30.
        blitScaledAdditive(160, 100, 120, 30, 102, 21, b[bSprites17].data() + 3270, f17.data());
        out("seq17_plasma", f17, paletteHalf(b[2], true));
        out("seq04_plasma", plasmaFrame(set, bPicture4, bTable4, 150, 0x8000), paletteHalf(b[1], true));
    }

    // Tunnel flight with its first and last overlays; final tunnel with its frame.
    tunnelFrame(frame, b[bTunnelTexture], b[bTunnelShadeTable], 300, 0);
    blitTransparent(10, 10, 227, 31, b[bTunnelOverlays].data(), frame.data());
    out("seq03_tunnel", frame, paletteHalf(b[4], false));
    tunnelFrame(frame, b[bTunnelTexture], b[bTunnelShadeTable], 900, 0.3f);
    // The fifth overlay starts after the areas of the first four: 7037 + 5742 + 4960 + 5850 =
    // 23589.
    blitTransparent(36, 78, 247, 43, b[bTunnelOverlays].data() + 23589, frame.data());
    out("seq03_tunnel_late", frame, paletteHalf(b[4], false));
    tunnelFrame(frame, b[bTexture18], b[bShadeTable18], 500, 0.7f);
    for (int i = 0; i < screenPixels; ++i)
        if (b[bPicture18][size_t(i)]) frame[size_t(i)] = b[bPicture18][size_t(i)];
    out("seq18_final", frame, paletteOf(set, "end2.pcx"));

    // Plane flight and the triple tunnel.
    for (int j = 0; j < 26; ++j)
        for (int i = 0; i < 41; ++i) {
            Vec3 o, d;
            o.x = 120;
            o.y = 60;
            o.z = 400;
            // Dividing by 120 with a depth of 1 gives a wide view, about 53 degrees to each side.
            // These points take the place of the tunnel's before the grid is drawn again.
            d.x = float(8 * i - 160) / 120.0f;
            d.y = float(8 * j - 100) / 120.0f;
            d.z = 1.0f;
            tracePlanesPoint(8 * i, 8 * j, o, d);
        }
    drawRayGrid(b[bShadeTable6].data(), b[bTexture6].data(), frame.data());
    out("seq06_planes", frame, paletteHalf(b[5], false));
    {
        std::vector<uint8_t> depth(size_t(tunnelColumns) * tunnelRows), angle(depth.size());
        // Every row of both tables is needed before the lookups below, which reach down to row 130
        // + 199 = 329.
        for (int row = 0; row < tunnelRows; ++row) buildTunnelRow(row, depth.data(), angle.data());
        const int px[3] = {160, 110, 220}, py[3] = {100, 60, 130};
        for (int k = 0; k < 2; ++k) {
            for (int i = 0; i < 200; ++i)
                for (int j = 0; j < 320; ++j) {
                    int u = 40, v = 40;
                    for (int t = 0; t < 3; ++t) {
                        const int ox = k == 0 ? 160 : px[t], oy = k == 0 ? 100 : py[t];
                        // The stride of 640 has to equal tunnelColumns. The furthest column read
                        // is 220 + 319 = 539, so a lookup does not run into the next row.
                        const size_t a = size_t((oy + i) * 640 + ox + j);
                        u += depth[a];
                        v += angle[a];
                    }
                    // Three depths and three angles are summed and then wrapped to the map: at
                    // most 40 + 3 * 255 = 805, which reads texel 37.
                    frame[size_t(i) * 320 + size_t(j)] = b[bTexture6][size_t((v & 255) * 256 + (u & 255))];
                }
            out(k == 0 ? "seq11_triple_centre" : "seq11_triple_apart", frame, paletteHalf(b[5], false));
        }
    }

    // Warps.
    warpFrame(frame, b[bMap5], 5, 1.0);
    blurDecay(frame.data());
    std::fill(second.begin(), second.end(), 0);
    Bytes wheel = b[bPicture5];
    // Works on a copy, so the set keeps its 255s while the remap sees 254 in their place.
    for (uint8_t& v : wheel) v = v == 255 ? 254 : v;
    remapWhereSource(frame.data(), wheel.data(), second.data(), b[bTable5].data());
    out("seq05_warp", second, paletteHalf(b[4], true));
    warpFrame(frame, b[bMap8], 8, 1.0);
    out("seq08_tunnelwarp", frame, paletteOf(set, "kuva1.pcx"));
    warpFrame(frame, b[bMap12], 12, 1.0);
    out("seq12_swirl", frame, paletteOf(set, "vesi.pcx"));

    // Landscape window.
    std::fill(frame.begin(), frame.end(), 0);
    std::fill(second.begin(), second.end(), 0);
    // The height map serves as the colours too, so brightness follows height.
    drawVoxelLandscape(frame.data(), b[bLandHeightMap].data(), b[bLandHeightMap].data(), 30 * 256 + 128);
    remapMasked(frame.data(), b[bPicture16].data(), second.data(), b[bTable16].data());
    out("seq16_window", second, paletteOf(set, "land1.pcx"));

    // Wire outline through its ramp, with a few frames of trails.
    {
        // The mesh loader below gets a bare file name, so the folder is passed through the
        // environment. This replaces any earlier value and stays set for the process after the
        // function returns.
        setenv("MODE13_DATA", dataFolder.c_str(), 1);
        // The counts are those of the wire box: six faces of 6 * 6 points make 216, and 50
        // triangles each make 300.
        std::vector<PointRecord> model(216), pts(216);
        std::vector<FaceIndices> faces(300);
        loadMeshPoints("laati.3ds", 0, 216, model.data(), 0, 0, 300, faces.data());
        buildRotationTables();
        std::fill(frame.begin(), frame.end(), 0);
        for (int a = 20; a < 40; ++a) {
            // Each step turns the untouched model into `pts`, so rounding does not pile up and the
            // projection may overwrite `pts`. The masks keep the angles in 0..255: -20 becomes
            // 236.
            rotatePoints(model.data(), pts.data(), 0, 216, a & 255, (-a) & 255, a & 255);
            projectPoints(pts.data(), 216, 150);
            for (int i = 0; i < 216; ++i) {
                const PointRecord& p = pts[size_t(i)];
                // The last point joins the first; the mesh is walked as one closed path, so this
                // draws no stray line.
                const PointRecord& q = pts[size_t((i + 1) % 216)];
                if (p.z > 1) drawLine(p.x, p.y, q.x, q.y, 127, frame.data());
            }
            zoomFeedback(0.97f, 0, frame.data(), second.data(), -1);
            blurDecay(second.data());
            frame = second;
        }
        // `pts` still holds the last step, so its outline is drawn again at full strength over its
        // own blurred trail.
        for (int i = 0; i < 216; ++i) {
            const PointRecord& p = pts[size_t(i)];
            const PointRecord& q = pts[size_t((i + 1) % 216)];
            if (p.z > 1) drawLine(p.x, p.y, q.x, q.y, 127, frame.data());
        }
        out("seq15_wire", frame, paletteHalf(b[5], true));
        std::fill(second.begin(), second.end(), 0);
        remapMasked(frame.data(), b[bPicture15].data(), second.data(), b[bTable15].data());
        out("seq15_wire_masked", second, paletteHalf(b[5], true));
    }

    // Turning room in front of two backdrops, and the city with its window.
    {
        buildRoomScene();
        Matrix4 turn;
        matIdentity(turn);
        // Sines 0, s, 0 and cosines 1, c, 1 leave only a turn of 0.05 radians about the vertical
        // axis.
        matRotateXYZ(turn, 0, std::sin(0.05f), 0, 1, std::cos(0.05f), 1);
        Matrix4 camera;
        for (int k = 0; k < 3; ++k) {
            // The object matrices are not reset between pictures, so the turns add up: 0.45, 0.9
            // and 1.35 radians.
            for (int t = 0; t < 9; ++t) {
                matMultiply(roomScene.objects[0].matrix, turn);
                matMultiply(roomScene.objects[1].matrix, turn);
            }
            matLookAt(camera, 0, 0, -500.0f * k, 0, 0, 100000, 0);
            transformObject(roomScene, 0, camera);
            transformObject(roomScene, 1, camera);
            // Shows backdrops 0, 3 and 6. The copy covers the whole screen, so no clearing is
            // needed, and it must come before the room is rendered on top.
            std::memcpy(frame.data(), b[size_t(bFrames10First + k * 3)].data(), screenPixels);
            renderScene(roomScene, frame.data());
            out("seq10_room_" + std::to_string(k), frame, paletteOf(set, "cm1.pcx"));
        }
        buildCityScene();
        matLookAt(camera, 0, 0, 0, 500, 0, 100000, 0);
        Bytes working = paletteHalf(b[3], true);
        // Byte 384 is entry 128: the window keeps the lower half of the bank's palette, and the
        // city's colours come from page04, since the bank leaves that half at 0.
        std::copy(paletteOf(set, "page04.pcx").begin() + 384, paletteOf(set, "page04.pcx").end(), working.begin() + 384);
        for (int k = 0; k < 3; ++k) {
            for (int t = 0; t < 20; ++t) {
                matMultiply(cityScene.objects[0].matrix, turn);
                matMultiply(cityScene.objects[1].matrix, turn);
            }
            std::fill(frame.begin(), frame.end(), 0);
            transformObject(cityScene, 0, camera);
            transformObject(cityScene, 1, camera);
            renderScene(cityScene, frame.data());
            // The first picture is the city alone, the second looks through the half-risen window,
            // and the third shows the window's own sprite.
            if (k == 1) {
                std::fill(second.begin(), second.end(), 0);
                Bytes mask(screenPixels, 0);
                // The checker is turned by 45 degrees within rows 3 to 200 and columns 96 to 263,
                // the place of the 167 by 197 sprite once fully risen.
                drawRotatedTexture(0.8f, 0.7853982f, second.data(), b[bMap13].data(), 3, 200, 96, 263);
                // At y 60 only the sprite's upper 140 rows are on the screen. The mask is kept
                // apart from the frame because its values serve to look up the table.
                blitTransparent(96, 60, 167, 197, b[bSprite13].data(), mask.data());
                remapMasked(second.data(), mask.data(), frame.data(), b[bTable13].data());
            } else if (k == 2) {
                // From y 3 the 197 rows end exactly at the bottom edge.
                blitTransparent(96, 3, 167, 197, b[bSprite13].data(), frame.data());
            }
            out("seq13_city_" + std::to_string(k), frame, working);
        }
    }
}

}  // namespace standin
