// A level's route, on the level's root object: while the level is active it points the
// minimap, compass and goal arrow at the loading area (or a ring chain's first ring) until the
// player's vehicle has loaded (or passed) there, then at the finish. A level with neither (the
// festival's field of sheaves) points them at the nearest of its `pickups` still in play.
// `waypoints` is the autopilot's road through the level.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace engine {
class Engine;
}

namespace game {

class LevelRoute final : public engine::Component {
public:
    engine::Object* loadingArea = nullptr;  // null: the level has no loading stage
    engine::Object* finish = nullptr;
    std::vector<engine::Object*> waypoints;
    std::vector<engine::Object*> pickups;

    // Where the player should drive next.
    engine::Object* goal() const;
    bool loaded() const { return loaded_; }

    // The player's vehicle has loaded cargo at `area` (or passed the ring there): every live
    // route whose loading area is that object (or holds it) moves on to its finish.
    static void loadingReached(engine::Engine& e, engine::Object& area);

    static void describe(engine::ComponentType<LevelRoute>& t);

private:
    void onEnable() override { pushed_ = false; }
    void update() override;

    bool loaded_ = false;
    bool pushed_ = false;  // the consumers have this goal
    engine::Object* lastGoal_ = nullptr;
};

}  // namespace game
