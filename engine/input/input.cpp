/*
 * Collects what the player does and answers the game's reads of it. Feeding calls fill the state
 * during a frame, and endFrame clears the per-frame part, so it has to run after the frame's
 * readers; held keys and the pointer position carry over. axis and acceleration check the block
 * first, then overrides, then the real or emulated sources.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <cmath>

namespace engine {

float Input::axis(const std::string& name) const {
    if (blocked_) return 0.0f;
    if (auto it = axisOverride_.find(name); it != axisOverride_.end()) return it->second;
    float v = 0.0f;
    if (name == "Horizontal") {
        v += (key("right") || key("d")) ? 1.0f : 0.0f;
        v -= (key("left") || key("a")) ? 1.0f : 0.0f;
    } else if (name == "Vertical") {
        v += (key("up") || key("w")) ? 1.0f : 0.0f;
        v -= (key("down") || key("s")) ? 1.0f : 0.0f;
    } else if (name == "Mouse X") {
        // Returns before the clamp, so fast motion can exceed 1: 20 units of movement give 2.
        return mouseDelta_.x * 0.1f;
    } else if (name == "Mouse Y") {
        return -mouseDelta_.y * 0.1f;
    }
    // The stronger of keys and gamepad wins instead of their sum; on a tie the keys stay.
    if (auto it = gamepad_.find(name); it != gamepad_.end() && std::abs(it->second) > std::abs(v))
        v = it->second;
    return std::clamp(v, -1.0f, 1.0f);
}

Vec3 Input::acceleration() const {
    if (blocked_) return {0.0f, 0.0f, -1.0f};  // held flat: no steering
    if (accelOverride_) return *accelOverride_;
    if (sensor_) return *sensor_;
    // A phone held flat in landscape reads (0, 0, -1); tilting it right by 45 degrees moves
    // sin(45) of gravity onto x.
    const float s = std::sin(glm::radians(45.0f));
    float h = 0.0f;
    if (auto it = axisOverride_.find("Horizontal"); it != axisOverride_.end())
        h = it->second;
    else
        h = ((key("right") || key("d")) ? 1.0f : 0.0f) - ((key("left") || key("a")) ? 1.0f : 0.0f);
    // z completes a vector of length 1: h = 1 gives about (0.707, 0, -0.707). The max keeps the
    // root real when an override is large enough to push x past 1.
    return {h * s, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - h * h * s * s))};
}

void Input::setKey(const std::string& name, bool down) {
    if (down) {
        // A repeated down for a key already held inserts nothing, so it does not count as a new
        // press.
        if (held_.insert(name).second) down_.insert(name);
    } else if (held_.erase(name)) {
        up_.insert(name);
    }
}

void Input::pushPointer(const PointerEvent& e) {
    pointers_.push_back(e);
    pointerPos_ = e.position;
    if (e.type == PointerEvent::Type::Down) pointerHeld_ = true;
    if (e.type == PointerEvent::Type::Up) pointerHeld_ = false;
}

void Input::endFrame() {
    down_.clear();
    up_.clear();
    pointers_.clear();
    mouseDelta_ = {0, 0};
}

}  // namespace engine
