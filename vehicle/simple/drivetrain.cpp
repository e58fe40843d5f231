/*
 * Turns the driver's wish and the speed into a gear, and the gear into engine revolutions and
 * torque. The functions work on the setup passed in; the lasting state is the gearbox's gear and
 * shift timer, while the caller keeps the revolutions and hands them back each step. Those of the
 * last step decide the next shift.
 */
#include "vehicle/simple/drivetrain.h"

#include <algorithm>
#include <cmath>

namespace vehicle::simple {

namespace {
constexpr float kStandstill = 0.6f;  // m/s under which the box may change direction
}

int Gearbox::topGear(const GearboxSetup& s) {
    int forward = std::min(static_cast<int>(s.forwardRatios.size()), kMaxForwardGears);
    return kNeutralGear + forward;
}

float Gearbox::ratio(const GearboxSetup& s, int gear) {
    if (gear == kReverseGear) return -s.reverseRatio;
    if (gear <= kNeutralGear || gear > topGear(s)) return 0;
    // With the six default ratios the top gear is 7, which reads index 5, 0.9.
    return s.forwardRatios[static_cast<std::size_t>(gear - kFirstGear)];
}

void Gearbox::step(const GearboxSetup& s, float direction, float speed, float rpm, float dt) {
    cooldown_ = std::max(0.0f, cooldown_ - dt);
    const int top = topGear(s);
    if (top < kFirstGear) {  // no forward gear: only reverse and neutral
        gear_ = direction < 0 ? kReverseGear : kNeutralGear;
        return;
    }
    if (direction > 0) {
        // Rolling backwards the brakes stop the vehicle first; then first gear goes in.
        if (gear_ < kFirstGear && speed > -kStandstill) gear_ = kFirstGear, cooldown_ = s.shiftTime;
    } else if (direction < 0) {
        if (gear_ != kReverseGear && speed < kStandstill) gear_ = kReverseGear;
    } else if (std::abs(speed) < kStandstill * 0.5f) {
        gear_ = kNeutralGear;
    }
    if (gear_ < kFirstGear || cooldown_ > 0) return;
    // The two limits must lie further apart than a ratio step: at 5200 rpm, going from 4.1 to 2.6
    // leaves about 3298, still above 2400, so the box does not shift straight back.
    if (rpm > s.shiftUpRpm && gear_ < top) {
        ++gear_;
        cooldown_ = s.shiftTime;
    } else if (rpm < s.shiftDownRpm && gear_ > kFirstGear) {
        --gear_;
        cooldown_ = s.shiftTime;
    }
}

float engineTorque(const EngineSetup& e, float rpm) {
    if (rpm >= e.maxRpm) return 0;
    const float peak = std::max(e.peakRpm, 1.0f);
    if (rpm <= peak) {
        float share = std::clamp(rpm / peak, 0.0f, 1.0f);
        // A quarter sine from 60% to 100%: the defaults give about 381 N m at 900 rpm.
        return e.maxTorque * (0.6f + 0.4f * std::sin(share * 1.5707963f));
    }
    float past = (rpm - peak) / std::max(e.maxRpm - peak, 1.0f);
    return e.maxTorque * (1.0f - 0.35f * past);
}

float engineRpm(const EngineSetup& e, float previousRpm, float wheelRpm, float gearRatio,
                float finalDrive, float throttle, float dt) {
    if (gearRatio == 0) {
        float target = e.idleRpm + std::clamp(throttle, 0.0f, 1.0f) * (e.maxRpm - e.idleRpm) * 0.8f;
        float k = std::clamp(e.freeRevRate * dt, 0.0f, 1.0f);
        return std::max(e.idleRpm, previousRpm + (target - previousRpm) * k);
    }
    // The clutch slips below idle: the engine never stalls.
    float geared = std::abs(wheelRpm * gearRatio * finalDrive);
    // The ceiling lies 5% above the limiter, where engineTorque() gives nothing.
    return std::clamp(geared, e.idleRpm, e.maxRpm * 1.05f);
}

}  // namespace vehicle::simple
