// The gameplay scene's level controller: sets up the chosen level and vehicle, counts the time
// down, shows the outcome and pause panels, leaves the level, switches steering and sound, and
// shows the level's cargo and stage hints. Trigger components reach it through `instance`.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace engine {
class Button;
class Text;
}  // namespace engine

namespace game {

class play_scene_code final : public engine::Component {
public:
    // The published controller; cleared when it goes, so callers never reach a dead one.
    static inline play_scene_code* instance = nullptr;

    std::vector<engine::Object*> levels_objects;  // each level's root, by level number
    std::vector<engine::Object*> cars;            // the player's vehicles, by vehicle number
    std::vector<float> time;                      // each level's time limit in seconds
    float remainingtime = 0;                      // seconds left; set by set-up

    engine::Object* ControllerCanvas = nullptr;  // the on-screen driving controls
    engine::Object* gameIn_canvas = nullptr;
    engine::Object* LevelClearPanel = nullptr;
    engine::Object* LevelFailedPanel = nullptr;
    engine::Object* PausePanel = nullptr;
    engine::Object* SettingPanel = nullptr;
    engine::Object* rateuspanel = nullptr;
    engine::Object* soundon_btn = nullptr;   // shown while sound is on
    engine::Object* soundoff_btn = nullptr;  // shown while sound is off
    engine::Button* accelerometer_btn = nullptr;
    engine::Button* control_btn = nullptr;
    engine::Button* steering_btn = nullptr;
    engine::Text* RemainingTime = nullptr;
    engine::Text* coins_text = nullptr;

    // The parts of the last countdown label.
    int displayMinutes = 0;
    int displaySeconds = 0;
    int displayFractionSeconds = 0;
    std::string Timer_text;

    // Stage hints, shown at set-up for levels 0..11.
    engine::Object* harvesterattach = nullptr;
    engine::Object* plowland = nullptr;
    engine::Object* pesticidedropper = nullptr;
    engine::Object* pestcideonland = nullptr;
    engine::Object* waterdrooper = nullptr;
    engine::Object* wateronfield = nullptr;
    engine::Object* attachcropcutter = nullptr;
    engine::Object* cropcut = nullptr;
    engine::Object* attachTrolle = nullptr;
    engine::Object* Droplogs = nullptr;
    engine::Object* cropsunflower = nullptr;
    engine::Object* dropbarrel = nullptr;

    // Cargo of the three vehicle variants.
    std::vector<engine::Object*> AssetsLoad, drums, rocks, oil, woods, spices, fireswoods;
    std::vector<engine::Object*> tractor2AssetsLoad, tractor2drums, tractor2rocks, tractor2oil,
        tractor2woods, tractor2spices, tractor2fireswoods;
    std::vector<engine::Object*> tractor3AssetsLoad, tractor3drums, tractor3rocks, tractor3oil,
        tractor3woods, tractor3spices, tractor3fireswoods;

    // Outcome and pause.
    void LevelClear();
    void LevelFailed();
    void LevelPause();
    void Resume();

    // Leaving the level.
    void Restart();
    void Retry();
    void MainMenu();  // to vehicle selection
    void level_selection();
    void QuitYes();

    // Steering modes and sound.
    void Accelerometer();
    void ControlButtons();
    void Steering();
    void soundon();   // sound off: the button shown while sound is on
    void soundoff();  // sound on

    // Panels and links.
    void Setting();
    void crossSetting();
    void rateuson();
    void rateusoff();
    void rateusme();
    void more();
    void game1();
    void game2();
    void game3();

    // "mm:ss:hh" of a number of seconds; negative parts keep their sign.
    std::string timer_label(float timerCounter);

    // Cargo: each activates every object of its array.
    void change() { show(AssetsLoad); }
    void cchange() { show(tractor2AssetsLoad); }
    void ccchange() { show(tractor3AssetsLoad); }
    void barrels() { show(drums); }
    void bbarrels() { show(tractor2drums); }
    void bbbarrels() { show(tractor3drums); }
    void rock() { show(rocks); }
    void rrock() { show(tractor2rocks); }
    void rrrock() { show(tractor3rocks); }
    void oils() { show(oil); }
    void ooils() { show(tractor2oil); }
    void oooils() { show(tractor3oil); }
    void wood() { show(woods); }
    void wwood() { show(tractor2woods); }
    void wwwood() { show(tractor3woods); }
    void spice() { show(spices); }
    void sspice() { show(tractor2spices); }
    void ssspice() { show(tractor3spices); }
    void firewood() { show(fireswoods); }
    void ffirewood() { show(tractor2fireswoods); }
    void fffirewood() { show(tractor3fireswoods); }

    // Stage hint dismissals: hide the hint and let the clock run.
    void harvester() { dismiss(harvesterattach); }
    void plow() { dismiss(plowland); }
    void pesticides() { dismiss(pesticidedropper); }
    void pestcideland() { dismiss(pestcideonland); }
    void waterdrooperfun() { dismiss(waterdrooper); }
    void waterinfield() { dismiss(wateronfield); }
    void cropcutter() { dismiss(attachcropcutter); }
    void cropcutting() { dismiss(cropcut); }
    void attach_Trolley() { dismiss(attachTrolle); }
    void Drop_Trolley() { dismiss(Droplogs); }
    void cut_Sunflower() { dismiss(cropsunflower); }
    void dropOil() { dismiss(dropbarrel); }

    // The vehicle chosen at set-up (null before it, or when `cars` is empty).
    engine::Object* chosenCar() const { return chosenCar_; }
    // The stage hint of a level number, or null (levels outside 0..11 have none).
    engine::Object* hintFor(int level) const;

    static void describe(engine::ComponentType<play_scene_code>& t);

private:
    void start() override;
    void update() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

    void setUp();
    engine::Object* pickCar();
    void placeCar(engine::Object* car, int level);
    void countDown();
    void showPanel(engine::Object* panel);
    void openLink(const char* setting);
    static void show(const std::vector<engine::Object*>& objects);
    void dismiss(engine::Object* hint);

    engine::Object* chosenCar_ = nullptr;
    bool timedOut_ = false;
};

}  // namespace game
