// The level pieces of the gameplay scene sit where they can work: a component that reacts to a
// trigger entry on a trigger volume, one that reacts to a contact on a solid collider, the
// pickup counter on a body; and every one of the game's trigger components is used somewhere;
// the scenery the chase camera passes through fades near it and the fields' ground looks like soil.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/terrain/terrain.h"
#include "game/level_results.h"
#include "game/play_scene_code.h"
#include "game/triggers.h"
#include "tests/levels/level_session.h"

namespace {

enum class Needs { TriggerVolume, SolidCollider, Body };

// Each trigger component of the game and what its object must carry for it to fire.
const std::map<std::string, Needs> kPlacement = {
    {"FinishPoint", Needs::SolidCollider},
    {"levelclear", Needs::TriggerVolume},
    {"ScoreScript", Needs::Body},
    {"particle2", Needs::TriggerVolume},
    {"DeathPoint", Needs::TriggerVolume},
    {"death", Needs::SolidCollider},
    {"waterhit", Needs::SolidCollider},
    {"rateuslora", Needs::SolidCollider},
    {"ring1", Needs::TriggerVolume},
    {"particle", Needs::TriggerVolume},
    {"load", Needs::TriggerVolume},
    {"TriggerObjChange", Needs::TriggerVolume},
    {"TriggerBarrels", Needs::TriggerVolume},
    {"TriggerRocks", Needs::TriggerVolume},
    {"Triggeroils", Needs::TriggerVolume},
    {"TriggerWood", Needs::TriggerVolume},
    {"Triggerspice", Needs::TriggerVolume},
    {"Firewoods", Needs::TriggerVolume},
};

bool fits(const engine::Object& o, Needs needs) {
    if (needs == Needs::Body) return o.getComponent<engine::RigidBody>() != nullptr;
    for (auto& c : o.components())
        if (auto* col = dynamic_cast<const engine::Collider*>(c.get()))
            if (col->isTrigger == (needs == Needs::TriggerVolume)) return true;
    return false;
}

void visit(const engine::Object& o, std::map<std::string, int>& uses,
           std::vector<std::string>& misplaced) {
    for (auto& c : o.components()) {
        auto it = kPlacement.find(c->info().name);
        if (it == kPlacement.end()) continue;
        ++uses[it->first];
        if (!fits(o, it->second)) misplaced.push_back(it->first + " on " + o.path());
    }
    for (auto& child : o.children())
        visit(*child, uses, misplaced);
}

// Every level can earn each star: two stars need less time left than three, and three stars
// can be had with time on the clock.
TEST(LevelContent, EveryLevelHasReachableStars) {
    levels_test::LevelSession scene(0, 0, "level_scene", 0.02f);
    auto* controller = game::play_scene_code::instance;
    auto* results = game::LevelResults::instance;
    ASSERT_TRUE(controller && results);
    const std::size_t levels = controller->levels_objects.size();
    ASSERT_EQ(results->twoStars.size(), levels);
    ASSERT_EQ(results->threeStars.size(), levels);
    for (std::size_t i = 0; i < levels; ++i) {
        SCOPED_TRACE("level " + std::to_string(i));
        EXPECT_GT(results->twoStars[i], 0.0f);
        EXPECT_GT(results->threeStars[i], results->twoStars[i]);
        EXPECT_LT(results->threeStars[i], controller->time[i] * 0.6f);
    }
}

TEST(LevelContent, EveryTriggerComponentIsUsedAndSitsOnWhatItReactsTo) {
    levels_test::LevelSession scene(0, 0, "level_content", 0.02f);
    engine::Engine& e = scene.engine;

    std::map<std::string, int> uses;
    std::vector<std::string> misplaced;
    for (auto& root : e.scenes().active()->roots())
        visit(*root, uses, misplaced);

    for (auto& [type, needs] : kPlacement)
        EXPECT_GT(uses[type], 0) << type << " is never used";
    EXPECT_TRUE(misplaced.empty())
        << misplaced.size()
        << " misplaced, the first: " << (misplaced.empty() ? "" : misplaced.front());
    EXPECT_EQ(uses["ScoreScript"], 4) << "one pickup counter on each vehicle";
}

// The generator stands every prop on its own copy of the terrain's bells; the engine builds the
// ground (and the collider vehicles drive on) from the bells it writes into the scene. The two
// must agree where things stand: rings over the southern hills, their markers on the ground,
// the sheaves across the wheat.
struct StandingPoint {
    const char* what;
    engine::Vec3 at;
    float lift;  // how far above the ground the generator put it
};

void standingPoints(const engine::Object& o, std::vector<StandingPoint>& out) {
    if (auto* r = o.getComponent<game::ring1>()) {
        out.push_back({"ring", o.transform().position(), 3.0f});
        if (r->Yellow) out.push_back({"ring marker", r->Yellow->transform().position(), 0.2f});
    }
    if (o.compareTag("Coins")) out.push_back({"sheaf", o.transform().position(), 0.0f});
    for (auto& child : o.children())
        standingPoints(*child, out);
}

TEST(LevelContent, TheGeneratorsGroundIsTheEnginesGround) {
    levels_test::LevelSession scene(0, 0, "level_ground", 0.02f);
    engine::Engine& e = scene.engine;
    engine::PhysicsSystem* physics = scene.physics;

    engine::Object* ground = e.find("Ground");
    ASSERT_NE(ground, nullptr);
    auto* terrain = ground->getComponent<engine::Terrain>();
    ASSERT_NE(terrain, nullptr);
    std::vector<StandingPoint> points;
    for (auto& root : e.scenes().active()->roots())
        standingPoints(*root, points);
    ASSERT_GT(points.size(), 200u);
    float lowest = 0, highest = 0;
    for (const StandingPoint& p : points) {
        SCOPED_TRACE(std::string(p.what) + " at x " + std::to_string(p.at.x) + ", z " +
                     std::to_string(p.at.z));
        const float h = terrain->heightAt(p.at.x, p.at.z);
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
        EXPECT_NEAR(p.at.y - p.lift, h, 0.01f) << "the generator's ground differs";
        // The collider is the bells sampled every 3.75 m: close, not exact, on a slope.
        auto hit = physics->raycast({p.at.x, h + 20, p.at.z}, {0, -1, 0}, 40);
        ASSERT_TRUE(hit) << "no ground under it";
        EXPECT_NEAR(hit->point.y, h, 0.15f) << "the collider's ground differs";
    }
    EXPECT_GT(highest - lowest, 2.0f) << "the points must include hills, not only flat fields";
}

// What the chase camera drives over or through thins out near its lens instead of filling the
// picture: every ring and its marker, every plant of the fields. And the fields' ground reads
// as soil or stubble: a muted colour, not a saturated yellow.
TEST(LevelContent, WhatTheCameraDrivesThroughFadesAndFieldsAreSoil) {
    levels_test::LevelSession scene(0, 0, "level_looks", 0.02f);
    engine::Engine& e = scene.engine;
    auto fades = [](const engine::Object& o) {
        auto* m = o.getComponent<engine::MeshRenderer>();
        return m && m->fadeNear;
    };
    std::vector<const engine::Object*> rings;
    std::function<void(const engine::Object&)> findRings = [&](const engine::Object& o) {
        if (o.getComponent<game::ring1>()) rings.push_back(&o);
        for (auto& child : o.children())
            findRings(*child);
    };
    for (auto& root : e.scenes().active()->roots())
        findRings(*root);
    ASSERT_GT(rings.size(), 40u);
    for (const engine::Object* r : rings) {
        SCOPED_TRACE(r->path());
        EXPECT_TRUE(fades(*r));
        const auto* yellow = r->getComponent<game::ring1>()->Yellow;
        ASSERT_NE(yellow, nullptr);
        EXPECT_TRUE(fades(*yellow));
    }
    engine::Object* fields = e.find("Fields");
    ASSERT_NE(fields, nullptr);
    int plants = 0;
    for (auto& field : fields->children())
        for (auto& part : field->children()) {
            SCOPED_TRACE(part->path());
            auto* m = part->getComponent<engine::MeshRenderer>();
            ASSERT_NE(m, nullptr);
            if (part->name() != "Soil") {
                if (part->name().rfind("Crop", 0) == 0) {
                    ++plants;
                    EXPECT_TRUE(m->fadeNear);
                }
                continue;
            }
            EXPECT_FALSE(m->ground.empty());
            const engine::Colour c = m->colour;
            const float chroma = std::max({c.r, c.g, c.b}) - std::min({c.r, c.g, c.b});
            EXPECT_LT(chroma, 0.35f) << "a field's ground is a muted soil colour";
        }
    EXPECT_GT(plants, 100);
}

// A road leads where a vehicle can go: all along it, the road lies on what is under it (the
// ground or a bridge's deck), never over water or a ditch a player following it drives into.
TEST(LevelContent, EveryRoadLiesOnGroundOrABridge) {
    levels_test::LevelSession scene(0, 0, "level_roads", 0.02f);
    engine::Engine& e = scene.engine;
    std::vector<const engine::Object*> roads;
    std::function<void(const engine::Object&)> findRoads = [&](const engine::Object& o) {
        if (auto* m = o.getComponent<engine::MeshRenderer>())
            if (m->mesh == "plane" && (m->ground == "road" || m->ground == "asphalt"))
                roads.push_back(&o);
        for (auto& child : o.children())
            findRoads(*child);
    };
    for (auto& root : e.scenes().active()->roots())
        findRoads(*root);
    ASSERT_GE(roads.size(), 2u) << "the farm lane and the village road";
    for (const engine::Object* road : roads) {
        SCOPED_TRACE(road->path());
        const engine::Mat4 toWorld = road->transform().worldMatrix();
        // Along the middle and 1 m in from each edge, every metre or so.
        const engine::Vec3 size = road->transform().lossyScale();
        const int steps = std::max(2, static_cast<int>(std::max(size.x, size.z)));
        int off = 0;
        for (float across : {-0.5f + 1.0f / size.x, 0.0f, 0.5f - 1.0f / size.x})
            for (int i = 0; i <= steps; ++i) {
                const float along = static_cast<float>(i) / static_cast<float>(steps) - 0.5f;
                const engine::Vec3 at{toWorld * engine::Vec4(across, 0, along, 1)};
                auto hit = scene.physics->raycast(at + engine::Vec3{0, 5, 0}, {0, -1, 0}, 20);
                if (!hit || hit->point.y < at.y - 0.3f) {
                    if (++off <= 3)
                        ADD_FAILURE()
                            << "nothing to drive on under the road at x " << at.x << ", z " << at.z
                            << ": " << (hit ? std::to_string(hit->point.y) : "no ground");
                }
            }
        EXPECT_EQ(off, 0) << "points of the road with nothing to drive on under them";
    }
}

}  // namespace
