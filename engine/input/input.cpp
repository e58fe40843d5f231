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
        return mouseDelta_.x * 0.1f;
    } else if (name == "Mouse Y") {
        return -mouseDelta_.y * 0.1f;
    }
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
    return {h * s, 0.0f, -std::sqrt(std::max(0.0f, 1.0f - h * h * s * s))};
}

bool Input::hear(const DeviceEvent& e) {
    if (muted_ && !feeding_) return false;
    if (tap_) tap_(e);
    return true;
}

void Input::feed(const DeviceEvent& e) {
    feeding_ = true;
    switch (e.kind) {
        case DeviceEvent::Kind::Key:
            setKey(e.name, e.down);
            break;
        case DeviceEvent::Kind::GamepadAxis:
            setGamepadAxis(e.name, e.value.x);
            break;
        case DeviceEvent::Kind::MouseMotion:
            addMouseMotion({e.value.x, e.value.y});
            break;
        case DeviceEvent::Kind::Sensor:
            setSensor(e.down ? std::optional<Vec3>(e.value) : std::nullopt);
            break;
        case DeviceEvent::Kind::Pointer:
            pushPointer(
                {static_cast<PointerEvent::Type>(e.pointerType), {e.value.x, e.value.y}, e.id});
            break;
        case DeviceEvent::Kind::ScreenSize:
            setScreenSize({e.value.x, e.value.y});
            break;
    }
    feeding_ = false;
}

void Input::setKey(const std::string& name, bool down) {
    if (down == (held_.count(name) > 0)) return;  // a repeat changes nothing
    if (!hear({DeviceEvent::Kind::Key, name, down})) return;
    if (down) {
        if (held_.insert(name).second) down_.insert(name);
    } else if (held_.erase(name)) {
        up_.insert(name);
    }
}

void Input::setGamepadAxis(const std::string& name, float value) {
    if (auto it = gamepad_.find(name); it != gamepad_.end() && it->second == value) return;
    if (!hear({DeviceEvent::Kind::GamepadAxis, name, false, {value, 0, 0}})) return;
    gamepad_[name] = value;
}

void Input::addMouseMotion(Vec2 delta) {
    if (!hear({DeviceEvent::Kind::MouseMotion, {}, false, {delta.x, delta.y, 0}})) return;
    mouseDelta_ += delta;
}

void Input::setSensor(std::optional<Vec3> a) {
    if (a == sensor_) return;
    if (!hear({DeviceEvent::Kind::Sensor, {}, a.has_value(), a.value_or(Vec3{0, 0, 0})})) return;
    sensor_ = a;
}

void Input::setScreenSize(Vec2 s) {
    if (s == screen_) return;
    if (!hear({DeviceEvent::Kind::ScreenSize, {}, false, {s.x, s.y, 0}})) return;
    screen_ = s;
}

void Input::pushPointer(const PointerEvent& e) {
    if (!hear({DeviceEvent::Kind::Pointer,
               {},
               false,
               {e.position.x, e.position.y, 0},
               static_cast<std::uint8_t>(e.type),
               e.id}))
        return;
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
