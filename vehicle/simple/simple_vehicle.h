// The simple vehicle controller: a body on any number of axles (two wheels each), an engine
// with revolutions, an automatic gearbox, anti-lock brakes, switchable all-wheel drive,
// exhaust smoke and an engine sound. It knows nothing of who drives it: components on its
// object that implement DriverInput and LightingStep are called from its physics step, in the
// order transmission, engine, sound, lighting, smoke, inputs, before the driving forces are
// worked out, so the lights always see the brake of the step before.
#pragma once

#include <memory>
#include <vector>

#include "engine/audio/audio_source.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "vehicle/simple/drivetrain.h"

namespace vehicle::simple {

class SimpleVehicle;

// The driver's three values, as the input reader leaves them.
struct DriverValues {
    float xAxis = 0;      // steering, -1 left .. 1 right
    float yAxis = 0;      // pedal, -1 brake/back .. 1 throttle
    float direction = 0;  // 1 forward, 0 none, -1 backward
};

// The input reader: called once per physics step; it may set the brake and the two flags.
class DriverInput {
public:
    virtual ~DriverInput() = default;
    virtual void Main(SimpleVehicle& controller) = 0;
    virtual DriverValues values() const = 0;
};

// The rear-light step: called once per physics step, before the input reader.
class LightingStep {
public:
    virtual ~LightingStep() = default;
    virtual void Main(SimpleVehicle& controller) = 0;
};

// One simulated wheel. Left as the record it is: the controller fills every field when it
// builds its axles.
struct WheelInfo {
    int collider;               // the wheel's index in the wheeled body
    engine::Transform* visual;  // the visible wheel model, or null
    float torque;               // drive torque on this wheel, N m
    float brakeTorque;          // brake torque on this wheel, N m
    bool slip;                  // whether the wheel slips (anti-lock eases it off)
};

struct Axle {
    WheelInfo left;
    WheelInfo right;
    bool steering = false;
};

class SimpleVehicle final : public engine::Component {
public:
    // Axles front to back: the two wheel objects of each, whether it is driven and steers.
    std::vector<engine::Object*> leftWheels;
    std::vector<engine::Object*> rightWheels;
    std::vector<bool> axlePowered;  // the powered flag of each axle
    std::vector<bool> axleSteering;
    float wheelRadius = 0.45f;

    float mass = 2600;  // kg; 0 keeps the RigidBody's
    float maxSteerAngle = 32;
    float steerAngleAtSpeed = 10;  // degrees at 25 m/s
    float steerSpeed = 3;          // full locks per second
    float grip = 1.2f;
    float suspensionStiffness = 30;
    float suspensionDamping = 3.0f;
    float suspensionTravel = 0.25f;
    float antiRoll = 12000;  // N per metre of left/right spring difference
    float airDrag = 0.9f;    // N per (m/s)^2
    float rollingResistance = 180;

    // Gearbox and engine.
    std::vector<float> gearRatios{4.1f, 2.6f, 1.85f, 1.4f, 1.1f, 0.9f};
    float reverseRatio = 3.8f;
    float finalDrive = 6.0f;
    float shiftUpRpm = 5200;
    float shiftDownRpm = 2400;
    float idleRpm = 900;
    float peakRpm = 4200;
    float maxEngineRpm = 6200;
    float maxEngineTorque = 420;

    // Brakes and drive: the input reader sets `brake` and `brakeTorque`.
    bool abs = true;
    bool awd = false;
    bool brake = false;
    float brakeTorque = 0;        // N m per wheel while `brake` is set
    float maxBrakeTorque = 4200;  // N m per wheel
    float absSlip = 0.85f;        // wheel grip share under which anti-lock eases the brake

    engine::ParticleSystem* smoke = nullptr;
    engine::AudioSource* engineSound = nullptr;

    // The current state, after the last physics step.
    float speed() const { return std::abs(speed_); }  // m/s
    float signedSpeed() const { return speed_; }      // m/s, forward positive
    int currentGear() const { return gearbox_.gear(); }
    float currentRpm() const { return rpm_; }
    float throttle() const { return throttle_; }
    const std::vector<Axle>& axles() const { return axles_; }
    int axleCount() const { return static_cast<int>(axles_.size()); }
    bool axleIsPowered(int axle) const;
    void setAxlePowered(int axle, bool powered);
    engine::WheeledBody* wheels() const { return wheels_.get(); }
    engine::RigidBody* body() const { return body_; }
    DriverValues driver() const { return driver_; }

    // Upright where it stands, a little above the ground, stopped.
    void Reset();

    std::string validate() const override;
    static void describe(engine::ComponentType<SimpleVehicle>& t);

private:
    void start() override;
    void fixedUpdate() override;
    void update() override;
    void onDestroy() override;

    void build();
    void findHooks();
    void transmission(float dt);
    void engineStep(float dt);
    void sound();
    void smokeStep();
    void drive(float dt);
    void brakeWheel(WheelInfo& w, float torque);
    void applyAntiRoll();

    GearboxSetup gearboxSetup() const;
    EngineSetup engineSetup() const;

    engine::RigidBody* body_ = nullptr;
    std::unique_ptr<engine::WheeledBody> wheels_;
    std::vector<Axle> axles_;
    std::vector<engine::Quat> visualRest_;  // per wheel index, relative to the vehicle
    DriverInput* input_ = nullptr;
    LightingStep* lighting_ = nullptr;
    Gearbox gearbox_;
    DriverValues driver_;
    float speed_ = 0;
    float rpm_ = 0;
    float throttle_ = 0;
    float steer_ = 0;
};

}  // namespace vehicle::simple
