#include "engine/input/device_motion.h"

#include <cmath>

namespace engine {

Vec3 tiltFromDeviceMotion(Vec3 a, int screenAngle) {
    // Only quarter turns happen; anything else is read as the nearest one.
    const int quarter = ((screenAngle % 360 + 360 + 45) / 90) % 4;
    Vec3 s = a;
    switch (quarter) {
        case 1:  // top to the left: the screen's right is the device's bottom
            s = {-a.y, a.x, a.z};
            break;
        case 2:
            s = {-a.x, -a.y, a.z};
            break;
        case 3:  // top to the right
            s = {a.y, -a.x, a.z};
            break;
        default:
            break;
    }
    // The reading pushes up off the screen; the game reads where gravity pulls.
    return -s / kStandardGravity;
}

std::optional<Vec3> tiltFromMotionEvent(Vec3 a, int screenAngle) {
    if (!std::isfinite(a.x) || !std::isfinite(a.y) || !std::isfinite(a.z)) return std::nullopt;
    // Gravity is always in a real reading: a tenth of it at the least, even while the device
    // is shaken or dropped; a sensor that is not there reads exactly nothing.
    if (glm::length(a) < 0.1f * kStandardGravity) return std::nullopt;
    return tiltFromDeviceMotion(a, screenAngle);
}

}  // namespace engine
