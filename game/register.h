// One call registers every component class of the game's level play.
#pragma once

namespace game {

void registerComponents();

}  // namespace game
