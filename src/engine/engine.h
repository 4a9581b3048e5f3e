// src/engine/engine.h — the scene engine: 32-bit float vectors and matrices, the 3DS
// chunk reader, scenes of textured meshes, the triangle fillers and scene rendering.
#pragma once
#include <cstdint>

// ---------------------------------------------------------------------------------------
// Vectors and matrices. Row vectors multiplied on the left: p' = (x, y, z, 1) * M, so the
// translation is row 3 (elements 12, 13, 14) and A * B applies A first.

struct Vec3 {
    float x = 0, y = 0, z = 0;
    float u = 0, v = 0;          // texture coordinates of a mesh vertex; spare otherwise
};

struct Matrix4 {
    float m[16] = {};            // element (r, c) is m[r * 4 + c]
};

void vecNormalise(Vec3& v);
Vec3& vecCross(Vec3& out, const Vec3& a, const Vec3& b);
Vec3& triangleNormal(Vec3& out, const Vec3& p0, const Vec3& p1, const Vec3& p2);
void matIdentity(Matrix4& m);
void matMultiply(Matrix4& a, const Matrix4& b);                  // a := a * b
void transformPoint(const Vec3& p, const Matrix4& m, Vec3& out);  // out.u, out.v untouched
void matRotateXYZ(Matrix4& m, float sx, float sy, float sz, float cx, float cy, float cz);
void matLookAt(Matrix4& m, float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
               float targetZ, float roll);
