/*
 * Turns touches, the mouse and device tilt into steer, gas and brake values that other code reads
 * through the getters. Each frame the steering mode decides which controls show, pointer events
 * update a map from pointer id to the part it grabbed, and that map is folded into the outputs. A
 * press picks its part once, so a finger sliding off a pedal still holds it until release. The
 * wheel angle carries over between frames, while steer, gas and brake are worked out afresh.
 */
#include "vehicle/driving_controls.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace vehicle {

using engine::Vec2;

namespace {
void setShown(engine::Object* o, bool on) {
    if (o && o->activeSelf() != on) o->setActive(on);
}
}  // namespace

// The order matters: showMode drops holds on controls the new mode hides, and readPointers then
// tests presses against those still showing, before the holds are summed.
void DrivingControls::update() {
    mode_ = SteeringSettings::mode();
    showMode();
    readPointers();

    bool left = false, right = false, wheelHeld = false;
    gas_ = brake_ = false;
    for (auto& [id, h] : holds_) {
        left |= h.part == Part::Left;
        right |= h.part == Part::Right;
        wheelHeld |= h.part == Part::Wheel;
        gas_ |= h.part == Part::Gas;
        brake_ |= h.part == Part::Brake;
    }
    // Unscaled time lets the wheel return to centre even while the game's time scale is zero.
    const float dt = engine().time().unscaledDeltaTime();
    if (!wheelHeld) {
        // At 400 degrees per second and a 0.02 s frame the step is 8 degrees; a remainder within
        // one step snaps to zero, so the wheel never swings past centre.
        float step = wheelReturnSpeed * dt;
        wheelAngle_ =
            std::abs(wheelAngle_) <= step ? 0.0f : wheelAngle_ - std::copysign(step, wheelAngle_);
    }
    switch (mode_) {
        case SteeringSettings::Mode::Tilt:
            steer_ = tiltSteer();
            break;
        case SteeringSettings::Mode::Buttons:
            // Holding both buttons cancels out to 0.
            steer_ = (right ? 1.0f : 0.0f) - (left ? 1.0f : 0.0f);
            break;
        case SteeringSettings::Mode::Wheel:
            // With a maximum turn of 180, a wheel angle of 90 steers 0.5. The floor of 1 avoids
            // dividing by zero.
            steer_ = std::clamp(wheelAngle_ / std::max(wheelMaxTurn, 1.0f), -1.0f, 1.0f);
            break;
    }
    if (wheelKnob) {
        if (auto* r = wheelKnob->getComponent<engine::UIRect>()) {
            float a = glm::radians(wheelAngle_);
            r->position = {std::sin(a) * knobRadius, -std::cos(a) * knobRadius};
        }
    }
}

// The getters return stored values, so a pedal held at this moment would otherwise keep reading as
// pressed.
void DrivingControls::onDisable() {
    holds_.clear();
    gas_ = brake_ = false;
    steer_ = wheelAngle_ = 0;
}

void DrivingControls::showMode() {
    setShown(steerLeft, mode_ == SteeringSettings::Mode::Buttons);
    setShown(steerRight, mode_ == SteeringSettings::Mode::Buttons);
    setShown(steeringWheel, mode_ == SteeringSettings::Mode::Wheel);
    // A control that went away lets go of its fingers.
    std::erase_if(holds_, [&](const auto& kv) {
        Part p = kv.second.part;
        if (p == Part::Left || p == Part::Right) return mode_ != SteeringSettings::Mode::Buttons;
        if (p == Part::Wheel) return mode_ != SteeringSettings::Mode::Wheel;
        return false;
    });
}

bool DrivingControls::shown(const engine::Object* o) const {
    return o && o->activeInHierarchy() && engine().ui().itemOf(*o);
}

DrivingControls::Part DrivingControls::partAt(Vec2 p) const {
    // Order is priority: where rectangles overlap, the earlier entry wins, pedals first.
    const std::pair<engine::Object*, Part> parts[] = {{gasPedal, Part::Gas},
                                                      {brakePedal, Part::Brake},
                                                      {steerLeft, Part::Left},
                                                      {steerRight, Part::Right},
                                                      {steeringWheel, Part::Wheel}};
    for (auto [o, part] : parts)
        if (shown(o) && engine().ui().itemOf(*o)->rect.contains(p)) return part;
    return Part::None;
}

// Degrees clockwise from straight up, as a finger turns the wheel on screen (y grows down).
float DrivingControls::angleAbout(const engine::Object& o, Vec2 p) const {
    const auto* item = engine().ui().itemOf(o);
    if (!item) return 0;
    Vec2 d = p - item->rect.center();
    // Right of the centre gives 90, left gives -90, straight below 180.
    return glm::degrees(std::atan2(d.x, -d.y));
}

void DrivingControls::readPointers() {
    auto& in = engine().input();
    for (const auto& e : in.pointerEvents()) {
        using T = engine::PointerEvent::Type;
        if (e.type == T::Down) {
            Part part = partAt(e.position);
            if (part == Part::None) continue;
            Hold h{part, 0};
            // Starting from the grab angle means the wheel turns only by later movement and does
            // not jump to the finger.
            if (part == Part::Wheel) h.lastAngle = angleAbout(*steeringWheel, e.position);
            holds_[e.id] = h;
        } else if (e.type == T::Up) {
            holds_.erase(e.id);
        } else if (auto it = holds_.find(e.id); it != holds_.end()) {
            Hold& h = it->second;
            if (h.part != Part::Wheel || !steeringWheel) continue;
            float a = angleAbout(*steeringWheel, e.position);
            float delta = a - h.lastAngle;
            // Across the bottom the angle jumps by a full turn.
            if (delta > 180) delta -= 360;
            // Going from 170 to -170 gives a delta of -340, which becomes the 20 degrees really
            // turned.
            if (delta < -180) delta += 360;
            // Stored even when the wheel is at its stop, so dragging back turns it at once.
            h.lastAngle = a;
            wheelAngle_ = std::clamp(wheelAngle_ + delta, -wheelMaxTurn, wheelMaxTurn);
        }
    }
    // The mouse can be released outside the window: trust the held state.
    if (!in.pointerHeld()) holds_.erase(0);
}

float DrivingControls::tiltSteer() const {
    // Without a sensor the tilt is made from the steering actions, which already reach the
    // vehicle by themselves: counted again here, a small push of a stick steered twice as far.
    if (!engine().input().tiltMeasured()) return 0;
    engine::Vec3 a = engine().input().acceleration();
    float g = glm::length(a);
    if (g < 0.1f) return 0;
    // Dividing by the length leaves only direction; the clamp keeps rounding from pushing asin out
    // of its domain.
    float deg = glm::degrees(std::asin(std::clamp(a.x / g, -1.0f, 1.0f)));
    float mag = std::abs(deg);
    if (mag <= tiltDeadZone) return 0;
    // Measured from the dead zone's edge, so steering starts from 0 without a step: with 3 and 45
    // degrees, a tilt of 24 gives 21 / 42 = 0.5.
    float share = (mag - tiltDeadZone) / std::max(tiltFullLock - tiltDeadZone, 1.0f);
    return std::clamp(std::copysign(share * tiltSensitivity, deg), -1.0f, 1.0f);
}

void DrivingControls::describe(engine::ComponentType<DrivingControls>& t) {
    t.field("steerLeft", &DrivingControls::steerLeft)
        .field("steerRight", &DrivingControls::steerRight)
        .field("steeringWheel", &DrivingControls::steeringWheel)
        .field("wheelKnob", &DrivingControls::wheelKnob)
        .field("gasPedal", &DrivingControls::gasPedal)
        .field("brakePedal", &DrivingControls::brakePedal)
        .field("tiltSensitivity", &DrivingControls::tiltSensitivity)
        .field("tiltDeadZone", &DrivingControls::tiltDeadZone)
        .field("tiltFullLock", &DrivingControls::tiltFullLock)
        .field("wheelMaxTurn", &DrivingControls::wheelMaxTurn)
        .field("wheelReturnSpeed", &DrivingControls::wheelReturnSpeed)
        .field("knobRadius", &DrivingControls::knobRadius);
}

}  // namespace vehicle
