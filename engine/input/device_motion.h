// Device-motion readings (a browser's, or any m/s^2 accelerometer in the device's own axes)
// as the game reads tilt.
#pragma once

#include <optional>

#include "engine/core/math.h"

namespace engine {

inline constexpr float kStandardGravity = 9.80665f;

// Tilt in g with a device lying face up as (0, 0, -1), x running along the screen as it is
// shown, from `a` (m/s^2 including gravity: face up reads (0, 0, +9.8)) and the angle the
// picture is turned by against the device's natural orientation (screen.orientation.angle,
// degrees counter-clockwise: 90 is landscape with the device's top to the left).
Vec3 tiltFromDeviceMotion(Vec3 a, int screenAngle);

// The tilt of one device-motion event, or nothing when its values are no reading: a browser
// without the sensor sends events whose values are null (arriving as 0 or NaN). The values
// are judged, not the event's flags: a toolchain may leave those unset.
std::optional<Vec3> tiltFromMotionEvent(Vec3 a, int screenAngle);

}  // namespace engine
