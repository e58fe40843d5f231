// The keys of the persistent store. Players' saves depend on these exact strings.
#pragma once

namespace game::keys {

inline constexpr const char* coins = "coins";
inline constexpr const char* levelNum = "level_num";
inline constexpr const char* unlockedLevels = "unlocked_levels";
inline constexpr const char* selectedCar = "selectedCar";
inline constexpr const char* controls = "controls";
inline constexpr const char* audio = "audio";  // 0 sound on, 1 sound off
inline constexpr const char* lockedCar1 = "lockedcar1";
inline constexpr const char* lockedCar2 = "lockedcar2";
inline constexpr const char* getReward = "GetReward";
// Ours: 0 (or absent) the best run's ghost drives beside the player, 1 no ghost.
inline constexpr const char* ghosts = "ghosts";

}  // namespace game::keys

namespace game {

// Build indices of the four scenes.
inline constexpr int kMainMenuScene = 0;
inline constexpr int kVehicleSelectionScene = 1;
inline constexpr int kLevelSelectionScene = 2;
inline constexpr int kGameplayScene = 3;
inline constexpr const char* kMainMenuName = "MainMenu";
inline constexpr const char* kGameplayName = "level1";

// Coins paid by the full award and by each ring.
inline constexpr int kLevelAward = 400;
inline constexpr int kRingCoins = 10;

}  // namespace game
