// The dashboard's read-outs: distance to the compass's goal, the needle towards its goal mark,
// and nothing of either (nor the distance's plate) without a goal; the speed of a driven vehicle.
#include <gtest/gtest.h>

#include <cmath>

#include "app/game.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/ui.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/dashboard.h"
#include "vehicle/followers.h"
#include "vehicle/steering_settings.h"
#include "vehicle/vehicle.h"

namespace {

// The two tests fill the scene differently: one calls build() for a hand-made car, goal and dial,
// the other loads a scene file and makes its own dashboard, leaving the pointers below null.
class DashboardTest : public testing_support::EngineTest {
protected:
    // Runs after the base constructor, so the core components are already registered when the
    // app's are added.
    DashboardTest() { app::registerAll(); }

    engine::Object* uiObject(const std::string& name, engine::Object* parent) {
        auto* o = engine.createObject(name, parent);
        o->addComponent<engine::UIRect>();
        return o;
    }

    // The car is a bare object without a Vehicle component, which the last check of the distance
    // test relies on.
    void build() {
        car = engine.createObject("Car");
        goal = engine.createObject("Goal");
        auto* dial = uiObject("Dial", nullptr);
        compass = dial->addComponent<vehicle::Compass>();
        compass->target = car;
        compass->goal = goal;
        compass->radius = 48;
        compass->goalMark = uiObject("GoalMark", dial);
        dash = engine.createObject("Dash")->addComponent<vehicle::Dashboard>();
        dash->target = car;
        dash->compass = compass;
        dash->distancePanel = uiObject("DistancePanel", nullptr);
        dash->distanceText =
            uiObject("Distance", dash->distancePanel)->addComponent<engine::Text>();
        dash->speedText = uiObject("Speed", nullptr)->addComponent<engine::Text>();
        // Three dots split the line from the dial's centre to the mark into four equal parts, so
        // the last one stops short of the mark.
        for (int i = 0; i < 3; ++i)
            dash->needle.push_back(uiObject("Dot" + std::to_string(i), dial));
    }

    engine::Object* car = nullptr;
    engine::Object* goal = nullptr;
    vehicle::Compass* compass = nullptr;
    vehicle::Dashboard* dash = nullptr;
};

TEST_F(DashboardTest, DistanceAndNeedleFollowTheGoal) {
    build();
    // The car is never moved, so goalAt is also the offset. Height counts: (0, 5, -7.4) is 8.93 m
    // away and reads 9, where the ground distance alone would read 7. The result is rounded, so
    // 0.4 gives 0.
    struct Case {
        engine::Vec3 goalAt;
        const char* distance;
    } cases[] = {{{30, 0, 40}, "50 m"}, {{0, 5, -7.4f}, "9 m"}, {{0, 0, 0.4f}, "0 m"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.distance);
        goal->transform().setPosition(c.goalAt);
        frames(2);  // the compass places its mark, then the needle follows it
        EXPECT_EQ(dash->distanceText->text, c.distance);
        EXPECT_TRUE(dash->distancePanel->activeSelf());
        const engine::Vec2 mark = compass->goalMark->getComponent<engine::UIRect>()->position;
        // The mark stays on the rim at any distance, even with the goal 0.4 m away.
        EXPECT_NEAR(glm::length(mark), 48.0f, 0.01f);
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            EXPECT_TRUE(dash->needle[i]->activeSelf());
            const engine::Vec2 p = dash->needle[i]->getComponent<engine::UIRect>()->position;
            // With the mark 48 from the centre, the dots lie 12, 24 and 36 along the same line.
            EXPECT_NEAR(p.x, mark.x * (i + 1) / 4.0f, 0.01f);
            EXPECT_NEAR(p.y, mark.y * (i + 1) / 4.0f, 0.01f);
        }
    }
    // No goal shown (between stages): no distance, no needle, no empty plate under the dial.
    goal->setActive(false);
    frames(2);
    EXPECT_EQ(dash->distanceText->text, "");
    EXPECT_FALSE(dash->distancePanel->activeSelf());
    for (auto* dot : dash->needle)
        EXPECT_FALSE(dot->activeSelf());
    // A null goal is the other way of having none. The goal object is still inactive too, so both
    // have to be restored before the plate returns.
    compass->goal = nullptr;
    frames(1);
    EXPECT_EQ(dash->distanceText->text, "");
    EXPECT_FALSE(dash->distancePanel->activeSelf());
    compass->goal = goal;
    goal->setActive(true);
    frames(1);
    EXPECT_TRUE(dash->distancePanel->activeSelf()) << "the plate comes back with a goal";
    // Without a vehicle component the target reads as standing still.
    EXPECT_EQ(dash->speedText->text, "0");
}

TEST_F(DashboardTest, SpeedIsTheVehiclesInWholeKilometresAnHour) {
    // The settings are static and outlive this test's engine, hence a reset at both ends.
    vehicle::SteeringSettings::reset();
    engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
    engine::SceneFiles files(FT_CONTENT_DIR);
    files.loadInto(engine, "scenes/test_track.json");
    auto* car = engine.findPath("/Vehicles/Tractor_Red");
    // The axis override below belongs to the whole engine, not to one vehicle, so the other three
    // are switched off.
    for (const char* other : {"Tractor_Green", "Tractor_Yellow", "Truck_Farm"})
        engine.findPath(std::string("/Vehicles/") + other)->setActive(false);
    car->transform().setPosition({-120, 0.4f, -120});
    auto* dash = engine.createObject("Dash")->addComponent<vehicle::Dashboard>();
    // No compass, distance text or needle is set here; the dashboard has to run without them.
    dash->target = car;
    dash->speedText = uiObject("Speed", nullptr)->addComponent<engine::Text>();
    engine.input().setAxisOverride("Vertical", 1);
    // 150 steps of 0.02 s make 3 s at full throttle.
    frames(150, 0.02f);
    engine.input().clearAxisOverride("Vertical");
    const float kmh = car->getComponent<vehicle::Vehicle>()->speedKmh();
    // Without real speed, a read-out stuck at "0" could pass the comparison below.
    ASSERT_GT(kmh, 10.0f);
    // A frame of zero length refreshes the text without advancing time; the speed is then read
    // anew for the comparison instead of reusing kmh.
    frames(1, 0.0f);
    EXPECT_EQ(dash->speedText->text, std::to_string(static_cast<int>(std::lround(std::abs(
                                         car->getComponent<vehicle::Vehicle>()->speedKmh())))));
    vehicle::SteeringSettings::reset();
}

}  // namespace
