// A tractor-like vehicle: four wheels on springs, a strong slow engine, brakes, a handbrake and
// reverse. The wheels are the four wheel objects' positions at start; they spin and steer on
// screen. Input comes from the player (keys, gamepad, on-screen controls) unless a driver such
// as the autopilot has taken over through setDriver().
#pragma once

#include <memory>
#include <optional>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "vehicle/drive_command.h"

namespace vehicle {

class Vehicle final : public engine::Component {
public:
    enum class Drive { Rear, Front, All };

    // Wheels: visual objects (children), their rest positions set where the wheels turn.
    engine::Object* wheelFrontLeft = nullptr;
    engine::Object* wheelFrontRight = nullptr;
    engine::Object* wheelRearLeft = nullptr;
    engine::Object* wheelRearRight = nullptr;
    float frontRadius = 0.35f;
    float rearRadius = 0.6f;

    // Tuning: each vehicle drives its own way.
    float mass = 1800;               // kg; 0 keeps the RigidBody's
    float engineForce = 9000;        // N at the wheels from standstill
    float enginePower = 60;          // kW: force falls off as power / speed
    float maxSpeed = 40;             // km/h forward
    float reverseSpeed = 12;         // km/h backward
    float brakeForce = 6000;         // N per wheel, full pedal
    float handbrakeForce = 9000;     // N per rear wheel
    float grip = 1.8f;               // tyre friction
    float steerAngle = 34;           // degrees at walking pace
    float steerAngleAtSpeed = 14;    // degrees at top speed
    float steerSpeed = 3.5f;         // full locks per second the input moves towards
    float suspensionStiffness = 28;  // per kg
    float suspensionDamping = 3.2f;
    float suspensionTravel = 0.25f;  // metres
    float antiRoll = 9000;           // N per metre of left/right spring difference
    float uprightAssist = 2.5f;      // torque per kg keeping the body level on rough ground
    float rollingResistance = 250;   // N brake when coasting
    // m/s² the engine holds a coasting vehicle back by, so it stops near where the throttle
    // was let go (from 10 m/s within about 15 m on the flat).
    float engineBraking = 3.0f;
    Drive drive = Drive::Rear;
    // The engine hum's pitch from idle to full revs.
    float idlePitch = 0.7f;
    float maxPitch = 1.6f;
    // Exhaust: a thin puff while the engine pulls, none while it idles or is shown on a stand.
    engine::ParticleSystem* smoke = nullptr;

    // Read by the dashboard and tests.
    float speedKmh() const;  // signed, forward positive
    float throttle() const { return lastThrottle_; }
    float steerInput() const { return steer_; }
    const DriveCommand& command() const { return command_; }
    engine::WheeledBody* wheels() const { return wheels_.get(); }
    engine::RigidBody* body() const { return body_; }

    // Another driver (the autopilot) takes over; std::nullopt hands back to the player.
    void setDriver(std::optional<DriveCommand> c) { driver_ = c; }
    bool driven() const { return driver_.has_value(); }
    const std::optional<DriveCommand>& driver() const { return driver_; }

    // Puts the vehicle here and stops it (start markers, resets).
    void placeAt(const engine::Vec3& position, const engine::Quat& rotation);
    void Reset();  // upright where it stands, a little above the ground

    static void describe(engine::ComponentType<Vehicle>& t);

private:
    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onDestroy() override;
    void onContactStart(const engine::ContactInfo& info) override;

    void build();
    DriveCommand playerCommand() const;
    void applyAntiRoll();
    void applyUpright();
    void updateSound();
    void updateSmoke();

    struct WheelVisual {
        engine::Object* object = nullptr;
        engine::Quat rest{1, 0, 0, 0};  // relative to the vehicle
    };
    engine::RigidBody* body_ = nullptr;
    std::unique_ptr<engine::WheeledBody> wheels_;
    WheelVisual visuals_[4];
    std::optional<DriveCommand> driver_;
    DriveCommand command_;
    float steer_ = 0;
    float lastThrottle_ = 0;
    double lastKnock_ = -1e9;
    float speedBefore_ = 0;  // m/s at the start of the last fixed step  // when the last knock
                             // rumbled (unscaled seconds)
    float rpm_ = 0;
};

}  // namespace vehicle
