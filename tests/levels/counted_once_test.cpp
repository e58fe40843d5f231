// The harvest festival at 20 fps with the truck: a frame runs two or three physics steps, and
// the truck's two colliders each enter a sheaf, but every sheaf is counted once, so the score
// always equals the sheaves gone from the field (it once cleared the level at 180 with 22
// still standing).
#include <gtest/gtest.h>

#include <string>

#include "game/level_route.h"
#include "game/triggers.h"
#include "tests/levels/level_session.h"
#include "vehicle/autopilot.h"

namespace levels_test {
namespace {

constexpr int kFestival = 19;
constexpr int kTruck = 3;
constexpr float kFrame = 1.0f / 20.0f;

int standing(const engine::Object& o) {
    int n = o.compareTag("Coins") && !o.destroyed() ? 1 : 0;
    for (auto& child : o.children())
        n += standing(*child);
    return n;
}

TEST(CountedOnce, TheTruckAt20FpsScoresEachSheafOnce) {
    LevelSession s(kFestival, kTruck, "counted_once", kFrame);
    ASSERT_TRUE(s.problem.empty()) << s.problem;
    auto* score = s.vehicle->getComponent<game::ScoreScript>();
    ASSERT_NE(score, nullptr);
    const int sheaves = standing(*s.levelRoot);
    ASSERT_EQ(sheaves, game::ScoreScript::kPickupsToClear);
    auto* pilot = s.vehicle->addComponent<vehicle::Autopilot>();
    pilot->waypoints = s.levelRoot->getComponent<game::LevelRoute>()->waypoints;
    const float limit = s.controller->remainingtime;
    for (float t = 0; t < limit && !s.controller->LevelClearPanel->activeSelf(); t += kFrame) {
        s.engine.frame(kFrame);
        ASSERT_EQ(score->ScoreNum, sheaves - standing(*s.levelRoot))
            << "after " << t << " s, the vehicle at x " << s.vehicle->transform().position().x;
    }
    // The drive must have taken most of the field, or the check above proved little.
    EXPECT_GT(score->ScoreNum, sheaves / 2);
}

}  // namespace
}  // namespace levels_test
