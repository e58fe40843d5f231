#include "app/demo.h"

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "game/keys.h"
#include "game/level_route.h"
#include "game/play_scene_code.h"
#include "vehicle/autopilot.h"

namespace app {

int prepareDemo(engine::Engine& engine) {
    engine.setStore(std::make_unique<engine::Store>());
    engine.store().setInt("level_num", 0);
    engine.store().setInt("selectedCar", 0);
    return engine.scenes().indexOf("level1");
}

DemoState demoFrame(engine::Engine& engine) {
    auto* level = game::play_scene_code::instance;
    if (!level || !level->chosenCar()) return DemoState::Driving;
    engine::Object* car = level->chosenCar();
    if (!car->getComponent<vehicle::Autopilot>()) {
        auto* route = engine.firstLive<game::LevelRoute>();
        if (!route) {
            engine::log("demo: the level has no route to drive");
            return DemoState::Failed;
        }
        level->harvester();  // the hint of level 0: the autopilot needs no reading
        auto* pilot = car->addComponent<vehicle::Autopilot>();
        pilot->waypoints = route->waypoints;
        engine::log("demo: the autopilot drives level 0");
        return DemoState::Driving;
    }
    if (level->LevelClearPanel && level->LevelClearPanel->activeSelf()) {
        engine::log("demo: level 0 cleared with " + level->timer_label(level->remainingtime) +
                    " left");
        return DemoState::Cleared;
    }
    if (level->LevelFailedPanel && level->LevelFailedPanel->activeSelf()) {
        engine::log("demo: level 0 failed");
        return DemoState::Failed;
    }
    return DemoState::Driving;
}

}  // namespace app
