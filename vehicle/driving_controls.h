// The on-screen driving controls, on a UI object the game switches on and off. Gas and brake
// pedals sit on the right; on the left, steer-left and steer-right buttons, or a steering
// wheel to drag round; in tilt mode the device's tilt steers. Which shows follows the shared
// steering settings every frame. Every finger is tracked on its own, so gas and steering can
// be held together.
#pragma once

#include <map>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "vehicle/steering_settings.h"

namespace vehicle {

class DrivingControls final : public engine::Component {
public:
    engine::Object* steerLeft = nullptr;
    engine::Object* steerRight = nullptr;
    engine::Object* steeringWheel = nullptr;
    engine::Object* wheelKnob = nullptr;  // a mark on the wheel's rim that shows its turn
    engine::Object* gasPedal = nullptr;
    engine::Object* brakePedal = nullptr;

    float tiltSensitivity = 1.0f;
    float tiltDeadZone = 3.0f;        // degrees of tilt that do nothing
    float tiltFullLock = 45.0f;       // degrees of tilt for full lock
    float wheelMaxTurn = 180.0f;      // degrees the wheel turns each way
    float wheelReturnSpeed = 400.0f;  // degrees per second back to centre when let go
    float knobRadius = 70.0f;         // canvas units from the wheel's centre

    float steer() const { return steer_; }  // -1..1
    float gas() const { return gas_ ? 1.0f : 0.0f; }
    float brake() const { return brake_ ? 1.0f : 0.0f; }
    float wheelAngle() const { return wheelAngle_; }
    SteeringSettings::Mode mode() const { return mode_; }

    static void describe(engine::ComponentType<DrivingControls>& t);

private:
    enum class Part { None, Left, Right, Wheel, Gas, Brake };
    struct Hold {
        Part part = Part::None;
        float lastAngle = 0;  // wheel grabs: pointer angle about the wheel's centre
    };

    void update() override;
    void onDisable() override;
    void showMode();
    void readPointers();
    Part partAt(engine::Vec2 p) const;
    bool shown(const engine::Object* o) const;
    float angleAbout(const engine::Object& o, engine::Vec2 p) const;
    float tiltSteer() const;

    std::map<int, Hold> holds_;
    SteeringSettings::Mode mode_ = SteeringSettings::Mode::Tilt;
    float steer_ = 0;
    float wheelAngle_ = 0;
    bool gas_ = false, brake_ = false;
};

}  // namespace vehicle
