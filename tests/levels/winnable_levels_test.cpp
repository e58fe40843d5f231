// Every level of the farm can be won by every vehicle: the autopilot drives the level's route
// through the same controls a player uses, and the level must clear, with its award, using at
// most 80 % of its time limit, a limit that leaves a player time to read the hint. A level that
// is too tight, a route through a wall, a ring chain wired out of order or a finish that never
// fires all show up here; so does a follow camera that goes inside a building on the way.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "game/level_route.h"
#include "game/play_scene_code.h"
#include "tests/levels/level_session.h"
#include "vehicle/autopilot.h"
#include "vehicle/vehicle.h"

namespace {

using levels_test::kLevels;
using levels_test::kVehicles;
using levels_test::WinnableLevels;
constexpr float kShareOfLimit = 0.8f;
constexpr float kStep = engine::Time::fixedDeltaTime;  // one physics step a frame

struct Outcome {
    bool cleared = false;
    float used = 0;   // seconds of level time when it cleared or the run stopped
    float limit = 0;  // the level's time limit
    int unlocked = 0;
    int coins = 0;
    int expectedCoins = 0;  // 10 a ring, and 400 unless the castle clears it (unlock only)
    std::string stop;       // why a run that did not clear stopped
    std::string cameraIn;   // the first solid box the follow camera was found inside
};

// The solid boxes of the scene that do not move (buildings, sheds, walls, posts): each as the
// world-to-box matrix of its unit cube and its object's path.
struct SolidBox {
    engine::Mat4 toBox;
    std::string path;
};

void collectSolidBoxes(const engine::Object& o, bool underBody, std::vector<SolidBox>& out) {
    if (!o.activeInHierarchy()) return;
    const bool body = underBody || o.getComponent<engine::RigidBody>();
    auto* box = o.getComponent<engine::BoxCollider>();
    if (box && !box->isTrigger && !body) {
        const engine::Mat4 local =
            glm::translate(engine::Mat4(1), box->center) * glm::scale(engine::Mat4(1), box->size);
        out.push_back({glm::inverse(o.transform().worldMatrix() * local), o.path()});
    }
    for (auto& child : o.children())
        collectSolidBoxes(*child, body, out);
}

// The box `p` is inside, if any.
const SolidBox* boxAround(const std::vector<SolidBox>& boxes, const engine::Vec3& p) {
    for (const SolidBox& b : boxes) {
        const engine::Vec4 q = b.toBox * engine::Vec4(p, 1);
        if (std::abs(q.x) < 0.5f && std::abs(q.y) < 0.5f && std::abs(q.z) < 0.5f) return &b;
    }
    return nullptr;
}

// How many components of a registered class sit in the subtree, active or not.
int countIn(const engine::Object& root, const std::string& type) {
    int n = 0;
    for (auto& c : root.components())
        if (c->info().name == type) ++n;
    for (auto& child : root.children())
        n += countIn(*child, type);
    return n;
}

std::string describeStop(const vehicle::Autopilot& pilot, const engine::Object& car,
                         const char* what) {
    engine::Vec3 p = car.transform().position();
    std::ostringstream s;
    s << what << " at (" << p.x << ", " << p.y << ", " << p.z << "), heading for waypoint "
      << pilot.nextWaypoint() << " of " << pilot.waypoints.size();
    return s.str();
}

// Loads the gameplay scene for one level and vehicle and lets the autopilot drive it, one
// fixed step a frame, until the level clears, fails, or its time limit is used up.
Outcome drive(int level, int car) {
    levels_test::LevelSession s(
        level, car, "winnable_" + std::to_string(level) + "_" + std::to_string(car), kStep);
    engine::Engine& e = s.engine;
    Outcome out;
    if (!s.problem.empty()) {
        out.stop = s.problem;
        return out;
    }
    auto* controller = s.controller;
    out.limit = controller->time.at(static_cast<std::size_t>(level));
    engine::Object* vehicleObject = controller->cars[static_cast<std::size_t>(car)];
    auto* route = controller->levels_objects[static_cast<std::size_t>(level)]
                      ->getComponent<game::LevelRoute>();
    if (!route || route->waypoints.empty()) {
        out.stop = "the level has no route";
        return out;
    }
    const engine::Object& levelRoot = *controller->levels_objects[static_cast<std::size_t>(level)];
    out.expectedCoins =
        10 * countIn(levelRoot, "ring1") + (countIn(levelRoot, "particle2") > 0 ? 0 : 400);
    auto* pilot = vehicleObject->addComponent<vehicle::Autopilot>();
    pilot->waypoints = route->waypoints;
    std::vector<SolidBox> boxes;
    for (auto& root : e.scenes().active()->roots())
        collectSolidBoxes(*root, false, boxes);
    engine::Object* camera = e.findPath("/Main Camera");
    // The check sees the buildings: the middle of the barn is inside one of the boxes.
    if (!boxAround(boxes, {-28, 3, 22})) {
        out.stop = "no solid box around the middle of the barn";
        return out;
    }

    while (out.used < out.limit) {
        e.frame(kStep);
        out.used += kStep;
        if (camera && out.cameraIn.empty())
            if (const SolidBox* b = boxAround(boxes, camera->transform().position()))
                out.cameraIn = b->path;
        if (controller->LevelClearPanel->activeSelf()) {
            out.cleared = true;
            break;
        }
        if (controller->LevelFailedPanel->activeSelf()) {
            out.stop = describeStop(*pilot, *vehicleObject,
                                    controller->remainingtime <= 0 ? "out of time" : "failed");
            break;
        }
    }
    if (!out.cleared && out.stop.empty())
        out.stop = describeStop(*pilot, *vehicleObject, "out of time");
    out.unlocked = e.store().getInt("unlocked_levels");
    out.coins = e.store().getInt("coins");
    return out;
}

TEST_P(WinnableLevels, EveryVehicleClearsItWithTimeToSpare) {
    const int level = GetParam();
    for (int car = 0; car < kVehicles; ++car) {
        SCOPED_TRACE("vehicle " + std::to_string(car));
        Outcome o = drive(level, car);
        ASSERT_TRUE(o.cleared) << "level " << level << ": " << o.stop;
        EXPECT_LE(o.used, kShareOfLimit * o.limit)
            << "level " << level << " took " << o.used << " s of its " << o.limit << " s";
        // Room to read the level's hint and make a mistake: half as long again as the
        // autopilot, and five seconds more.
        EXPECT_GE(o.limit, 1.5f * o.used + 5.0f)
            << "level " << level << ": " << o.limit << " s leaves no time for reading its hint";
        EXPECT_EQ(o.unlocked, level + 1) << "the clear did not unlock the next level";
        // Only a ring the chain has shown pays, so a chain wired out of order pays too little.
        EXPECT_EQ(o.coins, o.expectedCoins) << "rings passed in order and the award";
        EXPECT_EQ(o.cameraIn, "") << "the follow camera went inside a building";
        std::printf("level %2d vehicle %d: %5.1f s of %3.0f s (%2.0f %%)\n", level, car, o.used,
                    o.limit, 100.0f * o.used / o.limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Farm, WinnableLevels, testing::Range(0, kLevels),
                         [](const testing::TestParamInfo<int>& p) {
                             return "Level" + std::to_string(p.param);
                         });

}  // namespace
