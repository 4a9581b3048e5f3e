// Vectors and matrices in 32-bit floats. Each value is rounded to float when stored;
// the sums of products inside one expression are formed in double, as the x87 unit the
// engine was made for formed them in extended precision.
#include <cmath>

#include "engine/engine.h"

void vecNormalise(Vec3& v) {
    double lengthSquared = double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z;
    float r = float(1.0 / std::sqrt(lengthSquared));
    // A zero vector (r infinite) and an overflowing one (r zero) stay as they are.
    if (r > 0 && std::isfinite(r)) {
        v.x *= r;
        v.y *= r;
        v.z *= r;
    }
}

Vec3& vecCross(Vec3& out, const Vec3& a, const Vec3& b) {
    float x = float(double(a.y) * b.z - double(b.y) * a.z);
    float y = float(double(a.z) * b.x - double(b.z) * a.x);
    float z = float(double(a.x) * b.y - double(b.x) * a.y);
    out.x = x;
    out.y = y;
    out.z = z;
    return out;
}

Vec3& triangleNormal(Vec3& out, const Vec3& p0, const Vec3& p1, const Vec3& p2) {
    float e1x = p1.x - p0.x, e1y = p1.y - p0.y, e1z = p1.z - p0.z;
    float e2x = p2.x - p0.x, e2y = p2.y - p0.y, e2z = p2.z - p0.z;
    out.x = float(double(e1y) * e2z - double(e1z) * e2y);
    out.y = float(double(e1z) * e2x - double(e1x) * e2z);
    out.z = float(double(e1x) * e2y - double(e1y) * e2x);
    return out;
}

void matIdentity(Matrix4& m) {
    for (int i = 0; i < 16; ++i) m.m[i] = (i % 5 == 0) ? 1.0f : 0.0f;
}

void matMultiply(Matrix4& a, const Matrix4& b) {
    Matrix4 t;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            double sum = 0;
            for (int k = 0; k < 4; ++k) sum += double(a.m[r * 4 + k]) * b.m[k * 4 + c];
            t.m[r * 4 + c] = float(sum);
        }
    a = t;
}

void transformPoint(const Vec3& p, const Matrix4& m, Vec3& out) {
    const float* e = m.m;
    double x = double(p.x) * e[0] + double(p.y) * e[4] + double(p.z) * e[8] + e[12];
    double y = double(p.x) * e[1] + double(p.y) * e[5] + double(p.z) * e[9] + e[13];
    double z = double(p.x) * e[2] + double(p.y) * e[6] + double(p.z) * e[10] + e[14];
    out.x = float(x);
    out.y = float(y);
    out.z = float(z);
}

// One call for a whole array, so the product is formed inline for each point. The
// matrix is copied first: as far as the compiler knows, a point's stores could land in
// it, so it would read and widen all twelve entries again for every point (WebAssembly's
// compiler does just that; natively the reads fold into the arithmetic).
void transformPoints(Vec3* points, size_t count, const Matrix4& m) {
    const Matrix4 matrix = m;
    for (size_t n = 0; n < count; ++n) {
        const Vec3 before = points[n];
        transformPoint(before, matrix, points[n]);
    }
}

void matRotateXYZ(Matrix4& m, float sx, float sy, float sz, float cx, float cy, float cz) {
    // The z rotation goes into m itself, so m's other entries, its translation row among
    // them, take part in the product.
    m.m[0] = cz;
    m.m[1] = sz;
    m.m[4] = -sz;
    m.m[5] = cz;

    Matrix4 t;
    matIdentity(t);
    t.m[0] = cy;
    t.m[2] = -sy;
    t.m[8] = sy;
    t.m[10] = cy;
    matMultiply(t, m);

    matIdentity(m);
    m.m[5] = cx;
    m.m[6] = sx;
    m.m[9] = -sx;
    m.m[10] = cx;
    matMultiply(m, t);
}

void matRotateByAngles(Matrix4& m, const RotationAngles& a) {
    matRotateXYZ(m, float(std::sin(a.x)), float(std::sin(a.y)), float(std::sin(a.z)), float(std::cos(a.x)),
                 float(std::cos(a.y)), float(std::cos(a.z)));
}

Matrix4 turnAboutY(double radians) {
    Matrix4 turn;
    matIdentity(turn);
    matRotateXYZ(turn, 0.0f, float(std::sin(radians)), 0.0f, 1.0f, float(std::cos(radians)), 1.0f);
    return turn;
}

void matLookAt(Matrix4& m, float eyeX, float eyeY, float eyeZ, float targetX, float targetY,
               float targetZ, float roll) {
    Matrix4 a;
    Matrix4 b;
    matIdentity(m);
    matIdentity(a);
    matIdentity(b);

    Vec3 up;
    up.x = float(std::sin(double(roll)));
    up.y = float(-std::cos(double(roll)));
    up.z = 0;

    Vec3 d;
    d.x = targetX - eyeX;
    d.y = targetY - eyeY;
    d.z = targetZ - eyeZ;
    vecNormalise(d);

    // When the eye sits on the target, or looks along the up vector, these products
    // vanish and stay zero: every point then maps to the camera's origin.
    Vec3 right;
    vecCross(right, up, d);
    vecNormalise(right);
    Vec3 down;
    vecCross(down, right, d);
    vecNormalise(down);

    a.m[0] = right.x;
    a.m[4] = right.y;
    a.m[8] = right.z;
    a.m[1] = down.x;
    a.m[5] = down.y;
    a.m[9] = down.z;
    a.m[2] = d.x;
    a.m[6] = d.y;
    a.m[10] = d.z;

    b.m[12] = -eyeX;
    b.m[13] = -eyeY;
    b.m[14] = -eyeZ;

    matMultiply(m, b);
    matMultiply(m, a);
}
