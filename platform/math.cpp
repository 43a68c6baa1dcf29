/*
 * Builds, combines and reads back rotations held as quaternions. Euler chains three AngleAxis
 * turns, and EulerAngles undoes it after normalising. Rotating a vector and Slerp take unit
 * quaternions as given, so drift from long chains of products has to be removed with Normalized.
 * Slerp and LookRotation branch where a divisor would come near zero.
 */
#include "platform/math.h"

namespace engine {

Quat Quat::AngleAxis(float degrees, Vec3 axis) {
    Vec3 n = axis.Normalized();
    // A quaternion holds half the angle: 90 degrees about y gives (0, 0.707, 0, 0.707).
    float half = degrees * kDeg2Rad * 0.5f;
    float s = std::sin(half);
    return {n.x * s, n.y * s, n.z * s, std::cos(half)};
}

Quat Quat::Euler(float pitch, float heading, float roll) {
    // Roll first, then pitch, then heading: q = qHeading * qPitch * qRoll.
    return AngleAxis(heading, {0, 1, 0}) * AngleAxis(pitch, {1, 0, 0}) * AngleAxis(roll, {0, 0, 1});
}

// In a * b the right-hand rotation acts first, so the order of factors matters.
Quat Quat::operator*(Quat o) const {
    return {w * o.x + x * o.w + y * o.z - z * o.y, w * o.y - x * o.z + y * o.w + z * o.x,
            w * o.z + x * o.y - y * o.x + z * o.w, w * o.w - x * o.x - y * o.y - z * o.z};
}

Vec3 Quat::operator*(Vec3 v) const {
    Vec3 u{x, y, z};
    // For a unit quaternion this equals q * v * inverse(q), reached with two cross products
    // instead of two full quaternion products.
    Vec3 t = Cross(u, v) * 2.0f;
    return v + t * w + Cross(u, t);
}

Quat Quat::Normalized() const {
    float l = std::sqrt(x * x + y * y + z * z + w * w);
    if (l < 1e-12f) return {};
    return {x / l, y / l, z / l, w / l};
}

float Dot(Quat a, Quat b) { return a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w; }

float Angle(Quat a, Quat b) {
    // q and -q are the same rotation, hence the absolute value. Rounding can lift the dot product
    // just above 1, where acos would give NaN.
    float d = std::fabs(Dot(a.Normalized(), b.Normalized()));
    if (d > 1.0f) d = 1.0f;
    return 2.0f * std::acos(d) * kRad2Deg;
}

static float Wrap360(float deg) {
    float r = std::fmod(deg, 360.0f);
    if (r < 0) r += 360.0f;
    // A tiny negative remainder plus 360 can round to exactly 360, which must become 0.
    if (r >= 360.0f) r -= 360.0f;
    return r;
}

Vec3 Quat::EulerAngles() const {
    // Inverse of Euler(): read the rotation matrix of heading * pitch * roll.
    Quat q = Normalized();
    float sinPitch = 2.0f * (q.w * q.x - q.y * q.z);
    sinPitch = Clamp(sinPitch, -1.0f, 1.0f);
    float pitch, heading, roll;
    if (std::fabs(sinPitch) > 0.99999f) {  // looking straight up or down: fold roll into heading
        pitch = std::asin(sinPitch);
        heading = std::atan2(-2.0f * (q.x * q.z - q.w * q.y), 1.0f - 2.0f * (q.y * q.y + q.z * q.z));
        roll = 0;
    } else {
        pitch = std::asin(sinPitch);
        heading = std::atan2(2.0f * (q.x * q.z + q.w * q.y), 1.0f - 2.0f * (q.x * q.x + q.y * q.y));
        roll = std::atan2(2.0f * (q.x * q.y + q.w * q.z), 1.0f - 2.0f * (q.x * q.x + q.z * q.z));
    }
    // asin gives -90 to 90 degrees, so a pitch of -30 comes back as 330.
    return {Wrap360(pitch * kRad2Deg), Wrap360(heading * kRad2Deg), Wrap360(roll * kRad2Deg)};
}

Quat Quat::LookRotation(Vec3 forward, Vec3 up) {
    Vec3 f = forward.Normalized();
    if (f.SqrLength() < 1e-12f) return {};
    Vec3 r = Cross(up, f);
    if (r.SqrLength() < 1e-12f)  // looking along the up axis: any perpendicular right will do
        r = Cross(std::fabs(f.z) < 0.9f ? Vec3{0, 0, 1} : Vec3{1, 0, 0}, f);
    r = r.Normalized();
    Vec3 u = Cross(f, r);
    // Columns r, u, f form the rotation matrix; convert it to a quaternion.
    float m00 = r.x, m01 = u.x, m02 = f.x;
    float m10 = r.y, m11 = u.y, m12 = f.y;
    float m20 = r.z, m21 = u.z, m22 = f.z;
    // Each branch divides by a component that is well away from zero. Forward (0, 0, -1) has trace
    // -1 and takes the m11 branch: s = 4 and q = (0, 1, 0, 0), a half turn about y.
    float trace = m00 + m11 + m22;
    Quat q;
    if (trace > 0) {
        float s = std::sqrt(trace + 1.0f) * 2.0f;
        q = {(m21 - m12) / s, (m02 - m20) / s, (m10 - m01) / s, 0.25f * s};
    } else if (m00 > m11 && m00 > m22) {
        float s = std::sqrt(1.0f + m00 - m11 - m22) * 2.0f;
        q = {0.25f * s, (m01 + m10) / s, (m02 + m20) / s, (m21 - m12) / s};
    } else if (m11 > m22) {
        float s = std::sqrt(1.0f + m11 - m00 - m22) * 2.0f;
        q = {(m01 + m10) / s, 0.25f * s, (m12 + m21) / s, (m02 - m20) / s};
    } else {
        float s = std::sqrt(1.0f + m22 - m00 - m11) * 2.0f;
        q = {(m02 + m20) / s, (m12 + m21) / s, 0.25f * s, (m10 - m01) / s};
    }
    return q.Normalized();
}

Quat Quat::Slerp(Quat a, Quat b, float t) {
    t = Clamp01(t);
    float d = Dot(a, b);
    if (d < 0) {  // take the short way round
        b = {-b.x, -b.y, -b.z, -b.w};
        d = -d;
    }
    // The division by sinTheta below would break down as the angle nears zero.
    if (d > 0.9995f) {  // nearly equal: a normalised lerp is exact enough
        return Quat{a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t,
                    a.w + (b.w - a.w) * t}.Normalized();
    }
    float theta = std::acos(d);
    float sinTheta = std::sin(theta);
    float wa = std::sin((1 - t) * theta) / sinTheta;
    float wb = std::sin(t * theta) / sinTheta;
    return {a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb};
}

}  // namespace engine
