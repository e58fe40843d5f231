// A small gameplay scene built in code: a controller wired to levels with start markers,
// vehicles, panels, buttons, labels, hints and an ad service.
#pragma once

#include <string>
#include <vector>

#include "ads/ads.h"
#include "app/game.h"
#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"
#include "game/play_scene_code.h"
#include "game/register.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/register.h"
#include "vehicle/steering_settings.h"

namespace game_tests {

// Gives each test an engine and the means to build a gameplay scene in it. The scene is only wired
// here; the controller sets itself up on the first frame, so a test can still write store keys or
// alter objects between buildLevelScene() and frames(1).
class GameTest : public testing_support::EngineTest {
protected:
    GameTest() {
        app::registerAll();
        // The record of ad calls and the steering settings are static and outlive a fixture, so
        // both are cleared or they would carry over from the test before.
        ads::ADS::clearRecentCalls();
        vehicle::SteeringSettings::reset();
    }

    engine::Object* make(const std::string& name, bool active = true,
                         engine::Object* parent = nullptr) {
        // The engine owns the object, and the pointer is for use while the object lasts.
        auto* o = engine.createObject(name, parent);
        o->setActive(active);
        return o;
    }

    template <class T>
    T* attach(const std::string& name, bool active = true, engine::Object* parent = nullptr) {
        // The active flag is set before the component is added, so a component made with active
        // false joins an object that is already off.
        return make(name, active, parent)->addComponent<T>();
    }

    // A controller over `levels` levels (time limit 30 + 10 i s each, start marker i at
    // (10 i, 0, 5) facing +x) and four vehicles; the scene starts on the next frame.
    game::play_scene_code* buildLevelScene(int levels = 4) {
        adService = attach<ads::ADS>("Ads");
        auto* c = attach<game::play_scene_code>("Controller");
        for (int i = 0; i < levels; ++i) {
            // Level roots start inactive, so a test can see which one the controller turns on. The
            // marker's own flag is on, but it counts as active only together with its root.
            auto* root = make("Level" + std::to_string(i), false);
            auto* marker = make("startingPoint" + std::to_string(i), true, root);
            marker->transform().setPosition({10.0f * i, 0, 5});
            marker->transform().setEulerAngles({0, 90, 0});
            c->levels_objects.push_back(root);
            // The three level values share one index: level 2 has root 2, its marker at x = 20 and
            // 30 + 10 * 2 = 50 seconds.
            c->time.push_back(30.0f + 10.0f * i);
        }
        for (int i = 0; i < 4; ++i) {
            auto* car = make("Car" + std::to_string(i), false);
            car->setTag("Car");
            // Far from every marker, so a vehicle that was not placed is easy to tell from one
            // that was.
            car->transform().setPosition({-50, 1, -50});
            c->cars.push_back(car);
        }
        c->ControllerCanvas = make("ControllerCanvas");
        c->gameIn_canvas = make("GameInCanvas");
        c->LevelClearPanel = make("LevelClearPanel", false);
        c->LevelFailedPanel = make("LevelFailedPanel", false);
        c->PausePanel = make("PausePanel", false);
        c->SettingPanel = make("SettingPanel", false);
        c->rateuspanel = make("RateUsPanel", false);
        c->soundon_btn = make("SoundOn");
        c->soundoff_btn = make("SoundOff");
        c->accelerometer_btn = attach<engine::Button>("AccelerometerBtn");
        c->control_btn = attach<engine::Button>("ControlBtn");
        c->steering_btn = attach<engine::Button>("SteeringBtn");
        c->RemainingTime = attach<engine::Text>("RemainingTime");
        c->coins_text = attach<engine::Text>("Coins");
        for (int i = 0; i < 12; ++i)
            hints.push_back(make("Hint" + std::to_string(i), false));
        // The order matters: entry i is the hint that level i shows, and the tests look for it at
        // hints[i]. Moving an entry breaks both the set-up test and the list of dismissing
        // operations.
        engine::Object* game::play_scene_code::*fields[] = {
            &game::play_scene_code::harvesterattach,  &game::play_scene_code::plowland,
            &game::play_scene_code::pesticidedropper, &game::play_scene_code::pestcideonland,
            &game::play_scene_code::waterdrooper,     &game::play_scene_code::wateronfield,
            &game::play_scene_code::attachcropcutter, &game::play_scene_code::cropcut,
            &game::play_scene_code::attachTrolle,     &game::play_scene_code::Droplogs,
            &game::play_scene_code::cropsunflower,    &game::play_scene_code::dropbarrel};
        for (int i = 0; i < 12; ++i)
            c->*fields[i] = hints[i];
        // The back button's wiring, as the gameplay scene has it: the level pauses, the pause
        // panel resumes, the outcome panels take back, settings and rate-us close themselves.
        backTo(c->object(), "LevelPause", 0);
        // An open panel on layer 1 takes the back key ahead of the controller on layer 0, so the
        // same key pauses a running level and resumes a paused one.
        backTo(*c->PausePanel, "Resume", 1);
        // An empty operation still adds a back action, which takes the key and does nothing, so
        // the pause operation below it is not reached.
        backTo(*c->LevelClearPanel, "", 1);
        backTo(*c->LevelFailedPanel, "", 1);
        backTo(*c->SettingPanel, "crossSetting", 2);
        backTo(*c->rateuspanel, "rateusoff", 3);
        return c;
    }

    static void backTo(engine::Object& o, const std::string& operation, int layer) {
        auto* back = o.addComponent<engine::BackAction>();
        // The text names the object's path, then the component, then its operation; every
        // operation wired here belongs to the controller.
        if (!operation.empty()) back->onBack = {"/Controller play_scene_code." + operation};
        back->layer = layer;
    }

    // Calls a registered operation by name, as a button or scenario would.
    static void call(engine::Component& c, const std::string& op) {
        const engine::OperationInfo* info = c.info().operation(op);
        // A failed ASSERT leaves only this helper, so the calling test carries on after the
        // failure is recorded.
        ASSERT_NE(info, nullptr) << c.info().name << " has no operation " << op;
        info->call(c, {});
    }

    std::vector<std::string> adCalls() const {
        // A copy, so a list taken earlier stays as it was when the record is cleared.
        return {ads::ADS::recentCalls().begin(), ads::ADS::recentCalls().end()};
    }

    int logCount(const std::string& line) const {
        int n = 0;
        for (auto& l : logLines())
            n += l == line;
        return n;
    }

    // Null until buildLevelScene() has run.
    ads::ADS* adService = nullptr;
    // Filled by appending, so build the scene once per test: after a second build hints[i] would
    // still name the first scene's objects.
    std::vector<engine::Object*> hints;
};

using play_scene_code = game::play_scene_code;

}  // namespace game_tests
