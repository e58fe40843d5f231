// The four vehicles on the test track: settling, top speeds, the steering modes, the
// followers' choice of target, the autopilot and repeatability.
#include <gtest/gtest.h>

#include <cmath>

#include "app/game.h"
#include "engine/audio/audio_source.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/scene/scene_file.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/autopilot.h"
#include "vehicle/driving_controls.h"
#include "vehicle/followers.h"
#include "vehicle/register.h"
#include "vehicle/vehicle.h"

namespace {

using engine::Vec3;
using vehicle::SteeringSettings;

// The position in this list is the number stored as the selected vehicle, so the order matters:
// load(3) is the truck.
const char* const kVehicles[] = {"Tractor_Red", "Tractor_Green", "Tractor_Yellow", "Truck_Farm"};

// Tests call load() first, since onFlat() moves the vehicle that load() stored in car. Time then
// passes through seconds(). The steering settings are static, so they are reset on the way in and
// out.
class TrackTest : public testing_support::EngineTest {
protected:
    TrackTest() {
        app::registerAll();
        SteeringSettings::reset();
        engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
    }
    ~TrackTest() override { SteeringSettings::reset(); }

    // Loads the track with only vehicle `index` switched on, stored as the selected one.
    vehicle::Vehicle* load(int index) {
        // Stored before the scene is loaded, so that anything choosing its target from it finds
        // the right number from the start.
        engine.store().setInt("selectedCar", index);
        engine::SceneFiles files(FT_CONTENT_DIR);
        files.loadInto(engine, "scenes/test_track.json");
        for (int i = 0; i < 4; ++i)
            engine.findPath(std::string("/Vehicles/") + kVehicles[i])->setActive(i == index);
        car = engine.findPath(std::string("/Vehicles/") + kVehicles[index]);
        return car->getComponent<vehicle::Vehicle>();
    }

    // Puts the vehicle on open flat ground, facing +x.
    void onFlat() {
        car->transform().setPosition({-120, 0.4f, -120});
        car->transform().setRotation(engine::angleAxis(90, engine::kUp));
    }

    // Fifty frames of 0.02 s to the second, rounded to whole frames: 0.5 becomes 25.
    void seconds(float s) { frames(static_cast<int>(std::lround(s * 50)), 0.02f); }

    engine::Object* car = nullptr;
};

TEST_F(TrackTest, EachVehicleSettlesOnFlatGroundAndStays) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kVehicles[i]);
        auto* v = load(i);
        onFlat();
        seconds(3);
        Vec3 p = car->transform().position();
        // The first three seconds allow for the drop and the springs; only creep after that
        // counts, at most a centimetre in two seconds.
        seconds(2);
        EXPECT_LT(glm::length(car->transform().position() - p), 0.01f);
        EXPECT_GT(car->transform().up().y, 0.995f);
        EXPECT_LT(std::abs(v->speedKmh()), 0.2f);
        EXPECT_EQ(v->wheels()->groundedWheels(), 4);
        // The old vehicles go before the next load, so that the same paths lead to the new ones.
        // Pointers from this round must not be used afterwards.
        engine.destroy(engine.findPath("/Vehicles"));
        frames(1);
    }
}

TEST_F(TrackTest, FullThrottleForTenSecondsReachesEachTopSpeed) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kVehicles[i]);
        auto* v = load(i);
        onFlat();
        seconds(1);
        engine.input().setAxisOverride("Vertical", 1);
        seconds(10);
        engine.input().clearAxisOverride("Vertical");
        // A band on both sides of the vehicle's own limit: a top speed of 30 must give between
        // 26.4 and 30.9 km/h.
        EXPECT_GT(v->speedKmh(), v->maxSpeed * 0.88f);
        EXPECT_LT(v->speedKmh(), v->maxSpeed * 1.03f);
        EXPECT_GT(car->transform().up().y, 0.99f);
        engine.destroy(engine.findPath("/Vehicles"));
        frames(1);
    }
}

// Each vehicle's exhaust puffs while the engine pulls and not while it idles, coasts, or
// stands on the garage's turntable (kinematic) whatever the keys say.
TEST_F(TrackTest, EachExhaustSmokesOnlyWhileTheEnginePulls) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kVehicles[i]);
        auto* v = load(i);
        ASSERT_NE(v->smoke, nullptr);
        onFlat();
        seconds(1);
        EXPECT_FALSE(v->smoke->isEmitting()) << "idling";
        engine.input().setAxisOverride("Vertical", 1);
        seconds(1);
        EXPECT_TRUE(v->smoke->isEmitting()) << "pulling";
        EXPECT_GT(v->smoke->rate, 3.0f);
        engine.input().clearAxisOverride("Vertical");
        seconds(0.5f);
        EXPECT_FALSE(v->smoke->isEmitting()) << "coasting";
        car->getComponent<engine::RigidBody>()->isKinematic = true;
        engine.input().setAxisOverride("Vertical", 1);
        seconds(0.5f);
        engine.input().clearAxisOverride("Vertical");
        EXPECT_FALSE(v->smoke->isEmitting()) << "on a stand";
        engine.destroy(engine.findPath("/Vehicles"));
        frames(1);
    }
}

TEST_F(TrackTest, BrakeStopsThenReversesAndHandbrakeHolds) {
    auto* v = load(0);
    onFlat();
    seconds(1);
    engine.input().setAxisOverride("Vertical", 1);
    seconds(4);
    // The same pedal position first brakes and then, once the vehicle has stopped, drives it
    // backwards, which reads as a negative speed.
    engine.input().setAxisOverride("Vertical", -1);
    seconds(3);
    EXPECT_LT(v->speedKmh(), -3.0f);  // stopped, then backing up
    engine.input().clearAxisOverride("Vertical");
    // The handbrake is pressed while the vehicle rolls backwards, so it has to stop that motion
    // and then hold.
    engine.input().setKey("space", true);
    seconds(3);
    EXPECT_NEAR(v->speedKmh(), 0.0f, 0.3f);
}

// Running into a wall at speed rumbles the pad once, however the crash bounces; driving over
// the ground does not, nor does an autopilot's crash.
TEST_F(TrackTest, AKnockAtSpeedRumblesAndTheGroundNever) {
    struct Case {
        const char* what;
        bool wall;
        bool autopilot;
        int rumbles;
    };
    const Case cases[] = {
        {"into a wall", true, false, 1},
        {"over open ground", false, false, 0},
        {"the autopilot into a wall", true, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* v = load(0);
        onFlat();
        if (c.wall) {
            auto* wall = engine.createObject("Wall");
            wall->transform().setPosition({-100, 1.5f, -120});
            wall->addComponent<engine::BoxCollider>()->size = {1, 3, 12};
        }
        seconds(1);
        const int before = engine.input().rumbleCount();
        if (c.autopilot) v->setDriver(vehicle::DriveCommand{0, 1, 0, false});
        engine.input().setAxisOverride("Vertical", 1);
        seconds(5);
        engine.input().clearAxisOverride("Vertical");
        EXPECT_EQ(engine.input().rumbleCount() - before, c.rumbles);
        EXPECT_GT(car->transform().position().x, -110.0f) << "it drove off";
        if (c.wall) {
            EXPECT_LT(car->transform().position().x, -100.0f) << "the wall stopped it";
        }
        engine.destroy(engine.findPath("/Vehicles"));
        if (auto* wall = engine.findPath("/Wall")) engine.destroy(wall);
        frames(1);
    }
}

// Letting go of the throttle at 10 m/s, no brake: the engine stops each vehicle near where
// the player let go, not a field further on.
TEST_F(TrackTest, ReleasedThrottleStopsEachVehicleWithinFifteenMetres) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kVehicles[i]);
        auto* v = load(i);
        onFlat();
        seconds(1);
        // 10 m/s, or near the top speed of a vehicle that cannot reach it.
        const float releaseKmh = std::min(36.0f, v->maxSpeed * 0.9f);
        engine.input().setAxisOverride("Vertical", 1);
        // Gives up after 20 seconds, and the check that follows reports it.
        for (int n = 0; n < 50 * 20 && v->speedKmh() < releaseKmh; ++n)
            frames(1, 0.02f);
        ASSERT_GE(v->speedKmh(), releaseKmh) << "never reached its release speed";
        engine.input().clearAxisOverride("Vertical");
        const Vec3 from = car->transform().position();
        seconds(8);
        EXPECT_NEAR(v->speedKmh(), 0.0f, 0.3f);
        const float travelled = glm::length(car->transform().position() - from);
        // Scales both limits to the release speed. At 27 km/h the share is 0.75 squared, 0.5625,
        // so the stop must take between about 3.9 and 9.4 m, including the metre of slack on the
        // upper limit.
        const float share = (releaseKmh / 36.0f) * (releaseKmh / 36.0f);  // distance goes as v²
        EXPECT_LE(travelled, 15.0f * share + 1.0f);
        EXPECT_GE(travelled, 7.0f * share) << "a stop this short is a brake, not the engine";
        engine.destroy(engine.findPath("/Vehicles"));
        frames(1);
    }
}

// Each mode steers from its own input; the flags decide which input counts.
TEST_F(TrackTest, EachSteeringModeTurnsRightFromItsOwnInput) {
    enum class Input { Tilt, RightButton, WheelDrag };
    struct Case {
        bool accelerometer, wheel;
        Input input;
        bool turns;
    };
    // Three rows pair a mode with its own input and must turn; the other three feed an input that
    // the mode has to ignore.
    const Case cases[] = {
        {true, false, Input::Tilt, true},         {false, false, Input::RightButton, true},
        {false, true, Input::WheelDrag, true},    {false, false, Input::Tilt, false},
        {true, false, Input::RightButton, false}, {false, false, Input::WheelDrag, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "accelerometer " << c.accelerometer << " wheel "
                                        << c.wheel << " input " << static_cast<int>(c.input));
        // Set before the scene is loaded, so that the controls come up in this mode.
        SteeringSettings::accelerometer = c.accelerometer;
        SteeringSettings::steeringWheel = c.wheel;
        load(2);
        onFlat();
        seconds(1);  // lays out the controls for this mode
        auto& ui = engine.ui();
        // Lays out the interface first so that the rectangle is current. A control without a
        // laid-out item gives a point far off the screen, so a press on it hits nothing.
        auto centre = [&](const char* path) {
            ui.layout();
            const auto* item = ui.itemOf(*engine.findPath(path));
            return item ? item->rect.center() : engine::Vec2{-1000, -1000};
        };
        auto press = [&](engine::Vec2 at, int id) {
            engine.input().pushPointer({engine::PointerEvent::Type::Down, at, id});
        };
        // The gas is held as pointer 1 throughout, because a standing vehicle would not turn.
        // Steering uses pointer 2, so both can be down at once.
        press(centre("/ControllerCanvas/Gas"), 1);
        if (c.input == Input::Tilt) {
            float a = glm::radians(40.0f);
            // Leans gravity 40 degrees to the right: (0.64, 0, -0.77), where (0, 0, -1) would be
            // no tilt.
            engine.input().setAccelerationOverride(Vec3{std::sin(a), 0, -std::cos(a)});
        } else if (c.input == Input::RightButton) {
            press(centre("/ControllerCanvas/SteerRight"), 2);
        } else {
            engine::Vec2 mid = centre("/ControllerCanvas/SteeringWheel");
            // Grabs the wheel at its top; y grows downwards. Each stage gets its own frame, so the
            // wheel sees the grab and the turn as separate events. The last point, (56, 56), is
            // still about 80 from the centre.
            press(mid + engine::Vec2{0, -80}, 2);
            frames(1, 0.02f);
            // A quarter turn, then on to three eighths.
            engine.input().pushPointer(
                {engine::PointerEvent::Type::Move, mid + engine::Vec2{80, 0}, 2});
            frames(1, 0.02f);
            engine.input().pushPointer(
                {engine::PointerEvent::Type::Move, mid + engine::Vec2{56, 56}, 2});
        }
        float before = vehicle::headingOf(*car);
        seconds(2);
        // Brings the difference into -180 to 180, so a turn across north counts properly: from 350
        // to 10 is 20, not -340.
        float turned = std::remainder(vehicle::headingOf(*car) - before, 360.0f);
        if (c.turns)
            EXPECT_GT(turned, 15.0f);
        else
            EXPECT_NEAR(turned, 0.0f, 3.0f);
        // The tilt and the held pointers belong to the engine, which serves all the cases, so they
        // are let go before the next one.
        engine.input().setAccelerationOverride(std::nullopt);
        engine.input().pushPointer({engine::PointerEvent::Type::Up, {0, 0}, 1});
        engine.input().pushPointer({engine::PointerEvent::Type::Up, {0, 0}, 2});
        frames(1);
        // This walks the live list of roots, so it relies on destroy() leaving that list alone
        // until later. The frame that follows lets the removal happen before the next load.
        for (auto& r : engine.scenes().active()->roots())
            engine.destroy(r.get());
        frames(1);
    }
}

// A pad's stick and the arrow keys steer alike in every steering mode: on a desktop without a
// sensor, tilt is made from the same steering actions, and counted on top of them it doubled a
// small push of the stick (a third of its travel gave more than half a lock in tilt mode, the
// mode a fresh install starts in).
TEST_F(TrackTest, TheStickSteersAsFarInEveryMode) {
    struct Mode {
        const char* name;
        bool accelerometer, wheel;
    };
    const Mode modes[] = {{"tilt", true, false}, {"buttons", false, false}, {"wheel", false, true}};
    auto* v = load(0);
    onFlat();
    engine.input().setPadConnected(true);
    for (float travel : {0.15f, 0.3f, 0.6f, -0.45f}) {
        for (const Mode& m : modes) {
            SCOPED_TRACE(testing::Message() << m.name << ", stick at " << travel);
            SteeringSettings::accelerometer = m.accelerometer;
            SteeringSettings::steeringWheel = m.wheel;
            engine.input().setPadAxis("leftx", travel);
            seconds(0.4f);  // the wheels turn a lock in under 0.3 s
            EXPECT_NEAR(v->command().steer, travel, 1e-4f);
            EXPECT_NEAR(v->steerInput(), travel, 1e-4f) << "the wheels follow the stick";
        }
    }
    engine.input().setPadAxis("leftx", 0);
}

TEST_F(TrackTest, FollowersTakeTheStoredVehicleAndTheCameraCyclesViews) {
    load(3);
    frames(2);
    auto* cam = engine.findPath("/MainCamera")->getComponent<vehicle::FollowCamera>();
    auto* map = engine.findPath("/MinimapCamera")->getComponent<vehicle::Minimap>();
    auto* compass = engine.findPath("/HUD/Compass")->getComponent<vehicle::Compass>();
    EXPECT_EQ(cam->target, car);
    EXPECT_EQ(map->target, car);
    EXPECT_EQ(compass->target, car);
    EXPECT_EQ(cam->view, 1);
    // Down for one frame and up for the next makes a single press, which must advance the view by
    // one step.
    engine.input().setKey("c", true);
    frames(1);
    engine.input().setKey("c", false);
    frames(1);
    EXPECT_EQ(cam->view, 2);
    // Behind the vehicle, above it, looking at it.
    Vec3 toCar = car->transform().position() - cam->transform().position();
    // The camera's direction must be within about 37 degrees of the line to the vehicle.
    EXPECT_GT(glm::dot(glm::normalize(toCar), cam->transform().forward()), 0.8f);
}

// Scenery marked to fade thins out between the lens and the vehicle in every view, never as
// far out as the vehicle itself, and closer in when a wall pulls the camera in.
TEST_F(TrackTest, ChaseCameraFadesSceneryShortOfTheVehicle) {
    load(0);
    auto* follow = engine.findPath("/MainCamera")->getComponent<vehicle::FollowCamera>();
    auto* lens = engine.findPath("/MainCamera")->getComponent<engine::Camera>();
    ASSERT_NE(lens, nullptr);
    for (int view = 0; view < 3; ++view) {
        SCOPED_TRACE(view);
        follow->view = view;
        seconds(2);
        const float toCar =
            glm::length(car->transform().position() - follow->transform().position());
        EXPECT_GT(lens->fadeDistance, toCar * 0.5f);
        EXPECT_LT(lens->fadeDistance * engine::Camera::kFadeGoneShare, toCar - 2.0f)
            << "what stands beside the vehicle is never faded out";
        EXPECT_LT(lens->fadeDistance, toCar - 0.5f);
    }
    follow->view = 1;
    seconds(2);
    const float open = lens->fadeDistance;
    car->transform().setPosition({-14, 0.4f, 9});
    car->transform().setRotation(engine::Quat{1, 0, 0, 0});
    seconds(3);
    EXPECT_LT(lens->fadeDistance, open - 1.0f) << "pulled in before the barn";
}

TEST_F(TrackTest, ChaseCameraStaysOnTheNearSideOfAWall) {
    load(0);
    // Backed up to the barn: the camera's place would be inside it.
    car->transform().setPosition({-14, 0.4f, 9});
    // No rotation, so the vehicle faces +z and the space behind it is towards the wall, three
    // metres back.
    car->transform().setRotation(engine::Quat{1, 0, 0, 0});
    // Time for the camera to settle into its following place before it is measured.
    seconds(3);
    auto* cam = engine.findPath("/MainCamera");
    Vec3 p = cam->transform().position();
    EXPECT_GT(p.z, 6.0f);  // the barn's wall faces +z at z = 6
}

TEST_F(TrackTest, AutopilotDrivesEachVehicleRoundTheTrack) {
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(kVehicles[i]);
        auto* v = load(i);
        car->transform().setPosition(engine.findPath("/startingPoint")->transform().position());
        auto* pilot = engine.findPath("/Autopilot")->getComponent<vehicle::Autopilot>();
        // The pilot is handed this round's vehicle explicitly, before it is engaged.
        pilot->vehicle = v;
        pilot->Engage();
        float t = 0;
        // Looks once a second and gives up at 150. The limit checked below is 120, so a slow but
        // finished lap is told apart from a stuck one.
        while (!pilot->finished && t < 150) {
            seconds(1);
            t += 1;
        }
        EXPECT_TRUE(pilot->finished) << "stuck before waypoint " << pilot->nextWaypoint();
        EXPECT_LT(t, 120.0f);
        // Everything goes, the pilot included, so each round starts with a new one and its
        // waypoints from the beginning.
        for (auto& r : engine.scenes().active()->roots())
            engine.destroy(r.get());
        frames(1);
    }
}

}  // namespace
