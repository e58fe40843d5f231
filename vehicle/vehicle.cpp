/*
 * Drives a four-wheeled body through a WheeledBody that is built at start. Each fixed step takes
 * one command, from the driver set through setDriver() or else from the player, and turns it into
 * steering, engine force and brakes per wheel, then adds anti-roll and uprighting forces. The
 * frame update moves the wheel models and feeds sound and smoke from the last step's engine share.
 * Wheel indices run front left, front right, rear left, rear right, and a null wheels_ makes both
 * updates return at once.
 */
#include "vehicle/vehicle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "vehicle/driving_controls.h"

namespace vehicle {

using engine::Quat;
using engine::Vec3;

namespace {

constexpr float kGravity = 9.81f;
constexpr float kStopped = 0.8f;  // m/s: below this brake means reverse, no input means hold

float moveTowards(float from, float to, float maxStep) {
    if (std::abs(to - from) <= maxStep) return to;
    return from + (to > from ? maxStep : -maxStep);
}

// Full force up to 85 % of the limit, then fading to nothing at it.
float taper(float speed, float limit) {
    if (limit <= 0) return 0;
    // With a limit of 11.1 m/s, 10 m/s leaves about 0.66. The clamp gives full force while moving
    // the other way and none above the limit.
    return std::clamp((limit - speed) / (0.15f * limit), 0.0f, 1.0f);
}

}  // namespace

float Vehicle::speedKmh() const {
    return wheels_ ? wheels_->forwardSpeed() * 3.6f : 0.0f;
}

void Vehicle::start() {
    build();
}

void Vehicle::onDestroy() {
    wheels_.reset();
}

void Vehicle::build() {
    body_ = object().getComponent<engine::RigidBody>();
    if (!body_) body_ = object().addComponent<engine::RigidBody>();
    if (mass > 0) body_->mass = mass;
    wheels_ = std::make_unique<engine::WheeledBody>(*body_);

    engine::Object* objects[4] = {wheelFrontLeft, wheelFrontRight, wheelRearLeft, wheelRearRight};
    const Quat inv = glm::inverse(transform().rotation());
    // The springs carry the body at rest: each sags by g / (4 k) under its share.
    const float sag = kGravity / (4.0f * std::max(suspensionStiffness, 1.0f));
    for (int i = 0; i < 4; ++i) {
        visuals_[i] = {};
        engine::WheelSetup w;
        w.front = i < 2;
        w.radius = w.front ? frontRadius : rearRadius;
        w.suspensionRest = std::max(0.3f, suspensionTravel + 0.05f);
        w.suspensionTravel = suspensionTravel;
        w.stiffness = suspensionStiffness;
        w.compressionDamping = suspensionDamping * 0.8f;
        w.relaxationDamping = suspensionDamping;
        w.frictionSlip = grip;
        w.rollInfluence = 0.05f;
        if (engine::Object* o = objects[i]) {
            Vec3 local = transform().inverseTransformPoint(o->transform().position());
            // The mount sits above the wheel centre by the spring's rest length less its sag, so
            // the loaded wheel settles where the model stands. With stiffness 28 the sag is 9.81 /
            // 112, about 0.088 m, and the mount is 0.3 - 0.088 = 0.212 m up.
            w.position = local + Vec3{0, w.suspensionRest - sag, 0};
            visuals_[i] = {o, inv * o->transform().rotation()};
        } else {
            // A missing wheel object: a plain corner so the vehicle still drives.
            w.position = {i % 2 ? 0.8f : -0.8f, 0.3f, i < 2 ? 1.2f : -1.0f};
        }
        wheels_->addWheel(w);
    }
}

// A knock the driver feels: the pad rumbles (a phone vibrates) when the vehicle runs into
// something, harder the faster it goes. The ground it drives on is no knock, nor is a touch at
// walking pace, and a crash that bounces rumbles once.
void Vehicle::onContactStart(const engine::ContactInfo& info) {
    constexpr float kKnockSpeed = 2.5f;  // m/s
    constexpr double kKnockGap = 0.5;    // s
    if (!body_ || driven() || !info.other || info.other->getComponent<engine::TerrainCollider>())
        return;
    // The speed before this step's impact, which the impact has already taken away.
    const float speed = std::max(speedBefore_, glm::length(body_->velocity()));
    const double now = engine().time().unscaledTime();
    if (speed < kKnockSpeed || now - lastKnock_ < kKnockGap) return;
    lastKnock_ = now;
    const float strength = std::clamp(speed / 10.0f, 0.3f, 1.0f);
    engine().input().rumble(strength * 0.6f, strength, 200);
}

// Keys and on-screen controls are merged: steering is summed and then clamped, while each pedal
// takes the stronger of the two. The vertical axis by itself yields throttle or brake, not both.
DriveCommand Vehicle::playerCommand() const {
    auto& in = engine().input();
    DriveCommand c;
    float h = in.axis("Horizontal");
    float v = in.axis("Vertical");
    c.steer = h;
    c.throttle = std::max(v, 0.0f);
    c.brake = std::max(-v, 0.0f);
    c.handbrake = in.action("handbrake");
    if (auto* controls = engine().firstLive<DrivingControls>()) {
        c.steer += controls->steer();
        c.throttle = std::max(c.throttle, controls->gas());
        c.brake = std::max(c.brake, controls->brake());
    }
    c.steer = std::clamp(c.steer, -1.0f, 1.0f);
    return c;
}

void Vehicle::fixedUpdate() {
    if (!wheels_) return;
    speedBefore_ = body_ ? glm::length(body_->velocity()) : 0.0f;
    const float dt = engine::Time::fixedDeltaTime;
    DriveCommand in = driver_ ? *driver_ : playerCommand();
    // setDriver() stores its command unchecked, so the ranges are enforced here for both sources.
    in.steer = std::clamp(in.steer, -1.0f, 1.0f);
    in.throttle = std::clamp(in.throttle, 0.0f, 1.0f);
    in.brake = std::clamp(in.brake, 0.0f, 1.0f);
    command_ = in;

    // Wheels come back to centre faster than they turn in: the vehicle settles by itself.
    bool returning = std::abs(in.steer) < std::abs(steer_) || in.steer * steer_ < 0;
    // With steerSpeed 3.5 and a step of 0.02 s the wheels move 0.07 of full lock turning in and
    // 0.112 coming back. Steering to the other side counts as coming back until the centre is
    // passed.
    steer_ = moveTowards(steer_, in.steer, steerSpeed * dt * (returning ? 1.6f : 1.0f));

    const float v = wheels_->forwardSpeed();
    const float vmax = maxSpeed / 3.6f, vrev = reverseSpeed / 3.6f;
    const float speedShare = std::clamp(std::abs(v) / std::max(vmax, 0.1f), 0.0f, 1.0f);
    // The lock narrows linearly with speed: from 34 to 14 degrees, half of maxSpeed allows 24.
    const float angle = steer_ * (steerAngle + (steerAngleAtSpeed - steerAngle) * speedShare);
    for (int i = 0; i < 2; ++i)
        wheels_->setSteering(i, angle);

    float force = 0, brake = 0;
    const float powerLimit = enginePower * 1000.0f;
    // Up to 60000 / 9000, about 6.7 m/s, engineForce is the cap; beyond it power is, so 8 m/s gets
    // 7500 N. The floor of 0.5 m/s keeps the division finite at standstill and the force positive
    // while rolling back slowly.
    if (in.throttle > 0.01f) {
        if (v < -kStopped)
            brake = brakeForce * in.throttle;  // rolling back: stop first
        else
            force = in.throttle * std::min(engineForce, powerLimit / std::max(v, 0.5f)) *
                    taper(v, vmax);
    }
    // The pedal brakes while rolling forward, and below kStopped it pushes backwards with 60 % of
    // engineForce, 5400 N by default. Held throttle blocks that push, so the pedals do not fight.
    if (in.brake > 0.01f) {
        if (v > kStopped)
            brake = std::max(brake, brakeForce * in.brake);
        else if (in.throttle <= 0.01f)
            force = -in.brake * 0.6f * engineForce * taper(-v, vrev);
    }
    const bool idle = in.throttle <= 0.01f && in.brake <= 0.01f;
    // Coasting with the defaults brakes each wheel by 250 + 3 * 1800 / 4 = 1600 N; the quarter
    // shares the mass over four wheels. Below kStopped a firmer 3600 N keeps the vehicle from
    // creeping.
    if (idle)
        brake = std::abs(v) < kStopped ? brakeForce * 0.6f
                                       : rollingResistance + engineBraking * body_->mass / 4.0f;
    // Downhill the engine holds the speed near its limit.
    if (v > vmax * 1.05f) brake = std::max(brake, brakeForce * 0.3f);
    lastThrottle_ = force != 0 ? std::abs(force) / std::max(engineForce, 1.0f) : 0.0f;

    int driven = drive == Drive::All ? 4 : 2;
    for (int i = 0; i < wheels_->wheelCount(); ++i) {
        bool front = i < 2;
        // For two-wheel drive this is true when the wheel is on the driven axle: with Rear the
        // inner comparison is false, which equals front only for rear wheels.
        bool powered = drive == Drive::All || (drive == Drive::Front) == front;
        float f = powered ? force / static_cast<float>(driven) : 0.0f;
        float b = brake;
        // The handbrake replaces the pedal's brake on the rear wheels and cuts their drive; driven
        // front wheels keep pulling.
        if (in.handbrake && !front) {
            f = 0;
            b = handbrakeForce;
        }
        // Bullet brakes only wheels without engine force.
        wheels_->setEngineForce(i, f);
        wheels_->setBrake(i, b);
    }
    applyAntiRoll();
    applyUpright();
}

void Vehicle::applyAntiRoll() {
    if (antiRoll <= 0 || wheels_->wheelCount() < 4) return;
    const Vec3 up = transform().up();
    for (int axle = 0; axle < 2; ++axle) {
        const auto& l = wheels_->wheel(axle * 2);
        const auto& r = wheels_->wheel(axle * 2 + 1);
        if (!l.grounded || !r.grounded) continue;
        // The more compressed side is pushed up, the other pulled down.
        float diff = r.suspensionLength - l.suspensionLength;
        // Springs of 0.20 m left and 0.25 m right give 0.05 * 9000 = 450 N up on the left and the
        // same down on the right, so the pair rolls the body without lifting it.
        Vec3 f = up * (diff * antiRoll);
        body_->addForceAtPosition(f, l.position);
        body_->addForceAtPosition(-f, r.position);
    }
}

void Vehicle::applyUpright() {
    if (uprightAssist <= 0) return;
    const Vec3 up = transform().up();
    // Rounding can take up.y a hair past 1, where acos returns NaN.
    float tilt = std::acos(std::clamp(up.y, -1.0f, 1.0f));
    // Only when it leans hard or leaves the ground: slopes are driven on the springs.
    if (wheels_->groundedWheels() == 4 && tilt < glm::radians(30.0f)) return;
    // The cross product's length is the sine of the tilt, so the righting torque is zero when
    // level, half its peak at 30 degrees and greatest at 90.
    Vec3 axis = glm::cross(up, engine::kUp);
    float mass = std::max(body_->mass, 1.0f);
    Vec3 spin = body_->angularVelocity();
    // Yaw is left out so that the damping does not slow a turn.
    Vec3 level = spin - engine::kUp * glm::dot(spin, engine::kUp);  // roll and pitch only
    body_->addTorque(axis * (uprightAssist * mass * kGravity * 0.5f) -
                     level * (uprightAssist * mass * 0.3f));
}

void Vehicle::update() {
    if (!wheels_) return;
    for (int i = 0; i < 4 && i < wheels_->wheelCount(); ++i) {
        const auto& s = wheels_->wheel(i);
        auto& vis = visuals_[i];
        if (!vis.object || s.suspensionLength <= 0) continue;
        vis.object->transform().setPosition(s.position);
        // The rest rotation is applied first, so a model keeps its own orientation under the
        // simulated steering and spin.
        vis.object->transform().setRotation(s.rotation * vis.rest);
    }
    updateSound();
    updateSmoke();
}

void Vehicle::updateSmoke() {
    if (!smoke) return;
    const bool pulling = lastThrottle_ > 0.05f && body_ && !body_->isKinematic;
    smoke->emitting = pulling;
    smoke->rate = 3.0f + 9.0f * lastThrottle_;
}

void Vehicle::updateSound() {
    static const engine::ComponentInfo* audio = nullptr;
    // Looked up by name and cached for all vehicles; a failed lookup is tried again on the next
    // call. The registry lets the fields be set without the source's type.
    if (!audio) audio = engine::Registry::global().find("AudioSource");
    if (!audio) return;
    engine::Component* src = object().getComponent(*audio);
    if (!src) return;
    const float dt = engine().time().deltaTime();
    float share = std::clamp(std::abs(speedKmh()) / std::max(maxSpeed, 1.0f), 0.0f, 1.0f);
    float target = std::clamp(0.15f + 0.55f * share + 0.3f * lastThrottle_, 0.0f, 1.0f);
    // rpm_ is a share from 0 to 1, not revolutions. It closes 4 * dt of the gap each frame, and
    // the clamp prevents overshoot on frames longer than a quarter second.
    rpm_ += (target - rpm_) * std::clamp(dt * 4.0f, 0.0f, 1.0f);
    if (auto* f = audio->field("pitch"))
        f->set(*src, engine::FieldValue::Scalar{idlePitch + (maxPitch - idlePitch) * rpm_});
    if (auto* f = audio->field("volume"))
        f->set(*src, engine::FieldValue::Scalar{0.45f + 0.4f * rpm_});
}

void Vehicle::placeAt(const Vec3& position, const Quat& rotation) {
    transform().setPosition(position);
    transform().setRotation(rotation);
    steer_ = 0;
}

void Vehicle::Reset() {
    Vec3 f = transform().forward();
    f.y = 0;
    // Pointing straight up or down leaves no level heading, and normalising a zero vector would
    // give NaN.
    if (glm::length(f) < 1e-3f) f = engine::kForward;
    placeAt(transform().position() + Vec3{0, 1.0f, 0}, engine::lookRotation(glm::normalize(f)));
}

void Vehicle::describe(engine::ComponentType<Vehicle>& t) {
    t.field("wheelFrontLeft", &Vehicle::wheelFrontLeft)
        .field("wheelFrontRight", &Vehicle::wheelFrontRight)
        .field("wheelRearLeft", &Vehicle::wheelRearLeft)
        .field("wheelRearRight", &Vehicle::wheelRearRight)
        .field("frontRadius", &Vehicle::frontRadius)
        .field("rearRadius", &Vehicle::rearRadius)
        .field("smoke", &Vehicle::smoke)
        .field("mass", &Vehicle::mass)
        .field("engineForce", &Vehicle::engineForce)
        .field("enginePower", &Vehicle::enginePower)
        .field("maxSpeed", &Vehicle::maxSpeed)
        .field("reverseSpeed", &Vehicle::reverseSpeed)
        .field("brakeForce", &Vehicle::brakeForce)
        .field("handbrakeForce", &Vehicle::handbrakeForce)
        .field("grip", &Vehicle::grip)
        .field("steerAngle", &Vehicle::steerAngle)
        .field("steerAngleAtSpeed", &Vehicle::steerAngleAtSpeed)
        .field("steerSpeed", &Vehicle::steerSpeed)
        .field("suspensionStiffness", &Vehicle::suspensionStiffness)
        .field("suspensionDamping", &Vehicle::suspensionDamping)
        .field("suspensionTravel", &Vehicle::suspensionTravel)
        .field("antiRoll", &Vehicle::antiRoll)
        .field("uprightAssist", &Vehicle::uprightAssist)
        .field("rollingResistance", &Vehicle::rollingResistance)
        .field("engineBraking", &Vehicle::engineBraking)
        .field("drive", &Vehicle::drive, {"Rear", "Front", "All"})
        .field("idlePitch", &Vehicle::idlePitch)
        .field("maxPitch", &Vehicle::maxPitch)
        .operation("Reset", &Vehicle::Reset);
}

}  // namespace vehicle
