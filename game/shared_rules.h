// Rules every scene controller shares: the level-completion award, the sound rule and the
// steering modes. The menus use these too, so each rule lives in one place.
#pragma once

#include <string>

namespace engine {
class Button;
class Engine;
class Object;
class Store;
}  // namespace engine

namespace game {

enum class Award {
    Full,        // unlock the next level and pay the coins
    UnlockOnly,  // unlock only (the castle sparkle's delayed clear)
};

// Pays only for the first clear of the newest playable level: when "level_num" equals
// "unlocked_levels", "unlocked_levels" becomes "level_num" + 1 and, for a full award, "coins"
// grows by 400. Returns whether anything was written.
bool applyLevelAward(engine::Store& store, Award award);

// "audio" 0: volume 1 and the sound-on button shown; 1: volume 0 and the sound-off button
// shown; any other value changes nothing. Either button may be null (scenes without the pair).
void applySoundRule(engine::Engine& e, engine::Object* onBtn, engine::Object* offBtn);

// Hands a link to the platform; one it cannot open here (refused, or no application on this
// desktop opens it) says so in a small note instead of doing nothing.
void openLinkOrSay(engine::Engine& e, const std::string& url);

// Steering modes: 0 tilt, 1 on-screen buttons, 2 on-screen wheel.
inline constexpr int kModeTilt = 0;
inline constexpr int kModeButtons = 1;
inline constexpr int kModeWheel = 2;

// Marks the current mode's button non-interactable and the other two interactable; a mode
// outside 0..2 leaves the buttons as they are. Null buttons are skipped.
void markSteeringButtons(int controls, engine::Button* accelerometer, engine::Button* control,
                         engine::Button* steering);

// Application start: the vehicle package takes back the steering flags it kept. A store from
// before it kept them holds only "controls": the package then starts in that mode (and keeps
// it from now on), so the mode the buttons mark is the mode that drives.
void restoreSteering(engine::Store& store);

// A mode button: writes "controls", sets the vehicle package's two steering flags and marks
// the buttons. A mode outside 0..2 is stored but sets no flag and marks nothing.
void setSteeringMode(engine::Engine& e, int mode, engine::Button* accelerometer,
                     engine::Button* control, engine::Button* steering);

}  // namespace game
