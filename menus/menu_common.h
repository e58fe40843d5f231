// Small helpers the three menu controllers share.
#pragma once

#include <string>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "game/shared_rules.h"

namespace menus {

// Scene wiring may leave a slot empty; an empty slot is simply not shown or hidden.
inline void show(engine::Object* o, bool on) {
    if (o) o->setActive(on);
}

inline bool isShown(const engine::Object* o) {
    return o && o->activeSelf();
}

// Opens the link stored under a settings key; the platform refuses anything but web and
// store links and never passes a link through a shell.
inline void openSetting(engine::Engine& e, const std::string& key) {
    game::openLinkOrSay(e, e.settings().string(key));
}

}  // namespace menus
