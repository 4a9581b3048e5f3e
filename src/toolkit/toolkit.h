// src/toolkit/toolkit.h — the object toolkit: integer point sets with their rotation and
// projection, the mesh point loader, and the full-frame feedback filters.
#pragma once
#include <cstdint>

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
