// 4×4 column-major matrices for the renderer (GL's layout), built from the engine's
// vectors and rotations. World space is the engine's: x right, y up, z forward.
#pragma once
#include <cmath>

#include "platform/math.h"

namespace desktop {

struct Mat4 {
    float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    float& at(int row, int col) { return m[col * 4 + row]; }
    float at(int row, int col) const { return m[col * 4 + row]; }

    Mat4 operator*(const Mat4& o) const {
        Mat4 r;
        for (int c = 0; c < 4; ++c)
            for (int rr = 0; rr < 4; ++rr) {
                float s = 0;
                for (int k = 0; k < 4; ++k) s += at(rr, k) * o.at(k, c);
                r.at(rr, c) = s;
            }
        return r;
    }
    engine::Vec3 Point(engine::Vec3 p) const {
        return {at(0, 0) * p.x + at(0, 1) * p.y + at(0, 2) * p.z + at(0, 3),
                at(1, 0) * p.x + at(1, 1) * p.y + at(1, 2) * p.z + at(1, 3),
                at(2, 0) * p.x + at(2, 1) * p.y + at(2, 2) * p.z + at(2, 3)};
    }
    engine::Vec3 Direction(engine::Vec3 d) const {
        return {at(0, 0) * d.x + at(0, 1) * d.y + at(0, 2) * d.z, at(1, 0) * d.x + at(1, 1) * d.y + at(1, 2) * d.z,
                at(2, 0) * d.x + at(2, 1) * d.y + at(2, 2) * d.z};
    }

    // Translation, rotation, scale: the placement of one object relative to its parent. The
    // rotation's columns come from the engine's own quaternion rotation, so both agree.
    static Mat4 TRS(engine::Vec3 t, engine::Quat q, engine::Vec3 s) {
        Mat4 r;
        engine::Vec3 ax = q * engine::Vec3{1, 0, 0}, ay = q * engine::Vec3{0, 1, 0}, az = q * engine::Vec3{0, 0, 1};
        engine::Vec3 cols[3] = {ax * s.x, ay * s.y, az * s.z};
        for (int c = 0; c < 3; ++c) {
            r.at(0, c) = cols[c].x;
            r.at(1, c) = cols[c].y;
            r.at(2, c) = cols[c].z;
        }
        r.at(0, 3) = t.x;
        r.at(1, 3) = t.y;
        r.at(2, 3) = t.z;
        return r;
    }

    // View matrix of a camera at `eye` turned by `q`: the camera looks along its forward (+z)
    // while GL's eye space looks down -z, hence the flipped third row.
    static Mat4 View(engine::Vec3 eye, engine::Quat q) {
        engine::Vec3 ax = q * engine::Vec3{1, 0, 0}, ay = q * engine::Vec3{0, 1, 0}, az = q * engine::Vec3{0, 0, 1};
        Mat4 r;
        engine::Vec3 rows[3] = {ax, ay, -az};
        for (int i = 0; i < 3; ++i) {
            r.at(i, 0) = rows[i].x;
            r.at(i, 1) = rows[i].y;
            r.at(i, 2) = rows[i].z;
            r.at(i, 3) = -engine::Dot(rows[i], eye);
        }
        return r;
    }

    static Mat4 Perspective(float fovYDegrees, float aspect, float nearClip, float farClip) {
        Mat4 r;
        float f = 1.0f / std::tan(fovYDegrees * 0.5f * engine::kDeg2Rad);
        r.at(0, 0) = f / aspect;
        r.at(1, 1) = f;
        r.at(2, 2) = (farClip + nearClip) / (nearClip - farClip);
        r.at(2, 3) = 2 * farClip * nearClip / (nearClip - farClip);
        r.at(3, 2) = -1;
        r.at(3, 3) = 0;
        return r;
    }

    static Mat4 Ortho(float left, float right, float bottom, float top, float nearClip, float farClip) {
        Mat4 r;
        r.at(0, 0) = 2 / (right - left);
        r.at(1, 1) = 2 / (top - bottom);
        r.at(2, 2) = -2 / (farClip - nearClip);
        r.at(0, 3) = -(right + left) / (right - left);
        r.at(1, 3) = -(top + bottom) / (top - bottom);
        r.at(2, 3) = -(farClip + nearClip) / (farClip - nearClip);
        return r;
    }
};

// The matrix that turns normals with the model: the inverse transpose of its 3×3 part
// (column-major 3×3). Falls back to the plain 3×3 part for a degenerate scale.
inline void NormalMatrix(const Mat4& model, float out[9]) {
    float a = model.at(0, 0), b = model.at(0, 1), c = model.at(0, 2);
    float d = model.at(1, 0), e = model.at(1, 1), f = model.at(1, 2);
    float g = model.at(2, 0), h = model.at(2, 1), i = model.at(2, 2);
    float A = e * i - f * h, B = -(d * i - f * g), C = d * h - e * g;
    float det = a * A + b * B + c * C;
    if (std::fabs(det) < 1e-12f) {
        float plain[9] = {a, d, g, b, e, h, c, f, i};
        for (int k = 0; k < 9; ++k) out[k] = plain[k];
        return;
    }
    float inv = 1.0f / det;
    // Inverse transpose = cofactor matrix / det; stored column-major.
    float cof[3][3] = {{A, B, C},
                       {-(b * i - c * h), a * i - c * g, -(a * h - b * g)},
                       {b * f - c * e, -(a * f - c * d), a * e - b * d}};
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) out[col * 3 + row] = cof[row][col] * inv;
}

}  // namespace desktop
