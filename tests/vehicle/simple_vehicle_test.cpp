// The simple controller on the test drive's track: its gearbox rules, the gears it reaches
// under full throttle, straight braking with and without anti-lock, the ramps and log bumps
// taken upright, and where its drive torque goes.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "app/game.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_file.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/simple/drivetrain.h"
#include "vehicle/simple/simple_vehicle.h"

namespace {

using engine::Vec3;
using vehicle::simple::Gearbox;
using vehicle::simple::GearboxSetup;
using vehicle::simple::SimpleVehicle;

// ---- the gearbox on its own ----------------------------------------------------------------

struct ShiftCase {
    const char* what;
    // Numbers run 0 for reverse, 1 for neutral, and 2 upwards for the forward gears.
    int from;  // gear number before the step (reached by steps from neutral)
    // Direction is the driver's wish: 1 forward, -1 back, 0 no pedal. Speed is negative when
    // rolling back.
    float direction, speed, rpm;
    int expected;
};

TEST(Gearbox, PicksTheGearFromTheDriverAndTheRevolutions) {
    const GearboxSetup s;  // six forward gears: numbers 2..7
    const ShiftCase cases[] = {
        {"throttle from rest engages first", 1, 1, 0, 900, 2},
        {"no pedal at rest is neutral", 2, 0, 0, 900, 1},
        {"coasting keeps the gear", 4, 0, 10, 3000, 4},
        {"back at rest engages reverse", 1, -1, 0, 900, 0},
        {"back while rolling forward brakes in gear", 3, -1, 5, 3000, 3},
        {"forward while rolling back waits in reverse", 0, 1, -3, 1500, 0},
        {"high revolutions shift up", 3, 1, 12, 5600, 4},
        {"low revolutions shift down", 4, 1, 5, 1800, 3},
        {"first never shifts down", 2, 1, 1, 900, 2},
        {"top gear holds at the limiter", 7, 1, 40, 6300, 7},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new gearbox is in neutral, so a case from gear 1 needs no steps at all.
        Gearbox g;
        // Walk up to the starting gear, each shift past its pause.
        if (c.from == 0) g.step(s, -1, 0, 900, 1);
        // The first step engages first gear from idle, and each later one shifts up at 6000
        // revolutions. For a start in gear 4 the loop runs three times: 2, 3, 4.
        for (int n = 2; n <= c.from; ++n)
            g.step(s, 1, 1, n == 2 ? 900 : 6000, 1);
        // If the walk went wrong the case proves nothing, so the test ends here instead of blaming
        // the step under test.
        ASSERT_EQ(g.gear(), c.from);
        g.step(s, c.direction, c.speed, c.rpm, 1);
        EXPECT_EQ(g.gear(), c.expected);
    }
}

TEST(Gearbox, WaitsBetweenShiftsAndStopsAtGearNumber21) {
    GearboxSetup s;
    s.forwardRatios.assign(25, 1.0f);  // more than the labels: capped at twenty
    // Twenty forward gears start at number 2, so the highest is 20 + 1 = 21.
    EXPECT_EQ(Gearbox::topGear(s), 21);
    Gearbox g;
    g.step(s, 1, 0, 900, 0.02f);
    EXPECT_EQ(g.gear(), 2);
    g.step(s, 1, 5, 6000, 0.02f);  // inside the pause after engaging first
    EXPECT_EQ(g.gear(), 2);
    // Twenty seconds in steps of 0.1 s, enough for the 19 shifts from gear 2 to 21 and then some
    // to show that it holds there.
    for (int i = 0; i < 200; ++i)
        g.step(s, 1, 30, 6000, 0.1f);
    EXPECT_EQ(g.gear(), 21);
    // Reverse carries its sign in the ratio, and neutral's zero passes no torque on.
    EXPECT_EQ(Gearbox::ratio(s, 0), -s.reverseRatio);
    EXPECT_EQ(Gearbox::ratio(s, 1), 0.0f);
}

// ---- on the track ---------------------------------------------------------------------------

class SimpleTrack : public testing_support::EngineTest {
protected:
    SimpleTrack() {
        app::registerAll();
        engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
        engine::SceneFiles files(FT_CONTENT_DIR);
        files.loadInto(engine, "scenes/test_drive.json");
        car = engine.firstLive<SimpleVehicle>();
    }
    // Clearing here also covers a test that an ASSERT left early with the pedal still down.
    ~SimpleTrack() override {
        engine.input().clearAxisOverride("Vertical");
        engine.input().clearAxisOverride("Horizontal");
    }

    // Open flat ground, facing +x.
    void onFlat() {
        // Only the place and the rotation are set, so callers run some time afterwards to let the
        // car settle on its wheels.
        car->transform().setPosition({-120, 0.5f, -120});
        car->transform().setRotation(engine::angleAxis(90, engine::kUp));
    }
    // One frame lasts exactly one fixed step, so the loops below can look at the car after each
    // physics step.
    void step() { frames(1, engine::Time::fixedDeltaTime); }
    void seconds(float s) {
        // Counts 50 steps to the second, which holds for a fixed step of 0.02 s; half a second is
        // 25 steps.
        for (int i = 0; i < static_cast<int>(std::lround(s * 50)); ++i)
            step();
    }
    float heading() const {
        // Zero degrees faces +z and 90 faces +x. The result wraps at 180, well away from the 90
        // that onFlat() sets.
        Vec3 f = car->transform().forward();
        return glm::degrees(std::atan2(f.x, f.z));
    }

    SimpleVehicle* car = nullptr;
};

TEST_F(SimpleTrack, FullThrottleGoesUpThroughTheGearsInOrder) {
    onFlat();
    seconds(1);
    engine.input().setAxisOverride("Vertical", 1);
    // Holds the gear before the throttle acts, then one entry for each change, so a skipped gear
    // shows as a jump of two.
    std::vector<int> seen{car->currentGear()};
    // Across the flat south of the track, to its edge.
    for (int i = 0; i < 50 * 30 && car->transform().position().x < 140; ++i) {
        step();
        if (car->currentGear() != seen.back()) seen.push_back(car->currentGear());
    }
    // Neutral, then every forward gear in turn, one at a time, never back down.
    ASSERT_GE(seen.size(), 5u) << "reached only gear number " << seen.back();
    EXPECT_EQ(seen[0], 1);
    for (std::size_t i = 1; i < seen.size(); ++i)
        EXPECT_EQ(seen[i], seen[i - 1] + 1) << "shift " << i;
    // Speed is in metres per second; 100 km/h is about 27.8.
    EXPECT_GT(car->speed() * 3.6f, 100.0f);
    EXPECT_GT(car->transform().up().y, 0.99f);
}

TEST_F(SimpleTrack, HardBrakingStopsStraightWithOrWithoutAntiLock) {
    struct Case {
        bool abs;
        float maxStop;  // metres from 70 km/h
    };
    // Stopping from 70 km/h (19.4 m/s) within 25 m takes an average of at least 19.4² / 50, about
    // 7.6 m/s².
    for (const Case& c : {Case{true, 25}, Case{false, 25}}) {
        SCOPED_TRACE(c.abs ? "anti-lock" : "no anti-lock");
        onFlat();
        car->abs = c.abs;
        seconds(1);
        engine.input().setAxisOverride("Vertical", 1);
        while (car->speed() * 3.6f < 70)
            step();
        engine.input().clearAxisOverride("Vertical");
        // Heading and place are taken after the throttle is let go and before the brake, so the
        // run-up does not count.
        const float h0 = heading();
        const Vec3 p0 = car->transform().position();
        engine.input().setKey("space", true);
        bool eased = false;
        for (int i = 0; i < 50 * 6 && car->speed() > 0.05f; ++i) {
            step();
            // Easing means a left wheel slips while its brake gets less than the full torque in
            // the same step; once seen, it stays noted.
            for (const auto& a : car->axles())
                eased |= a.left.slip && a.left.brakeTorque < car->maxBrakeTorque;
        }
        engine.input().setKey("space", false);
        const Vec3 d = car->transform().position() - p0;
        const Vec3 side = glm::cross(engine::kUp, glm::normalize(Vec3{d.x, 0, d.z}));
        EXPECT_LT(car->speed(), 0.1f);
        EXPECT_LT(glm::length(Vec3{d.x, 0, d.z}), c.maxStop);
        EXPECT_LT(std::abs(heading() - h0), 2.0f);
        EXPECT_LT(std::abs(glm::dot(car->transform().position() - p0, side)), 0.5f);
        EXPECT_GT(car->transform().up().y, 0.99f);
        // Without anti-lock the flag is not checked, as torque may also be below the maximum for
        // other reasons.
        if (c.abs) {
            EXPECT_TRUE(eased) << "anti-lock never eased a sliding wheel";
        }
        engine.input().setKey("space", false);
        seconds(0.5f);
    }
}

TEST_F(SimpleTrack, TakesTheRampsAndLogBumpsUpright) {
    // From the start marker straight up the ramp, over the top and down, over the logs and
    // across the bridge.
    float lowestUp = 1, fastest = 0, widest = 0;
    engine.input().setAxisOverride("Vertical", 0.8f);
    // Ends past the bridge at z = 55, or after thirty seconds if the car gets stuck, which the
    // position check then reports.
    for (int i = 0; i < 50 * 30 && car->transform().position().z < 55; ++i) {
        step();
        // The y of the up vector is the cosine of the lean: 0.8 allows about 37 degrees on the
        // way, 0.97 about 14 at the end.
        lowestUp = std::min(lowestUp, car->transform().up().y);
        fastest = std::max(fastest, car->speed());
        const Vec3 p = car->transform().position();
        // The sideways distance from x = 0 counts only on this stretch, where the rails are.
        if (p.z > 29 && p.z < 51) widest = std::max(widest, std::abs(p.x));
    }
    engine.input().clearAxisOverride("Vertical");
    engine.input().setKey("space", true);
    seconds(3);
    EXPECT_GT(car->transform().position().z, 55.0f) << "did not get over the bridge";
    EXPECT_LT(widest, 1.5f) << "wandered towards the bridge's rails";
    EXPECT_GT(fastest * 3.6f, 60.0f);
    EXPECT_GT(lowestUp, 0.8f);
    EXPECT_GT(car->transform().up().y, 0.97f);
    // Three axles with two wheels each, all back on the ground.
    EXPECT_EQ(car->wheels()->groundedWheels(), 6);
}

TEST_F(SimpleTrack, DriveTorqueGoesToPoweredAxlesOrToAllWithAllWheelDrive) {
    struct Case {
        // One flag per axle, in the order of axles(). All-wheel drive overrides them: in the last
        // case only the first is set, yet all three must pull.
        std::vector<bool> powered;
        bool awd;
        std::vector<bool> driven;  // per axle: its wheels carry torque
    };
    const Case cases[] = {
        {{false, true, true}, false, {false, true, true}},
        {{true, false, false}, false, {true, false, false}},
        {{true, false, false}, true, {true, true, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "awd " << c.awd << " first axle " << c.powered[0]);
        onFlat();
        car->axlePowered = c.powered;
        car->awd = c.awd;
        // Half a second without throttle after the move, so that the torque read below comes from
        // this case's settings.
        seconds(0.5f);
        engine.input().setAxisOverride("Vertical", 1);
        seconds(0.5f);
        for (int i = 0; i < 3; ++i) {
            const auto& a = car->axles()[static_cast<std::size_t>(i)];
            EXPECT_EQ(a.left.torque > 0, c.driven[static_cast<std::size_t>(i)]) << "axle " << i;
            // Left and right must match, so the check on the left wheel above speaks for the whole
            // axle.
            EXPECT_FLOAT_EQ(a.left.torque, a.right.torque);
        }
        EXPECT_GT(car->speed(), 1.0f);
        engine.input().clearAxisOverride("Vertical");
    }
}

}  // namespace
