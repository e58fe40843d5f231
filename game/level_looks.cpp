/*
 * Switches two object lists in opposite directions as the component is enabled and disabled.
 */
#include "game/level_looks.h"

namespace game {

namespace {

void setAll(const std::vector<engine::Object*>& objects, bool on) {
    // Skips null and destroyed entries, and calls setActive only where the object's own flag
    // differs.
    for (engine::Object* o : objects)
        if (o && !o->destroyed() && o->activeSelf() != on) o->setActive(on);
}

}  // namespace

void LevelLooks::apply(bool playing) {
    setAll(shown, playing);
    setAll(hidden, !playing);
}

void LevelLooks::describe(engine::ComponentType<LevelLooks>& t) {
    t.field("shown", &LevelLooks::shown).field("hidden", &LevelLooks::hidden);
}

}  // namespace game
