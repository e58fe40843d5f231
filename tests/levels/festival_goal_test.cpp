// The festival has no loading area and no finish: the compass, minimap and goal arrow point at
// the nearest sheaf still lying in the field, and at the next nearest once it is picked up.
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/engine.h"
#include "game/level_route.h"
#include "tests/levels/level_session.h"
#include "vehicle/followers.h"

namespace {

constexpr int kFestival = 19;

engine::Object* nearestSheaf(const game::LevelRoute& route, const engine::Object& car) {
    engine::Object* best = nullptr;
    float bestDistance = std::numeric_limits<float>::max();
    for (engine::Object* s : route.pickups) {
        if (s->destroyed()) continue;
        const float d = glm::length(s->transform().position() - car.transform().position());
        if (d < bestDistance) {
            bestDistance = d;
            best = s;
        }
    }
    return best;
}

TEST(FestivalGoal, TheCompassPointsAtTheNearestSheafLeft) {
    levels_test::LevelSession s(kFestival, 0, "festival_goal", 1.0f / 60.0f);
    ASSERT_EQ(s.problem, "");
    auto* route = s.levelRoot->getComponent<game::LevelRoute>();
    ASSERT_NE(route, nullptr);
    ASSERT_EQ(route->pickups.size(), 180u) << "every sheaf is a pickup of the route";
    auto* compass = s.engine.firstLive<vehicle::Compass>();
    ASSERT_NE(compass, nullptr);
    s.engine.frame(1.0f / 60.0f);
    engine::Object* first = nearestSheaf(*route, *s.vehicle);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(compass->goal, first);

    // Picked up: the next nearest takes its place.
    s.engine.destroy(first);
    s.engine.frame(1.0f / 60.0f);
    s.engine.frame(1.0f / 60.0f);
    engine::Object* second = nearestSheaf(*route, *s.vehicle);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(compass->goal, second);
}

}  // namespace
