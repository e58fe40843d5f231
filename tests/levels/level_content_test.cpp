// The level pieces of the gameplay scene sit where they can work: a component that reacts to a
// trigger entry on a trigger volume, one that reacts to a contact on a solid collider, the
// pickup counter on a body; and every one of the game's trigger components is used somewhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/game.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_file.h"
#include "game/level_results.h"
#include "game/play_scene_code.h"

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

// The gameplay scene, loaded and awake, on a store of its own.
class LevelScene {
public:
    LevelScene() {
        engine::Log::clearSinks();
        engine::Log::toMemory();
        app::registerAll();
        e.setStore(std::make_unique<engine::Store>(
            (std::filesystem::path(testing::TempDir()) / "level_scene.json").string()));
        e.addSystem(std::make_unique<engine::PhysicsSystem>(e));
        e.addSystem(std::make_unique<engine::AudioSystem>(e, engine::AudioSystem::Device::Null));
        engine::SceneFiles files(FT_CONTENT_DIR);
        e.scenes().setBuildList(files.readBuildList());
        e.scenes().setLoader(files.loader());
        e.loadSceneNow(e.scenes().indexOf("level1"));
        e.frame(0.02f);
    }
    engine::Engine e;
};

// Every level can earn each star: two stars need less time left than three, and three stars
// can be had with time on the clock.
TEST(LevelContent, EveryLevelHasReachableStars) {
    LevelScene scene;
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
    engine::Log::clearSinks();
    engine::Log::toMemory();
    engine::Engine e;
    app::registerAll();
    e.setStore(std::make_unique<engine::Store>(
        (std::filesystem::path(testing::TempDir()) / "level_content.json").string()));
    e.addSystem(std::make_unique<engine::PhysicsSystem>(e));
    e.addSystem(std::make_unique<engine::AudioSystem>(e, engine::AudioSystem::Device::Null));
    engine::SceneFiles files(FT_CONTENT_DIR);
    e.scenes().setBuildList(files.readBuildList());
    e.scenes().setLoader(files.loader());
    e.loadSceneNow(e.scenes().indexOf("level1"));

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

}  // namespace
