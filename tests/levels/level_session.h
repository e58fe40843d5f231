// The real gameplay scene loaded for one level and vehicle, as a player who chose them would
// find it after set-up: the vehicle on its level's start marker, the level's root active.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/physics/physics.h"
#include "game/ghost_file.h"
#include "game/play_scene_code.h"

namespace levels_test {

struct LevelSession {
    // Ghosts are kept in memory, apart for each session, unless a test shelves them itself.
    std::unique_ptr<game::MemoryShelf> ghosts;
    engine::Engine engine;
    game::play_scene_code* controller = nullptr;
    engine::Object* vehicle = nullptr;
    engine::Object* levelRoot = nullptr;
    engine::PhysicsSystem* physics = nullptr;
    std::string problem;  // why the level or vehicle could not be set up

    // Loads the scene with "level_num", "selectedCar" and "unlocked_levels" set and runs the
    // set-up frame of `step` seconds.
    LevelSession(int level, int car, const std::string& storeName, float step);
    ~LevelSession();
};

// One case per level. The drives of this suite are long: sanitizer runs leave it out.
class WinnableLevels : public testing::TestWithParam<int> {};

inline constexpr int kLevels = 20;
inline constexpr int kVehicles = 4;

}  // namespace levels_test
