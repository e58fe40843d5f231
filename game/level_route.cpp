#include "game/level_route.h"

#include "engine/core/engine.h"
#include "vehicle/followers.h"

namespace game {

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
    if (pushed_ && g == lastGoal_) return;
    vehicle::setGoal(engine(), g);
    lastGoal_ = g;
    pushed_ = true;
}

void LevelRoute::describe(engine::ComponentType<LevelRoute>& t) {
    t.field("loadingArea", &LevelRoute::loadingArea)
        .field("finish", &LevelRoute::finish)
        .field("waypoints", &LevelRoute::waypoints);
}

}  // namespace game
