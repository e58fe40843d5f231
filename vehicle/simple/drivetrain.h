// The simple controller's drivetrain without a body: an automatic gearbox whose gear numbers
// run 0 (reverse), 1 (neutral), 2.. (first forward gear and up), and an engine whose
// revolutions follow the wheels through the engaged gear. Kept apart from the component so the
// shifting rules can be checked without a physics world.
#pragma once

#include <vector>

namespace vehicle::simple {

inline constexpr int kReverseGear = 0;
inline constexpr int kNeutralGear = 1;
inline constexpr int kFirstGear = 2;
// Gear numbers stop at 21: the dashboard labels no more.
inline constexpr int kMaxForwardGears = 20;

struct GearboxSetup {
    std::vector<float> forwardRatios{4.1f, 2.6f, 1.85f, 1.4f, 1.1f, 0.9f};
    float reverseRatio = 3.8f;
    float finalDrive = 3.6f;
    float shiftUpRpm = 5200;
    float shiftDownRpm = 2400;
    float shiftTime = 0.35f;  // seconds between two shifts, so the box does not hunt
};

// Picks the gear from the driver's wish and the engine's revolutions, once per physics step.
class Gearbox {
public:
    // The top gear number the setup reaches (1 + forward gears, at most 21).
    static int topGear(const GearboxSetup& s);

    // `direction` is the driver's (1 forward, 0 none, -1 backward); `speed` the signed speed
    // along the body (m/s); `rpm` the engine's revolutions of the last step.
    void step(const GearboxSetup& s, float direction, float speed, float rpm, float dt);

    int gear() const { return gear_; }
    void reset() { gear_ = kNeutralGear, cooldown_ = 0; }
    // The ratio between engine and wheels in `gear` (sign: negative backwards, 0 neutral).
    static float ratio(const GearboxSetup& s, int gear);

private:
    int gear_ = kNeutralGear;
    float cooldown_ = 0;
};

struct EngineSetup {
    float idleRpm = 900;
    float peakRpm = 4200;      // revolutions of the highest torque
    float maxRpm = 6200;       // the limiter cuts fuel above this
    float maxTorque = 520;     // N m at peakRpm
    float freeRevRate = 3.0f;  // how fast the unloaded engine follows the pedal (1/s)
};

// Torque in N m at `rpm` with the pedal fully down: strong from idle so a heavy vehicle pulls
// away in first, falling off past the peak, nothing past the limiter.
float engineTorque(const EngineSetup& e, float rpm);

// The engine's revolutions after one step: geared to the wheels when a gear is in, free
// (following the pedal) in neutral; never under idle.
float engineRpm(const EngineSetup& e, float previousRpm, float wheelRpm, float gearRatio,
                float finalDrive, float throttle, float dt);

}  // namespace vehicle::simple
