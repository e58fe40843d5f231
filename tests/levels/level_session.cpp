/*
 * Builds an engine on the content directory and leaves it one frame into the gameplay scene. The
 * constructor resets process-wide state, wires store, physics and audio, then writes the chosen
 * level and vehicle to the store before loading the scene. The destructor takes back only the
 * ghost shelf.
 */
#include "tests/levels/level_session.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "app/game.h"
#include "engine/audio/audio_system.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_file.h"
#include "game/ghost_run.h"
#include "vehicle/steering_settings.h"

namespace levels_test {

LevelSession::LevelSession(int level, int car, const std::string& storeName, float step) {
    engine::Log::clearSinks();
    engine::Log::toMemory();
    engine::Log::clearMemory();
    vehicle::SteeringSettings::reset();
    // A shelf the test has already set is kept, and ghosts then stays null.
    if (!game::GhostRun::shelf) {
        ghosts = std::make_unique<game::MemoryShelf>(std::map<std::string, std::string>{});
        game::GhostRun::shelf = ghosts.get();
    }
    app::registerAll();
    const auto store = std::filesystem::path(testing::TempDir()) / (storeName + ".json");
    // A file left by an earlier run under the same storeName would carry its saved values into
    // this one.
    std::filesystem::remove(store);
    engine.setStore(std::make_unique<engine::Store>(store.string()));
    physics = engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
    engine.addSystem(
        std::make_unique<engine::AudioSystem>(engine, engine::AudioSystem::Device::Null));
    engine::SceneFiles files(FT_CONTENT_DIR);
    engine.settings().loadFile(files.contentDir() + "/settings.json");
    engine.scenes().setBuildList(files.readBuildList());
    engine.scenes().setLoader(files.loader());

    engine.store().setInt("level_num", level);
    engine.store().setInt("selectedCar", car);
    engine.store().setInt("unlocked_levels", level);  // the newest level: its clear pays
    engine.loadSceneNow(engine.scenes().indexOf("level1"));
    engine.frame(step);  // set-up: level and vehicle chosen, the vehicle on its start marker

    controller = game::play_scene_code::instance;
    // On failure vehicle and levelRoot stay null, so callers check problem before using them. With
    // 4 cars, car 4 is refused.
    if (!controller || level >= static_cast<int>(controller->levels_objects.size()) ||
        car >= static_cast<int>(controller->cars.size())) {
        problem = "the scene has no such level or vehicle";
        return;
    }
    vehicle = controller->cars[static_cast<std::size_t>(car)];
    levelRoot = controller->levels_objects[static_cast<std::size_t>(level)];
}

LevelSession::~LevelSession() {
    // Clears the global pointer before ghosts is freed, unless another shelf has replaced it.
    if (ghosts && game::GhostRun::shelf == ghosts.get()) game::GhostRun::shelf = nullptr;
}

}  // namespace levels_test
