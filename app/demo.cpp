/*
 * Plays one level without a player: prepareDemo picks the level and car in a fresh store, and
 * demoFrame, called each frame, waits for the car, seats the autopilot and then watches the
 * level's end panels. The level number is read back from the store, so prepareDemo must run first.
 */
#include "app/demo.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store.h"
#include "game/keys.h"
#include "game/level_route.h"
#include "game/play_scene_code.h"
#include "vehicle/autopilot.h"

namespace app {

int prepareDemo(engine::Engine& engine, int level, int car) {
    // The store is replaced before the choices are written, so they land in the in-memory one.
    engine.setStore(std::make_unique<engine::Store>());
    engine.store().setInt("level_num", level);
    engine.store().setInt("selectedCar", car);
    return engine.scenes().indexOf("level1");
}

namespace {

std::string levelName(engine::Engine& engine) {
    return "level " + std::to_string(engine.store().getInt("level_num"));
}

}  // namespace

DemoState demoFrame(engine::Engine& engine) {
    auto* level = game::play_scene_code::instance;
    // Until the level has chosen its car there is nothing to drive, so the demo keeps waiting.
    if (!level || !level->chosenCar()) return DemoState::Driving;
    engine::Object* car = level->chosenCar();
    // The autopilot on the car marks the set-up as done, so this block succeeds once per car.
    if (!car->getComponent<vehicle::Autopilot>()) {
        auto* route = engine.firstLive<game::LevelRoute>();
        if (!route) {
            engine::log("demo: the level has no route to drive");
            const int n = engine.store().getInt("level_num");
            // With 10 levels, 10 or -1 is NoSuchLevel, while 9 without a route is Failed.
            return n < 0 || n >= static_cast<int>(level->levels_objects.size())
                       ? DemoState::NoSuchLevel
                       : DemoState::Failed;
        }
        // Level 0 opens with a hint to read: the autopilot needs no reading.
        if (engine.store().getInt("level_num") == 0) level->harvester();
        auto* pilot = car->addComponent<vehicle::Autopilot>();
        pilot->waypoints = route->waypoints;
        engine::log("demo: the autopilot drives " + levelName(engine));
        return DemoState::Driving;
    }
    if (level->LevelClearPanel && level->LevelClearPanel->activeSelf()) {
        engine::log("demo: " + levelName(engine) + " cleared with " +
                    level->timer_label(level->remainingtime) + " left");
        return DemoState::Cleared;
    }
    if (level->LevelFailedPanel && level->LevelFailedPanel->activeSelf()) {
        engine::log("demo: " + levelName(engine) + " failed");
        return DemoState::Failed;
    }
    return DemoState::Driving;
}

}  // namespace app
