// Every trigger a level means the player to reach works for every vehicle: the autopilot
// drives each vehicle into each loading area, finish, hazard, ring, sparkle, signboard and
// (a sample of the) pickups of the level, from a run-up on the level's route, and the trigger's
// effect must show. A hazard the wheels roll over, a sign the vehicle passes under or a pad
// too small for a long vehicle fail here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/store/store.h"
#include "game/level_route.h"
#include "game/triggers.h"
#include "tests/levels/level_session.h"
#include "vehicle/autopilot.h"
#include "vehicle/vehicle.h"

namespace levels_test {
namespace {

using engine::Vec3;

enum class Effect { CargoShown, Cleared, Failed, CoinsPaid, Sparkles, RatePanel, PickedUp };

// What each trigger component does where a player can see it.
struct Kind {
    const char* component;
    Effect effect;
    bool hazard;  // off the route on purpose: driven at from the route's nearest point
};
const Kind kKinds[] = {
    {"load", Effect::CargoShown, false},
    {"TriggerObjChange", Effect::CargoShown, false},
    {"TriggerBarrels", Effect::CargoShown, false},
    {"TriggerRocks", Effect::CargoShown, false},
    {"Triggeroils", Effect::CargoShown, false},
    {"TriggerWood", Effect::CargoShown, false},
    {"Triggerspice", Effect::CargoShown, false},
    {"Firewoods", Effect::CargoShown, false},
    {"levelclear", Effect::Cleared, false},
    {"FinishPoint", Effect::Cleared, false},
    {"particle2", Effect::Sparkles, false},
    {"particle", Effect::Sparkles, false},
    {"ring1", Effect::CoinsPaid, false},
    {"rateuslora", Effect::RatePanel, true},
    {"waterhit", Effect::Failed, true},
    {"DeathPoint", Effect::Failed, true},
    {"death", Effect::Failed, true},
};
constexpr float kStep = engine::Time::fixedDeltaTime;
constexpr float kGiveUp = 30.0f;  // seconds of driving per target

struct Target {
    std::string path;
    const Kind* kind = nullptr;  // null: a pickup
};

const Kind* kindOf(const engine::Object& o) {
    for (auto& c : o.components())
        for (const Kind& k : kKinds)
            if (c->info().name == k.component) return &k;
    return nullptr;
}

// Paths are relative to the level's root.
void collect(const engine::Object& o, const std::string& path, std::vector<Target>& out,
             int& sheaf) {
    if (const Kind* k = kindOf(o)) out.push_back({path, k});
    if (o.compareTag("Coins")) {
        // Rows of 36: the winnable drive takes every one; here the ends and the middle.
        const int inRow = sheaf++ % 36;
        if (inRow == 0 || inRow == 17 || inRow == 35) out.push_back({path, nullptr});
    }
    for (auto& child : o.children())
        collect(*child, (path.empty() ? "" : path + "/") + child->name(), out, sheaf);
}

// An axis-aligned world box.
struct Box {
    Vec3 lo{std::numeric_limits<float>::max()};
    Vec3 hi{std::numeric_limits<float>::lowest()};
    void add(const Vec3& p) {
        lo = glm::min(lo, p);
        hi = glm::max(hi, p);
    }
    // Distance in the ground plane, and the nearest point of the box there.
    float distanceTo(const Vec3& p, Vec3* nearest = nullptr) const {
        Vec3 c{std::clamp(p.x, lo.x, hi.x), p.y, std::clamp(p.z, lo.z, hi.z)};
        if (nearest) *nearest = c;
        return std::hypot(p.x - c.x, p.z - c.z);
    }
};

// The world box of each collider of the object.
std::vector<Box> boxesOf(const engine::Object& o) {
    std::vector<Box> out;
    for (auto& comp : o.components()) {
        Vec3 centre{0}, half{0};
        if (auto* c = dynamic_cast<const engine::BoxCollider*>(comp.get())) {
            centre = c->center;
            half = c->size * 0.5f;
        } else if (auto* s = dynamic_cast<const engine::SphereCollider*>(comp.get())) {
            centre = s->center;
            half = Vec3{s->radius};
        } else if (auto* y = dynamic_cast<const engine::CylinderCollider*>(comp.get())) {
            centre = y->center;
            half = {y->radius, y->height * 0.5f, y->radius};
        } else {
            continue;
        }
        Box b;
        for (int i = 0; i < 8; ++i)
            b.add(o.transform().transformPoint(
                centre + half * Vec3{i & 1 ? 1.f : -1.f, i & 2 ? 1.f : -1.f, i & 4 ? 1.f : -1.f}));
        out.push_back(b);
    }
    return out;
}

// The level's route every metre.
std::vector<Vec3> sampleRoute(const game::LevelRoute& route) {
    std::vector<Vec3> out;
    for (std::size_t i = 0; i + 1 < route.waypoints.size(); ++i) {
        Vec3 a = route.waypoints[i]->transform().position();
        Vec3 b = route.waypoints[i + 1]->transform().position();
        const int n = std::max(1, static_cast<int>(glm::length(b - a)));
        for (int k = 0; k < n; ++k)
            out.push_back(a + (b - a) * (static_cast<float>(k) / static_cast<float>(n)));
    }
    out.push_back(route.waypoints.back()->transform().position());
    return out;
}

struct Plan {
    Vec3 start;
    Vec3 facing;
    std::vector<Vec3> points;
};

// On the route: 30 m of run-up along it, through the target and 12 m on. Off it (a hazard or
// a sign): from a point of the route at least 6 m off (not where the route passes it, on a
// bridge), straight at the nearest face of one of its colliders and 10 m into it; a face met
// square on is preferred to a corner, which may lie behind a bridge's rail.
Plan planFor(const std::vector<Vec3>& route, const std::vector<Box>& boxes, bool hazard) {
    std::size_t best = 0, bestBox = 0;
    Vec3 at{0};
    float bestScore = std::numeric_limits<float>::max(), bestD = bestScore;
    for (std::size_t i = 0; i < route.size(); ++i)
        for (std::size_t b = 0; b < boxes.size(); ++b) {
            const Box& box = boxes[b];
            Vec3 nearest;
            const float d = box.distanceTo(route[i], &nearest);
            if (hazard && d < 6.0f) continue;
            const bool square = (route[i].x >= box.lo.x && route[i].x <= box.hi.x) ||
                                (route[i].z >= box.lo.z && route[i].z <= box.hi.z);
            const float score = d + (square ? 0.0f : 1000.0f);
            if (score < bestScore)
                bestScore = score, bestD = d, best = i, bestBox = b, at = nearest;
        }
    Plan p;
    if (!hazard && bestD < 2.0f) {
        const std::size_t from = best > 30 ? best - 30 : 0;
        const std::size_t to = std::min(route.size() - 1, best + 12);
        p.start = route[from];
        p.facing = route[std::min(from + 3, route.size() - 1)] - p.start;
        for (std::size_t i = from + 6; i < to; i += 6)
            p.points.push_back(route[i]);
        p.points.push_back(route[to]);
        return p;
    }
    // Aimed well inside the face, away from its ends (where a bridge may stand).
    const Box& hit = boxes[bestBox];
    const Vec3 margin = glm::min(Vec3{6.0f}, (hit.hi - hit.lo) * 0.25f);
    at = glm::clamp(at, hit.lo + margin, hit.hi - margin);
    Vec3 dir = at - route[best];
    dir.y = 0;
    dir = glm::normalize(dir);
    p.start = route[best] - dir * std::max(0.0f, 8.0f - bestD);
    p.facing = dir;
    p.points = {at, at + dir * 10.0f};
    return p;
}

bool emitting(const engine::Object* o) {
    auto* ps = o ? o->getComponent<engine::ParticleSystem>() : nullptr;
    return ps && ps->emitting;
}

// A load shown: one of the cargo kinds is on. The implements a field level starts with sit
// beside them under Cargo and do not count.
bool cargoShown(const engine::Object& vehicle) {
    static const std::set<std::string> kinds = {"AssetsLoad", "drums",  "rocks",     "oil",
                                                "woods",      "spices", "fireswoods"};
    const engine::Object* cargo = const_cast<engine::Object&>(vehicle).find("Cargo");
    if (!cargo) return false;
    for (auto& group : cargo->children())
        if (kinds.count(group->name()) && group->activeSelf()) return true;
    return false;
}

std::string where(const engine::Object& o) {
    const Vec3 p = o.transform().position();
    std::ostringstream s;
    s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
    return s.str();
}

// Drives one vehicle into one target; empty when its effect showed, else what went wrong.
std::string reach(int level, int car, const Target& t) {
    // A store of its own: ctest runs each level's case in a process of its own, side by side.
    LevelSession s(level, car, "reach_" + std::to_string(level) + "_" + std::to_string(car), kStep);
    if (!s.problem.empty()) return s.problem;
    auto* route = s.levelRoot->getComponent<game::LevelRoute>();
    if (!route || route->waypoints.size() < 2) return "the level has no route";
    engine::Object* target = s.levelRoot->find(t.path);
    if (!target) return "no such object";
    s.controller->remainingtime = 1000;  // the clock is not what this measures
    // A ring is shown when the one before it is passed: show this one, hide the others.
    if (t.kind && t.kind->effect == Effect::CoinsPaid) {
        for (auto& sibling : target->parent()->children())
            if (sibling->getComponent<game::ring1>()) sibling->setActive(false);
        target->setActive(true);
    }
    const Plan plan = planFor(sampleRoute(*route), boxesOf(*target), t.kind && t.kind->hazard);
    // The route's points lie on the terrain; a start on a bridge stands on its deck.
    Vec3 start = plan.start;
    if (auto hit =
            s.physics->raycast(start + Vec3{0, 30, 0}, {0, -1, 0}, 60, ~0u, false, s.vehicle))
        start.y = hit->point.y;
    auto* v = s.vehicle->getComponent<vehicle::Vehicle>();
    v->placeAt(start + Vec3{0, 0.3f, 0},
               glm::angleAxis(std::atan2(plan.facing.x, plan.facing.z), Vec3{0, 1, 0}));
    auto* pilot = s.vehicle->addComponent<vehicle::Autopilot>();
    for (std::size_t i = 0; i < plan.points.size(); ++i) {
        auto* w = s.engine.createObject("ReachPoint" + std::to_string(i));
        w->transform().setPosition(plan.points[i]);
        pilot->waypoints.push_back(w);
    }
    const auto* p1 = target->getComponent<game::particle>();
    const auto* p2 = target->getComponent<game::particle2>();
    const int coins = s.engine.store().getInt("coins");
    for (float used = 0; used < kGiveUp; used += kStep) {
        s.engine.frame(kStep);
        if (!t.kind) {
            if (target->destroyed()) return "";
            continue;
        }
        bool shown = false;
        switch (t.kind->effect) {
            case Effect::CargoShown:
                shown = cargoShown(*s.vehicle);
                break;
            case Effect::Cleared:
                shown = s.controller->LevelClearPanel->activeSelf();
                break;
            case Effect::Failed:
                shown = s.controller->LevelFailedPanel->activeSelf();
                break;
            case Effect::CoinsPaid:
                shown = s.engine.store().getInt("coins") == coins + 10 && !target->activeSelf();
                break;
            case Effect::Sparkles:
                shown = p1 ? emitting(p1->sparkle) : p2 && emitting(p2->castle);
                break;
            case Effect::RatePanel:
                shown = s.controller->rateuspanel->activeSelf();
                break;
            case Effect::PickedUp:
                break;
        }
        if (shown) return "";
        if (t.kind->effect != Effect::Failed && s.controller->LevelFailedPanel->activeSelf())
            return "the level failed on the way, the vehicle at " + where(*s.vehicle);
    }
    return "no effect in " + std::to_string(static_cast<int>(kGiveUp)) + " s, the vehicle at " +
           where(*s.vehicle) + (pilot->finished ? " (at the end of its run)" : "");
}

TEST_P(WinnableLevels, EveryTriggerIsReachedByEveryVehicle) {
    const int level = GetParam();
    std::vector<Target> targets;
    {
        LevelSession s(level, 0, "reach_list_" + std::to_string(level), kStep);
        ASSERT_TRUE(s.problem.empty()) << s.problem;
        int sheaf = 0;
        collect(*s.levelRoot, "", targets, sheaf);
    }
    ASSERT_FALSE(targets.empty()) << "level " << level << " has nothing to reach";
    for (const Target& t : targets)
        for (int car = 0; car < kVehicles; ++car) {
            SCOPED_TRACE(t.path + ", vehicle " + std::to_string(car));
            const std::string why = reach(level, car, t);
            EXPECT_TRUE(why.empty()) << (t.kind ? t.kind->component : "pickup") << ": " << why;
        }
    if (!HasFailure())
        std::printf("level %2d: %zu triggers, each reached by the %d vehicles\n", level,
                    targets.size(), kVehicles);
}

}  // namespace
}  // namespace levels_test
