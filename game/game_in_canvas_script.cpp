/*
 * Switches the driving controls and the clear, failed and paused panels together, and sets the
 * time scale to match. The methods are reached by the names registered in describe().
 */
#include "game/game_in_canvas_script.h"

#include "engine/core/engine.h"
#include "game/keys.h"

namespace game {

namespace {
// A panel left unassigned is skipped, so a scene need not fill in each field.
void setActive(engine::Object* o, bool on) {
    if (o) o->setActive(on);
}
}  // namespace

void GameInCanvasScript::Pause() {
    setActive(drive_canvas, false);
    setActive(LevelClear, false);
    setActive(LevelFailed, false);
    setActive(LevelPaused, true);
    // Scale 0 holds scaled time still until Resume() sets 1, whatever the scale was before the
    // pause.
    engine().time().setScale(0.0f);
}

void GameInCanvasScript::Resume() {
    setActive(drive_canvas, true);
    setActive(LevelClear, false);
    setActive(LevelFailed, false);
    setActive(LevelPaused, false);
    engine().time().setScale(1.0f);
}

void GameInCanvasScript::MainMenu() {
    // Loads by scene name, so this does not depend on the build index.
    engine().scenes().loadScene(std::string(kMainMenuName));
    setActive(drive_canvas, false);
    setActive(GameInCanvas, false);
}

void GameInCanvasScript::describe(engine::ComponentType<GameInCanvasScript>& t) {
    using G = GameInCanvasScript;
    t.field("drive_canvas", &G::drive_canvas)
        .field("GameInCanvas", &G::GameInCanvas)
        .field("LevelClear", &G::LevelClear)
        .field("LevelFailed", &G::LevelFailed)
        .field("LevelPaused", &G::LevelPaused)
        .operation("Pause", &G::Pause)
        .operation("Resume", &G::Resume)
        .operation("MainMenu", &G::MainMenu)
        .operation("Restart", &G::Restart);
}

}  // namespace game
