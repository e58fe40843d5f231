/*
 * Drives a wheeled rigid body from a driver's input. start builds the wheels from the scene
 * objects and looks up the optional input and lighting components on the same object. Each physics
 * step then measures the speed, picks the gear, works out the revolutions, feeds sound and smoke,
 * reads the driver and at last applies steering, drive and brake to the wheels. update copies the
 * simulated wheel poses to the visible wheels. The step and update do nothing until build has made
 * the wheels, or after onDestroy has dropped them.
 */
#include "vehicle/simple/simple_vehicle.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"

namespace vehicle::simple {

using engine::Quat;
using engine::Vec3;

namespace {

constexpr float kGravity = 9.81f;
constexpr float kStandstill = 0.6f;       // m/s
constexpr float kSteerFadeSpeed = 25.0f;  // m/s where steering reaches its narrow angle
constexpr float kAbsRelease = 0.35f;      // share of the brake left on a slipping wheel
constexpr float kHoldBrake = 0.3f;        // share of the full brake that holds it at rest

float moveTowards(float from, float to, float maxStep) {
    if (std::abs(to - from) <= maxStep) return to;
    return from + (to > from ? maxStep : -maxStep);
}

}  // namespace

// An axle outside the list counts as unpowered. The list is read on each step, so setAxlePowered
// takes effect at the next one.
bool SimpleVehicle::axleIsPowered(int axle) const {
    return axle >= 0 && axle < static_cast<int>(axlePowered.size()) &&
           axlePowered[static_cast<std::size_t>(axle)];
}

void SimpleVehicle::setAxlePowered(int axle, bool powered) {
    if (axle < 0 || axle >= static_cast<int>(axlePowered.size())) return;
    axlePowered[static_cast<std::size_t>(axle)] = powered;
}

// Built afresh from the fields at each call, so a changed ratio or shift point counts from the
// next step. shiftTime keeps the default of GearboxSetup.
GearboxSetup SimpleVehicle::gearboxSetup() const {
    GearboxSetup s;
    s.forwardRatios = gearRatios;
    s.reverseRatio = reverseRatio;
    s.finalDrive = finalDrive;
    s.shiftUpRpm = shiftUpRpm;
    s.shiftDownRpm = shiftDownRpm;
    return s;
}

EngineSetup SimpleVehicle::engineSetup() const {
    EngineSetup e;
    e.idleRpm = idleRpm;
    e.peakRpm = peakRpm;
    e.maxRpm = maxEngineRpm;
    e.maxTorque = maxEngineTorque;
    return e;
}

void SimpleVehicle::start() {
    build();
    findHooks();
    rpm_ = idleRpm;
}

void SimpleVehicle::onDestroy() {
    wheels_.reset();
}

// Takes the first component that implements each interface; one component may serve as both. The
// pointers do not own what they point at, and either may stay null.
void SimpleVehicle::findHooks() {
    input_ = nullptr;
    lighting_ = nullptr;
    for (const auto& c : object().components()) {
        if (!input_) input_ = dynamic_cast<DriverInput*>(c.get());
        if (!lighting_) lighting_ = dynamic_cast<LightingStep*>(c.get());
    }
}

void SimpleVehicle::build() {
    body_ = object().getComponent<engine::RigidBody>();
    if (!body_) body_ = object().addComponent<engine::RigidBody>();
    // A mass of 0 or less leaves the body's own mass as it is.
    if (mass > 0) body_->mass = mass;
    wheels_ = std::make_unique<engine::WheeledBody>(*body_);
    axles_.clear();
    visualRest_.clear();

    // Wheels beyond the shorter list are ignored. Axles without an entry of their own are filled
    // in as powered and not steering.
    const std::size_t count = std::min(leftWheels.size(), rightWheels.size());
    axlePowered.resize(count, true);
    axleSteering.resize(count, false);
    const Quat inv = glm::inverse(transform().rotation());
    // The springs carry the body at rest: each sags by g / (n k) under its share.
    const float sag = kGravity / (2.0f * static_cast<float>(std::max<std::size_t>(count, 1)) *
                                  std::max(suspensionStiffness, 1.0f));
    // Mounts the wheel above its modelled place by the spring's length at rest, so the loaded body
    // settles with the wheels where the scene shows them. With two axles and a stiffness of 50 the
    // sag is 9.81 / 200, about 0.05 m; a spring of 0.3 m is then mounted 0.25 m above the wheel's
    // centre.
    auto addWheel = [&](engine::Object* o) {
        engine::WheelSetup w;
        w.radius = wheelRadius;
        w.suspensionRest = std::max(0.3f, suspensionTravel + 0.05f);
        w.suspensionTravel = suspensionTravel;
        w.stiffness = suspensionStiffness;
        w.compressionDamping = suspensionDamping * 0.8f;
        w.relaxationDamping = suspensionDamping;
        w.frictionSlip = grip;
        w.rollInfluence = 0.05f;
        Vec3 local = o ? transform().inverseTransformPoint(o->transform().position()) : Vec3{};
        w.position = local + Vec3{0, w.suspensionRest - sag, 0};
        WheelInfo info{wheels_->addWheel(w), o ? &o->transform() : nullptr, 0, 0, false};
        // The wheel's rotation relative to the body. update looks it up by collider number, so
        // there must be one entry per wheel, in the order the wheels are added, even for a missing
        // object.
        visualRest_.push_back(o ? inv * o->transform().rotation() : Quat{1, 0, 0, 0});
        return info;
    };
    for (std::size_t i = 0; i < count; ++i) {
        Axle a;
        a.left = addWheel(leftWheels[i]);
        a.right = addWheel(rightWheels[i]);
        // Copied here, unlike axlePowered: a later change to axleSteering does not reach the
        // wheels until build runs again.
        a.steering = axleSteering[i];
        axles_.push_back(a);
    }
}

// Returns the first problem found, or an empty string. The radius must be above 0 because
// engineStep and brakeWheel divide by it.
std::string SimpleVehicle::validate() const {
    if (leftWheels.size() != rightWheels.size())
        return "leftWheels and rightWheels must name one wheel each per axle";
    if (leftWheels.empty()) return "a vehicle needs at least one axle";
    for (std::size_t i = 0; i < leftWheels.size(); ++i)
        if (!leftWheels[i] || !rightWheels[i])
            return "axle " + std::to_string(i) + " is missing a wheel object";
    if (gearRatios.size() > static_cast<std::size_t>(kMaxForwardGears))
        return "at most " + std::to_string(kMaxForwardGears) + " forward gears";
    if (wheelRadius <= 0) return "wheelRadius must be above 0";
    return {};
}

// The order matters. The speed comes first because the gear, the engine and drive all use it. The
// driver is read late, so the gear and the revolutions answer to the previous step's values while
// drive gets the fresh ones; sound and smoke likewise use the throttle left by the previous drive.
void SimpleVehicle::fixedUpdate() {
    if (!wheels_) return;
    const float dt = engine::Time::fixedDeltaTime;
    speed_ = wheels_->forwardSpeed();
    transmission(dt);
    engineStep(dt);
    sound();
    if (lighting_) lighting_->Main(*this);
    smokeStep();
    if (input_) {
        input_->Main(*this);
        driver_ = input_->values();
    } else {
        driver_ = {};
    }
    drive(dt);
}

void SimpleVehicle::transmission(float dt) {
    gearbox_.step(gearboxSetup(), driver_.direction, speed_, rpm_, dt);
}

// Takes the wheel revolutions from the body's speed, not from the wheels' own spin, so a spinning
// wheel does not raise them. At 10 m/s on a radius of 0.5 m the wheels turn at 20 rad/s, about 191
// rpm. The pedal goes in without its sign, since backing up needs throttle too.
void SimpleVehicle::engineStep(float dt) {
    const float wheelRpm = speed_ / wheelRadius * 60.0f / 6.2831853f;
    rpm_ = engineRpm(engineSetup(), rpm_, wheelRpm, Gearbox::ratio(gearboxSetup(), currentGear()),
                     finalDrive, std::abs(driver_.yAxis), dt);
}

// Pitch runs from 0.7 at idle to 1.8 at the limit. With idle at 900 and the limit at 6200, 3550
// rpm is a share of 0.5 and gives 1.25. The lower bound of 1 on the range avoids a division by
// zero.
void SimpleVehicle::sound() {
    if (!engineSound) return;
    const float share =
        std::clamp((rpm_ - idleRpm) / std::max(maxEngineRpm - idleRpm, 1.0f), 0.0f, 1.0f);
    engineSound->pitch = 0.7f + 1.1f * share;
    engineSound->volume = 0.35f + 0.35f * share + 0.2f * throttle_;
}

void SimpleVehicle::smokeStep() {
    if (!smoke) return;
    // A wisp at idle, a light plume under load: a farm diesel in good order, not a fire.
    smoke->emitting = true;
    smoke->rate = 2.0f + 12.0f * throttle_;
}

// Sets one wheel's brake and records its slip, which is noted even with no brake on or with
// anti-lock off. A low skid value means little grip. The test is made anew each step, so the full
// torque returns once the wheel grips: 1000 N m drops to 350 while it slides. Dividing by the
// radius turns torque into force at the tread.
void SimpleVehicle::brakeWheel(WheelInfo& w, float torque) {
    const engine::WheelState& s = wheels_->wheel(w.collider);
    w.slip = s.grounded && s.skid < absSlip;
    float applied = torque;
    // Anti-lock: a wheel that slides under the brake gets most of it taken off for a step.
    if (abs && torque > 0 && w.slip) applied = torque * kAbsRelease;
    w.brakeTorque = applied;
    wheels_->setBrake(w.collider, applied / wheelRadius);
}

void SimpleVehicle::drive(float dt) {
    const DriverValues in = driver_;
    // steer_ runs from -1 to 1 and moves at a limited rate, so a key press does not snap the
    // wheels over. The angle then narrows with speed in either direction: with 35 degrees at rest
    // and 10 at speed, full lock at 12.5 m/s is 22.5.
    steer_ = moveTowards(steer_, std::clamp(in.xAxis, -1.0f, 1.0f), steerSpeed * dt);
    const float share = std::clamp(std::abs(speed_) / kSteerFadeSpeed, 0.0f, 1.0f);
    const float angle = steer_ * (maxSteerAngle + (steerAngleAtSpeed - maxSteerAngle) * share);

    const int gear = currentGear();
    const float ratio = Gearbox::ratio(gearboxSetup(), gear);
    float pedal = 0, service = 0;
    // The same axis is throttle or brake depending on the gear: against the gear's direction it
    // brakes. In reverse the pedal is still positive, as the negative ratio turns the torque
    // round. Neutral passes on no throttle.
    if (gear >= kFirstGear) {
        pedal = std::max(in.yAxis, 0.0f);
        service = std::max(-in.yAxis, 0.0f) * maxBrakeTorque;
    } else if (gear == kReverseGear) {
        pedal = std::max(-in.yAxis, 0.0f);
        service = std::max(in.yAxis, 0.0f) * maxBrakeTorque;
    } else if (in.yAxis > 0 && speed_ < -kStandstill) {
        service = in.yAxis * maxBrakeTorque;  // rolling back with the throttle down: stop first
    }
    // The larger of the two brakes counts, not their sum. With neither brake nor pedal, a nearly
    // stopped vehicle is held so it does not creep on a slope, and a rolling one gets its rolling
    // resistance as a light brake. That force is multiplied by the radius because brakeWheel
    // divides by it again.
    float brakeTotal = std::max(brake ? brakeTorque : 0.0f, service);
    if (pedal <= 0.01f && brakeTotal <= 0 && std::abs(speed_) < kStandstill)
        brakeTotal = kHoldBrake * maxBrakeTorque;
    else if (pedal <= 0.01f && brakeTotal <= 0)
        brakeTotal = rollingResistance * wheelRadius;
    if (brakeTotal > 0) pedal = 0;  // the brake wins over the throttle
    throttle_ = pedal;

    int poweredWheels = 0;
    for (int i = 0; i < axleCount(); ++i)
        if (awd || axleIsPowered(i)) poweredWheels += 2;
    // The torque is split evenly over the powered wheels: 520 N m at full pedal through 4.1 and
    // 3.6 gives about 7675, or 1919 for each of four. The brake torque is not split; each wheel
    // gets the whole value. With no powered axle the check below avoids dividing by zero.
    const float wheelTorque = engineTorque(engineSetup(), rpm_) * pedal * ratio * finalDrive;
    for (int i = 0; i < axleCount(); ++i) {
        Axle& a = axles_[static_cast<std::size_t>(i)];
        const bool powered = awd || axleIsPowered(i);
        for (WheelInfo* w : {&a.left, &a.right}) {
            wheels_->setSteering(w->collider, a.steering ? angle : 0.0f);
            w->torque = powered && poweredWheels > 0 ? wheelTorque / poweredWheels : 0.0f;
            wheels_->setEngineForce(w->collider, w->torque / wheelRadius);
            brakeWheel(*w, brakeTotal);
        }
    }

    const Vec3 v = body_->velocity();
    const float vlen = glm::length(v);
    // Drag grows with the square of the speed: at 20 m/s an airDrag of 0.5 gives 200 N against the
    // motion.
    if (vlen > 0.1f) body_->addForce(-v * (airDrag * vlen));
    applyAntiRoll();
}

// Applies an equal and opposite pair of forces per axle, which resists roll without lifting the
// body. With lengths of 0.20 left and 0.26 right and an antiRoll of 10000, the left gets 600 N up
// and the right 600 N down. An axle with a wheel off the ground is skipped.
void SimpleVehicle::applyAntiRoll() {
    if (antiRoll <= 0) return;
    const Vec3 up = transform().up();
    for (const Axle& a : axles_) {
        const auto& l = wheels_->wheel(a.left.collider);
        const auto& r = wheels_->wheel(a.right.collider);
        if (!l.grounded || !r.grounded) continue;
        // The more compressed side is pushed up, the other pulled down.
        const float diff = r.suspensionLength - l.suspensionLength;
        const Vec3 f = up * (diff * antiRoll);
        body_->addForceAtPosition(f, l.position);
        body_->addForceAtPosition(-f, r.position);
    }
}

void SimpleVehicle::update() {
    if (!wheels_) return;
    for (const Axle& a : axles_) {
        for (const WheelInfo* w : {&a.left, &a.right}) {
            const auto& s = wheels_->wheel(w->collider);
            // A wheel without a visible object, or with no suspension length yet, is left where it
            // is.
            if (!w->visual || s.suspensionLength <= 0) continue;
            w->visual->setPosition(s.position);
            // The rest rotation applies first, so a wheel modelled on other axes than the body's
            // keeps its look.
            w->visual->setRotation(s.rotation * visualRest_[static_cast<std::size_t>(w->collider)]);
        }
    }
}

// Puts the vehicle upright 1 m higher with its heading kept, or facing kForward when it points
// straight up or down. The velocities are cleared so it does not carry on its old motion, and the
// gearbox returns to neutral. The engine's revolutions are left alone.
void SimpleVehicle::Reset() {
    Vec3 f = transform().forward();
    f.y = 0;
    if (glm::length(f) < 1e-3f) f = engine::kForward;
    transform().setPosition(transform().position() + Vec3{0, 1.0f, 0});
    transform().setRotation(engine::lookRotation(glm::normalize(f)));
    if (body_) {
        body_->setVelocity({0, 0, 0});
        body_->setAngularVelocity({0, 0, 0});
    }
    gearbox_.reset();
    steer_ = 0;
}

// Spring, damping and grip values are copied into the wheels by build, so changing them later has
// no effect until it runs again; the torques, gear ratios and brake settings are read at each
// step.
void SimpleVehicle::describe(engine::ComponentType<SimpleVehicle>& t) {
    t.field("leftWheels", &SimpleVehicle::leftWheels)
        .field("rightWheels", &SimpleVehicle::rightWheels)
        .field("axlePowered", &SimpleVehicle::axlePowered)
        .field("axleSteering", &SimpleVehicle::axleSteering)
        .field("wheelRadius", &SimpleVehicle::wheelRadius)
        .field("mass", &SimpleVehicle::mass)
        .field("maxSteerAngle", &SimpleVehicle::maxSteerAngle)
        .field("steerAngleAtSpeed", &SimpleVehicle::steerAngleAtSpeed)
        .field("steerSpeed", &SimpleVehicle::steerSpeed)
        .field("grip", &SimpleVehicle::grip)
        .field("suspensionStiffness", &SimpleVehicle::suspensionStiffness)
        .field("suspensionDamping", &SimpleVehicle::suspensionDamping)
        .field("suspensionTravel", &SimpleVehicle::suspensionTravel)
        .field("antiRoll", &SimpleVehicle::antiRoll)
        .field("airDrag", &SimpleVehicle::airDrag)
        .field("rollingResistance", &SimpleVehicle::rollingResistance)
        .field("gearRatios", &SimpleVehicle::gearRatios)
        .field("reverseRatio", &SimpleVehicle::reverseRatio)
        .field("finalDrive", &SimpleVehicle::finalDrive)
        .field("shiftUpRpm", &SimpleVehicle::shiftUpRpm)
        .field("shiftDownRpm", &SimpleVehicle::shiftDownRpm)
        .field("idleRpm", &SimpleVehicle::idleRpm)
        .field("peakRpm", &SimpleVehicle::peakRpm)
        .field("maxEngineRpm", &SimpleVehicle::maxEngineRpm)
        .field("maxEngineTorque", &SimpleVehicle::maxEngineTorque)
        .field("abs", &SimpleVehicle::abs)
        .field("awd", &SimpleVehicle::awd)
        .field("brake", &SimpleVehicle::brake)
        .field("brakeTorque", &SimpleVehicle::brakeTorque)
        .field("maxBrakeTorque", &SimpleVehicle::maxBrakeTorque)
        .field("absSlip", &SimpleVehicle::absSlip)
        .field("smoke", &SimpleVehicle::smoke)
        .field("engineSound", &SimpleVehicle::engineSound)
        .operation("Reset", &SimpleVehicle::Reset);
}

}  // namespace vehicle::simple
