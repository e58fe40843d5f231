// The in-game overlay's own small script: pause, resume and back to the main menu, with panels
// of its own and no ad calls.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace game {

class GameInCanvasScript final : public engine::Component {
public:
    engine::Object* drive_canvas = nullptr;  // the on-screen driving controls
    engine::Object* GameInCanvas = nullptr;
    engine::Object* LevelClear = nullptr;
    engine::Object* LevelFailed = nullptr;
    engine::Object* LevelPaused = nullptr;

    void Pause();
    void Resume();
    void MainMenu();   // the scene named "MainMenu", unlike play_scene_code.MainMenu
    void Restart() {}  // bound by buttons; restarting is play_scene_code's job

    static void describe(engine::ComponentType<GameInCanvasScript>& t);
};

}  // namespace game
