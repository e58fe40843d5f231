// Every level of the farm can be won by every vehicle: the autopilot drives the level's route
// through the same controls a player uses, and the level must clear, with its award, using at
// most 80 % of its time limit, a limit that leaves a player time to read the hint. A level that
// is too tight, a route through a wall, a ring chain wired out of order or a finish that never
// fires all show up here; so does a follow camera that goes inside anything solid on the way
// (a roof, a beam, a wall, the ground), in any of its three views.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/mesh.h"
#include "engine/store/store.h"
#include "game/level_route.h"
#include "game/play_scene_code.h"
#include "tests/levels/level_session.h"
#include "vehicle/autopilot.h"
#include "vehicle/followers.h"
#include "vehicle/vehicle.h"

namespace {

using levels_test::kLevels;
using levels_test::kVehicles;
using levels_test::WinnableLevels;
constexpr float kShareOfLimit = 0.8f;
constexpr float kStep = engine::Time::fixedDeltaTime;  // one physics step a frame

// What the vehicle pulls or carries stays out of the follow camera's way: from each of the
// camera's views, straight behind the vehicle, the sight lines to the road ahead miss every
// part shown under its Cargo. Everything is taken in the vehicle's own frame.
struct CargoView {
    int parts = 0;         // mesh parts shown under Cargo
    std::string blocking;  // the first part across a sight line, with the view
};

struct Outcome {
    bool cleared = false;
    float used = 0;   // seconds of level time when it cleared or the run stopped
    float limit = 0;  // the level's time limit
    int unlocked = 0;
    int coins = 0;
    int expectedCoins = 0;  // 10 a ring, and 400 unless the castle clears it (unlock only)
    std::string stop;       // why a run that did not clear stopped
    std::string
        cameraIn;     // the first collider or tall plant the follow camera was inside, and when
    CargoView cargo;  // what the vehicle pulls or carries when the level clears
};

// Nothing solid may come this close to the follow camera's eye: the near plane lies 0.3 m
// ahead of it, so anything nearer is cut open on the screen (a roof seen from inside).
constexpr float kCameraRoom = 0.3f;
// The drive goes through the camera's three views in turn, this long each, so the high and the
// near view meet the same roofs and beams as the standard one.
constexpr float kSecondsPerView = 3.0f;

// How many components of a registered class sit in the subtree, active or not.
int countIn(const engine::Object& root, const std::string& type) {
    int n = 0;
    for (auto& c : root.components())
        if (c->info().name == type) ++n;
    for (auto& child : root.children())
        n += countIn(*child, type);
    return n;
}

// Whether the segment from a to b crosses the box [lo, hi].
bool segmentHitsBox(engine::Vec3 a, engine::Vec3 b, engine::Vec3 lo, engine::Vec3 hi) {
    float t0 = 0, t1 = 1;
    for (int i = 0; i < 3; ++i) {
        const float d = b[i] - a[i];
        if (std::abs(d) < 1e-6f) {
            if (a[i] < lo[i] || a[i] > hi[i]) return false;
            continue;
        }
        float near = (lo[i] - a[i]) / d, far = (hi[i] - a[i]) / d;
        if (near > far) std::swap(near, far);
        t0 = std::max(t0, near);
        t1 = std::min(t1, far);
        if (t0 > t1) return false;
    }
    return true;
}

void collectParts(const engine::Object& o, std::vector<const engine::Object*>& out) {
    if (!o.activeInHierarchy()) return;
    if (o.getComponent<engine::MeshRenderer>()) out.push_back(&o);
    for (auto& child : o.children())
        collectParts(*child, out);
}

CargoView cargoInView(const engine::Object& car, const vehicle::FollowCamera& cam) {
    CargoView view;
    const engine::Object* cargo = const_cast<engine::Object&>(car).find("Cargo");
    if (!cargo) return view;
    std::vector<const engine::Object*> parts;
    collectParts(*cargo, parts);
    view.parts = static_cast<int>(parts.size());
    const engine::Mat4 toCar = glm::inverse(car.transform().worldMatrix());
    const engine::Vec3 ahead[] = {{0, 0, 30}, {0, 0, 50}, {0, 1.5f, 40}, {-4, 0, 30}, {4, 0, 30}};
    for (const engine::Object* part : parts) {
        const std::string& shape = part->getComponent<engine::MeshRenderer>()->mesh;
        const engine::MeshData mesh = engine::makeMesh(shape);
        const engine::Mat4 toPart = glm::inverse(toCar * part->transform().worldMatrix());
        for (int v = 0; v < 3; ++v) {
            const engine::Vec3 eye{0, cam.heights[v], -cam.distances[v]};
            for (const engine::Vec3& target : ahead) {
                const engine::Vec3 a{toPart * engine::Vec4(eye, 1)};
                const engine::Vec3 b{toPart * engine::Vec4(target, 1)};
                if (segmentHitsBox(a, b, mesh.boundsMin, mesh.boundsMax)) {
                    view.blocking = part->path() + " (view " + std::to_string(v) + ")";
                    return view;
                }
            }
        }
    }
    return view;
}

std::string describeStop(const vehicle::Autopilot& pilot, const engine::Object& car,
                         const char* what) {
    engine::Vec3 p = car.transform().position();
    std::ostringstream s;
    s << what << " at (" << p.x << ", " << p.y << ", " << p.z << "), heading for waypoint "
      << pilot.nextWaypoint() << " of " << pilot.waypoints.size();
    return s.str();
}

// What the camera at `eye` is inside of: anything solid, or a tall plant's head (the plants
// have no collider: vehicles drive through them).
const engine::Object* sceneryAt(engine::Engine& e, engine::PhysicsSystem& physics,
                                const engine::Vec3& eye) {
    if (const engine::Object* solid = physics.overlapSphere(eye, kCameraRoom)) return solid;
    for (const vehicle::SeeOver* plant : e.liveComponents<vehicle::SeeOver>())
        if (plant->lowestEye(eye, kCameraRoom, kCameraRoom) > eye.y) return &plant->object();
    return nullptr;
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
    engine::Object* camera = e.findPath("/Main Camera");
    auto* follow = camera ? camera->getComponent<vehicle::FollowCamera>() : nullptr;
    // The check sees the buildings: the middle of the barn is inside one.
    if (!s.physics->overlapSphere({-28, 3, 22}, kCameraRoom)) {
        out.stop = "nothing solid in the middle of the barn";
        return out;
    }

    while (out.used < out.limit) {
        if (follow) follow->view = static_cast<int>(out.used / kSecondsPerView) % 3;
        e.frame(kStep);
        out.used += kStep;
        if (camera && out.cameraIn.empty())
            if (const engine::Object* in =
                    sceneryAt(e, *s.physics, camera->transform().position())) {
                std::ostringstream where;
                where << in->path() << " at " << out.used << " s, view " << follow->view;
                out.cameraIn = where.str();
            }
        if (controller->LevelClearPanel->activeSelf()) {
            out.cleared = true;
            if (follow) out.cargo = cargoInView(*vehicleObject, *follow);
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
        EXPECT_EQ(o.cameraIn, "") << "the follow camera went inside scenery";
        // Every task but the two ring-only ones has the vehicle pull or carry something.
        if (level < 18) {
            EXPECT_GT(o.cargo.parts, 0) << "nothing hitched or loaded at the clear";
        }
        EXPECT_EQ(o.cargo.blocking, "") << "hides the road ahead from the follow camera";
        std::printf("level %2d vehicle %d: %5.1f s of %3.0f s (%2.0f %%)\n", level, car, o.used,
                    o.limit, 100.0f * o.used / o.limit);
    }
}

INSTANTIATE_TEST_SUITE_P(Farm, WinnableLevels, testing::Range(0, kLevels),
                         [](const testing::TestParamInfo<int>& p) {
                             return "Level" + std::to_string(p.param);
                         });

}  // namespace
