// The menu scenes' scripts: main menu, garage and level selection.
#pragma once

namespace menus {

// Registers every component class of this folder with engine::Registry::global().
void registerComponents();

}  // namespace menus
