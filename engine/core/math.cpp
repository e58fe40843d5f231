/*
 * Rotations are built from and turned back into Euler degrees, and vectors and quaternions are
 * blended with the fraction clamped to 0..1. The Euler functions must keep the same axis order, or
 * a round trip changes the rotation.
 */
#include "engine/core/math.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {
float wrap360(float deg) {
    float w = std::fmod(deg, 360.0f);
    if (w < 0) w += 360.0f;
    // A tiny negative such as -1e-6 rounds to exactly 360 when 360 is added; this brings it back
    // to 0.
    if (w >= 360.0f) w -= 360.0f;
    return w;
}
}  // namespace

Quat angleAxis(float degrees, const Vec3& axis) {
    // The axis must not be zero, as normalising it would give NaN.
    return glm::angleAxis(glm::radians(degrees), glm::normalize(axis));
}

Quat eulerToQuat(const Vec3& d) {
    // The rightmost factor acts first: roll, pitch, then yaw.
    return angleAxis(d.y, kUp) * angleAxis(d.x, kRight) * angleAxis(d.z, kForward);
}

Vec3 quatToEuler(const Quat& qIn) {
    // Inverse of Ry * Rx * Rz. With M = that product, M[2][1] (row 1, column 2) is -sin(x).
    Quat q = glm::normalize(qIn);
    glm::mat3 m = glm::mat3_cast(q);  // column major: m[col][row]
    float sx = -m[2][1];
    // Rounding can push the sine just past 1, where asin gives NaN.
    sx = std::clamp(sx, -1.0f, 1.0f);
    float x = std::asin(sx);
    float y, z;
    if (std::abs(sx) < 0.9999f) {
        y = std::atan2(m[2][0], m[2][2]);
        z = std::atan2(m[0][1], m[1][1]);
    } else {
        // Gimbal lock: put everything into yaw.
        y = std::atan2(-m[0][2], m[0][0]);
        z = 0;
    }
    return {wrap360(glm::degrees(x)), wrap360(glm::degrees(y)), wrap360(glm::degrees(z))};
}

Quat lookRotation(const Vec3& forwardIn, const Vec3& upIn) {
    if (glm::length(forwardIn) < 1e-6f) return Quat(1, 0, 0, 0);
    Vec3 f = glm::normalize(forwardIn);
    Vec3 r = glm::cross(upIn, f);
    // `up` is parallel to forward or zero, so another axis stands in, chosen not to be parallel
    // itself.
    if (glm::length(r) < 1e-6f) r = glm::cross(std::abs(f.y) < 0.9f ? kUp : kRight, f);
    r = glm::normalize(r);
    Vec3 u = glm::cross(f, r);
    glm::mat3 m(r, u, f);  // columns: right, up, forward
    return glm::normalize(glm::quat_cast(m));
}

float clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

Quat slerp(const Quat& a, const Quat& b, float t) {
    return glm::slerp(a, b, clamp01(t));
}

Quat nlerp(const Quat& a, const Quat& bIn, float t) {
    t = clamp01(t);
    // b and -b are the same rotation; the sign nearer to a gives the shorter way round.
    Quat b = glm::dot(a, bIn) < 0 ? -bIn : bIn;
    return glm::normalize(Quat(a.w + (b.w - a.w) * t, a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t,
                               a.z + (b.z - a.z) * t));
}

Vec3 lerp(const Vec3& a, const Vec3& b, float t) {
    return a + (b - a) * clamp01(t);
}

Vec3 moveTowards(const Vec3& from, const Vec3& to, float maxDistance) {
    Vec3 d = to - from;
    float len = glm::length(d);
    // Returning `to` itself prevents overshoot, and the length test avoids dividing by zero.
    if (len <= maxDistance || len < 1e-9f) return to;
    return from + d / len * maxDistance;
}

}  // namespace engine
