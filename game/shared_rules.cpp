/*
 * Carries out the award, sound and steering rules on values kept in the store, so menus and level
 * scenes act on the same saved state. Steering runs through one table indexed by mode: restoring,
 * choosing and marking all check the mode with the same range test before they read a row. The
 * vehicle package holds the flags, while "controls" holds the mode that the buttons show.
 */
#include "game/shared_rules.h"

#include <iterator>

#include "engine/core/engine.h"
#include "engine/platform/platform.h"
#include "engine/ui/ui.h"
#include "game/keys.h"
#include "vehicle/steering_settings.h"

namespace game {

// With level 5 and 5 unlocked, the count becomes 6, so clearing level 5 again no longer matches
// and pays nothing.
bool applyLevelAward(engine::Store& store, Award award) {
    const int level = store.getInt(keys::levelNum);
    if (level != store.getInt(keys::unlockedLevels)) return false;
    store.addInt(keys::unlockedLevels, 1);  // equal to level here; an edited save may hold INT_MAX
    if (award == Award::Full) store.addInt(keys::coins, kLevelAward);
    return true;
}

void openLinkOrSay(engine::Engine& e, const std::string& url) {
    if (!e.platform().openLink(url))
        e.platform().showNote("This link can't be opened on this computer",
                              e.time().unscaledTime());
}

void applySoundRule(engine::Engine& e, engine::Object* onBtn, engine::Object* offBtn) {
    const int audio = e.store().getInt(keys::audio);
    if (audio != 0 && audio != 1) return;
    const bool on = audio == 0;
    e.listener().setVolume(on ? 1.0f : 0.0f);
    if (onBtn) onBtn->setActive(on);
    if (offBtn) offBtn->setActive(!on);
}

namespace {

struct ModeRow {
    bool accelerometer;  // steering flags
    bool wheel;
    int markedButton;  // 0 accelerometer_btn, 1 control_btn, 2 steering_btn
};

// The row's position is the mode number, so the order must follow kModeTilt, kModeButtons and
// kModeWheel.
constexpr ModeRow kModes[] = {
    {true, false, 0},   // tilt
    {false, false, 1},  // on-screen buttons
    {false, true, 2},   // on-screen wheel
};

// The mode can come straight from the store, so it is checked before it indexes kModes.
bool knownMode(int mode) {
    return mode >= 0 && mode < static_cast<int>(std::size(kModes));
}

}  // namespace

void markSteeringButtons(int controls, engine::Button* accelerometer, engine::Button* control,
                         engine::Button* steering) {
    if (!knownMode(controls)) return;
    engine::Button* buttons[] = {accelerometer, control, steering};
    for (int i = 0; i < 3; ++i)
        if (buttons[i]) buttons[i]->interactable = i != kModes[controls].markedButton;
}

// The package's own key wins; "controls" is used only when that key is absent after the restore.
void restoreSteering(engine::Store& store) {
    vehicle::SteeringSettings::restore(store);
    if (store.has(vehicle::SteeringSettings::kStoreKey) || !store.has(keys::controls)) return;
    const int mode = store.getInt(keys::controls);
    if (knownMode(mode))
        vehicle::SteeringSettings::choose(store, kModes[mode].accelerometer, kModes[mode].wheel);
}

void setSteeringMode(engine::Engine& e, int mode, engine::Button* accelerometer,
                     engine::Button* control, engine::Button* steering) {
    e.store().setInt(keys::controls, mode);
    if (!knownMode(mode)) return;
    vehicle::SteeringSettings::choose(e.store(), kModes[mode].accelerometer, kModes[mode].wheel);
    markSteeringButtons(mode, accelerometer, control, steering);
}

}  // namespace game
