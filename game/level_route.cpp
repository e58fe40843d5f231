/*
 * Picks the one object the player should head for and hands it to the vehicle code. Each update
 * works out goal() again, but setGoal runs only when the answer changes or the route has just been
 * enabled. loadingReached sets loaded_, which moves goal() past the loading area.
 */
#include "game/level_route.h"

#include <limits>

#include "engine/core/engine.h"
#include "game/play_scene_code.h"
#include "vehicle/followers.h"

namespace game {

engine::Object* LevelRoute::goal() const {
    if (loadingArea && !loaded_) return loadingArea;
    if (finish || pickups.empty()) return finish;
    const engine::Object* car =
        play_scene_code::instance ? play_scene_code::instance->chosenCar() : nullptr;
    if (!car) return nullptr;
    const engine::Vec3 from = car->transform().position();
    engine::Object* nearest = nullptr;
    float best = std::numeric_limits<float>::max();
    for (engine::Object* p : pickups) {
        // Pickups destroyed or switched off are out of play; with none left the goal is null.
        if (!p || p->destroyed() || !p->activeInHierarchy()) continue;
        const engine::Vec3 d = p->transform().position() - from;
        const float d2 = glm::dot(d, d);
        if (d2 < best) {
            best = d2;
            nearest = p;
        }
    }
    return nearest;
}

void LevelRoute::loadingReached(engine::Engine& e, engine::Object& area) {
    for (LevelRoute* r : e.liveComponents<LevelRoute>()) {
        for (engine::Object* o = &area; o; o = o->parent()) {
            if (o != r->loadingArea) continue;
            r->loaded_ = true;
            break;
        }
    }
}

void LevelRoute::update() {
    engine::Object* g = goal();
    // Without pushed_, a null goal would equal the initial lastGoal_ and never be sent after
    // enabling.
    if (pushed_ && g == lastGoal_) return;
    vehicle::setGoal(engine(), g);
    lastGoal_ = g;
    pushed_ = true;
}

void LevelRoute::describe(engine::ComponentType<LevelRoute>& t) {
    t.field("loadingArea", &LevelRoute::loadingArea)
        .field("finish", &LevelRoute::finish)
        .field("waypoints", &LevelRoute::waypoints)
        .field("pickups", &LevelRoute::pickups);
}

}  // namespace game
