// src/toolkit/toolkit.h — the object toolkit: integer point sets with their rotation and
// projection, the mesh point loader, and the full-frame feedback filters.
#pragma once
#include <cstdint>

#include "gfx/gfx.h"

// ---------------------------------------------------------------------------------------
// Point sets

struct PointRecord {
    int32_t x = 0, y = 0, z = 0;
    int32_t u = 0, v = 0;        // carried for the mesh point loader; never rotated
};

struct FaceIndices {
    int32_t a = 0, b = 0, c = 0;
};

// Reads a 3DS file's vertex positions (truncated to integers, unscaled) and triangle
// indices (plus indexBase) into points[firstVertex ..] and faces[firstFace ..]; list
// entries beyond the given counts are read and dropped. A missing file prints
// "\ncan't open %s\n" and exits with 255.
void loadMeshPoints(const char* path, int firstVertex, int vertexCount, PointRecord* points,
                    int indexBase, int firstFace, int faceCount, FaceIndices* faces);

// The 256-step rotation tables, 16.16: entry i is trunc(65536 × sin(i × π / 128)) and the
// same for the cosine. Zero until buildRotationTables has run.
extern int32_t sinTable256[256];
extern int32_t cosTable256[256];

void buildRotationTables();

// dst[i] = src[i] turned by angleB in x-z, then angleC in x-y, then angleA in y-z, for
// first <= i < end; the angles are table indices (taken modulo 256). Writes only x, y, z;
// a rotated z of 0 becomes 1. Coordinates within ±32767 keep every product in 32 bits.
void rotatePoints(const PointRecord* src, PointRecord* dst, int first, int end, int angleA,
                  int angleB, int angleC);

// The perspective step every caller applies after rotatePoints, on points[0 .. count):
// z += zOffset (0 becomes 1), then x = x × 256 / z + 160, y = y × 256 / z + 100, the
// divisions truncating. z keeps the offset depth.
void projectPoints(PointRecord* points, int count, int zOffset);

// ---------------------------------------------------------------------------------------
// Feedback filters: 320x200 byte images unless said otherwise.

// Resamples source turned by −angle and stepped by scale (below 1 magnifies about the
// screen centre) into destination. A pixel is written only where its sample lies strictly
// inside the source (column 0 and row 0 are never sampled) and differs from keyColour
// (−1 copies every valid sample).
void zoomFeedback(float scale, float angle, const uint8_t* source, uint8_t* destination,
                  int keyColour);

// The same stepping over the window rows [rowStart, rowEnd) × columns [colStart, colEnd)
// of destination, sampling a wrapping 256x256 texture; texel (128, 128) lands at window
// offset (128, 128). Texels of 0 are not drawn. Window pixels outside the screen are
// skipped.
void drawRotatedTexture(float scale, float angle, uint8_t* destination, const uint8_t* texture,
                        int rowStart, int rowEnd, int colStart, int colEnd);

// destination[i] = table[high[i] × 256 + low[i]] for all 64,000 pixels.
void remapThroughTable(const uint8_t* low, const uint8_t* high, uint8_t* destination,
                       const uint8_t* table);

// One in-place pass from offset 63,678 down to 321: each byte becomes the average of its
// four neighbours less 3, at least 0. Running backwards, the right and lower neighbours
// are already new. The first and last 321 bytes are left alone.
void blurDecay(uint8_t* image);

