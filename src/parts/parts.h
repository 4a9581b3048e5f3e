// src/parts/parts.h — the eighteen sequences of the show, in show order. Each returns
// when the song reaches its end position.
#pragma once
#include <cstdint>

void openingTitles(int landscapeOff);   // ends at position 12
void roomPictures();                    // 16
void tunnelFlight();                    // 24
void splineOfLight();                   // 28
void pictureWarp();                     // 32
void planeFlight();                     // 36
void blobLoop();                        // 40
void tunnelWarp();                      // 44
void plasmaCaptions();                  // 48
void turningRoom();                     // 56
void tripleTunnel();                    // 60
void swirlWarp();                       // 65
void cityWindow();                      // 69
void splineLoop();                      // 75
void wireOutline();                     // 77
void landscapeWindow();                 // 85
void pulsingWords();                    // 93
void finalTunnel();                     // 99, past row 32

// Stands in for a sequence not written yet: black frames until the song reaches
// endPosition (and, when pastRow >= 0, a row past it there).
void runEmptySequence(uint32_t endPosition, int32_t pastRow = -1);

// ---------------------------------------------------------------------------------------
// Pieces of the sequences that are worth testing on their own.

struct Matrix4;
struct PointRecord;

// Opening titles: the picture layer moves one value toward the picture per call, for all
// 64,000 bytes; a replaced title line dims by one value per call.
void stepToward(uint8_t* layer, const uint8_t* picture);
void fadeSpriteBytes(uint8_t* sprite, int n);

// The four zoom copies that announce a title line: widths in pixels, heights in 16.16.
inline constexpr int titleZoomCopies = 4;
struct TitleZoom {
    int width[titleZoomCopies] = {};
    int32_t height[titleZoomCopies] = {};
};
TitleZoom startingTitleZoom();
// One tick: each copy narrows by a pixel and flattens by a quarter pixel until it has the
// line's size.
void shrinkTitleZoom(TitleZoom& zoom, int lineWidth, int lineHeight);

// Tunnel flight: on an odd stage up to 9, turns the rotation by that stage's angles and
// returns the next stage; any other stage is returned unchanged.
int advanceTunnelStage(int stage, Matrix4& rotation);

// Spline of light: samples the 46 segments of the B-spline through 50 control points
// (x, y, z in thirds of `controlPoints`) into `samples`; returns how many.
int sampleSpline(const int32_t* controlPoints, int samplesPerSegment, PointRecord* samples, int capacity);
