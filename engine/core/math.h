// Vectors, rotations and colours as the scripts see them. Rotations are quaternions; Euler
// angles are degrees, applied Z, then X, then Y (roll, pitch, yaw), with +Y up and +Z forward.
#pragma once

#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

namespace engine {

using Vec2 = glm::vec2;
using Vec3 = glm::vec3;
using Vec4 = glm::vec4;
using Quat = glm::quat;
using Mat4 = glm::mat4;

struct Colour {
    float r = 1, g = 1, b = 1, a = 1;
    bool operator==(const Colour&) const = default;
    Vec4 vec() const { return {r, g, b, a}; }
};

inline const Vec3 kUp{0, 1, 0};
inline const Vec3 kForward{0, 0, 1};
inline const Vec3 kRight{1, 0, 0};

Quat eulerToQuat(const Vec3& degrees);
Vec3 quatToEuler(const Quat& q);  // each angle in [0, 360)
Quat angleAxis(float degrees, const Vec3& axis);
// The rotation whose forward is `forward` and whose up is as near `up` as it can be.
Quat lookRotation(const Vec3& forward, const Vec3& up = kUp);
float clamp01(float v);
Quat slerp(const Quat& a, const Quat& b, float t);  // t clamped to 0..1
Quat nlerp(const Quat& a, const Quat& b, float t);  // normalised linear, t clamped
Vec3 lerp(const Vec3& a, const Vec3& b, float t);   // t clamped
Vec3 moveTowards(const Vec3& from, const Vec3& to, float maxDistance);

}  // namespace engine
