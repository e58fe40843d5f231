/*
 * Runs one play-through of a level. start() publishes the controller and puts the stored vehicle
 * and level in place, then update() refreshes the coin label, takes the frame's time off the
 * countdown and applies the sound rule. Clear, failure and pause all go through showPanel, which
 * sets the time scale to 0; Resume and the hint dismissals set it back to 1. Level, vehicle and
 * steering mode are read from the store at set-up, so Restart and Retry need only load the scene
 * again. describe() registers the fields and operations by name.
 */
#include "game/play_scene_code.h"

#include <iterator>

#include "ads/ads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"
#include "game/keys.h"
#include "game/level_events.h"
#include "game/progress.h"
#include "game/shared_rules.h"
#include "vehicle/vehicle.h"

namespace game {

namespace {

using Hint = engine::Object* play_scene_code::*;

// The stage hint shown at set-up, by level number.
constexpr Hint kHints[] = {
    &play_scene_code::harvesterattach,  &play_scene_code::plowland,
    &play_scene_code::pesticidedropper, &play_scene_code::pestcideonland,
    &play_scene_code::waterdrooper,     &play_scene_code::wateronfield,
    &play_scene_code::attachcropcutter, &play_scene_code::cropcut,
    &play_scene_code::attachTrolle,     &play_scene_code::Droplogs,
    &play_scene_code::cropsunflower,    &play_scene_code::dropbarrel,
};

// Accepts null, so a reference the scene leaves unset is skipped; the panel, hint and cargo code
// below relies on this instead of checking.
void setActive(engine::Object* o, bool on) {
    if (o) o->setActive(on);
}

// A null label is skipped, which makes the coin and time texts optional.
void showText(engine::Text* label, const std::string& s) {
    if (label) label->text = s;
}

// Ad requests in this file go through here: the caller names an ADS method by pointer and
// ADS::call receives it, so no code here holds an ADS object.
void ad(void (ads::ADS::*op)()) {
    ads::ADS::call(op);
}

}  // namespace

// The level number indexes kHints, so the table's order is the level order: 0 gives
// harvesterattach, 11 gives dropbarrel. The result is also null when the scene left that hint
// unset.
engine::Object* play_scene_code::hintFor(int level) const {
    if (level < 0 || level >= static_cast<int>(std::size(kHints))) return nullptr;
    // The table holds members, not objects, so the entry is resolved on this controller at each
    // call.
    return this->*kHints[level];
}

// ---- set-up and every frame -----------------------------------------------------------------

void play_scene_code::start() {
    setUp();
}

// The order matters: the vehicle is chosen before the level loop because placeCar needs it, and
// the time limit is set before the first countDown, which fails a level that has none left.
void play_scene_code::setUp() {
    instance = this;
    setActive(gameIn_canvas, false);
    engine::Engine& e = engine();
    // Retry loads the scene without touching the scale that showPanel set to 0, so the level
    // starts its own clock here.
    e.time().setScale(1.0f);
    showText(coins_text, std::to_string(e.store().getInt(keys::coins)));

    const int level = e.store().getInt(keys::levelNum);
    // Kept for chosenCar(). It is null when `cars` is empty, which both setActive and placeCar
    // accept.
    chosenCar_ = pickCar();
    setActive(chosenCar_, true);

    const std::string line = std::to_string(level) + "getvalue";
    // Acts only on the root whose index is the level number. The other roots are left as the scene
    // has them, not switched off, and a number out of range matches none.
    for (std::size_t i = 0; i < levels_objects.size(); ++i) {
        engine::log(line);
        if (static_cast<int>(i) != level) continue;
        // The root goes on first: the start marker may lie inside it.
        setActive(levels_objects[i], true);
        placeCar(chosenCar_, level);
        // `time` may be shorter than `levels_objects`, so its length is checked on its own.
        // Without an entry remainingtime keeps the value it had, 0 by default.
        if (i < time.size()) {
            remainingtime = time[i];
        } else {
            engine::log("level " + std::to_string(level) +
                        " has no time limit in play_scene_code.time: it fails at once");
        }
    }
    // The loop matched nothing in this case, so remainingtime was not set either; at its default
    // of 0 the first countDown fails the level.
    if (level < 0 || level >= static_cast<int>(levels_objects.size()))
        engine::log("level_num " + std::to_string(level) + " is not one of the " +
                    std::to_string(levels_objects.size()) +
                    " levels: nothing to play, the level fails at once");

    setActive(hintFor(level), true);
    // The buttons go in the same order as in the setSteeringMode calls below: accelerometer,
    // control, steering.
    markSteeringButtons(e.store().getInt(keys::controls), accelerometer_btn, control_btn,
                        steering_btn);
    ad(&ads::ADS::RequestBanner);
}

// Turns the stored vehicle number into an object. With three vehicles, a stored 5 or -1 drives
// vehicle 0, and an empty list gives null. The stored number is not corrected.
engine::Object* play_scene_code::pickCar() {
    const int wanted = engine().store().getInt(keys::selectedCar);
    if (wanted >= 0 && wanted < static_cast<int>(cars.size())) return cars[wanted];
    if (cars.empty()) {
        engine::log("selectedCar " + std::to_string(wanted) +
                    ": play_scene_code.cars is empty, so no vehicle is driven");
        return nullptr;
    }
    engine::log("selectedCar " + std::to_string(wanted) + " is not one of the " +
                std::to_string(cars.size()) + " vehicles in cars: driving vehicle 0 instead");
    return cars[0];
}

// Looks the start marker up by name, "startingPoint4" for level 4, and gives the vehicle its
// position and rotation.
void play_scene_code::placeCar(engine::Object* car, int level) {
    const std::string name = "startingPoint" + std::to_string(level);
    engine::Object* marker = engine().find(name);
    if (!marker) {
        engine::log(name + " not found: the vehicle stays where the scene put it");
        return;
    }
    // Checked after the lookup, so a missing marker is logged even when there is no vehicle.
    if (!car) return;
    const engine::Vec3 at = marker->transform().position();
    const engine::Quat facing = marker->transform().rotation();
    if (auto* v = car->getComponent<vehicle::Vehicle>())
        v->placeAt(at, facing);  // also settles its steering
    else {
        // An object without a Vehicle component is moved by its transform alone.
        car->transform().setPosition(at);
        car->transform().setRotation(facing);
    }
}

void play_scene_code::update() {
    engine::Engine& e = engine();
    // Read from the store each frame, so coins added by other code show up without a call to this
    // class.
    showText(coins_text, std::to_string(e.store().getInt(keys::coins)));
    countDown();
    applySoundRule(e, soundon_btn, soundoff_btn);
}

// A level does not run on while nobody can see it (a hidden page, the phone's home button):
// it pauses as the pause button does, and coming back finds the pause panel.
void play_scene_code::onApplicationPause(bool paused) {
    // An unset panel counts as closed. The check is needed because LevelPause would replace an
    // open clear or failure card with the pause panel and ask for ads again.
    const auto open = [](const engine::Object* p) { return p && p->activeSelf(); };
    if (paused && !open(LevelClearPanel) && !open(LevelFailedPanel) && !open(PausePanel))
        LevelPause();
}

void play_scene_code::countDown() {
    // The frame's time was taken before its steps ran; a card that stopped the clock in one of
    // them (the finish crossed) stops it at the figure the player last saw, the one it shows.
    if (engine().time().scale() > 0) remainingtime -= engine().time().deltaTime();
    // The clock stops at zero, and running out fails the level once like a failing component.
    if (remainingtime <= 0) remainingtime = 0;
    // Written after the clamp, so the last label is 00:00:00: with 0.01 s left and a 0.016 s frame
    // the sum is below zero and is shown as 0.
    showText(RemainingTime, timer_label(remainingtime));
    if (remainingtime <= 0 && !timedOut_) {
        // Set before the failure is reported, because the time stays at 0 in later frames and
        // would otherwise fail the level again in each of them.
        timedOut_ = true;
        // No object caused this failure, so null is passed and the text carries the reason. The
        // event goes out before the card opens.
        reportLevelEvent(engine(), LevelEvent::failed(nullptr, "Time's up!"));
        LevelFailed();
    }
}

void play_scene_code::onDestroy() {
    // Another controller may have published itself before this one is destroyed; its pointer must
    // stay.
    if (instance == this) instance = nullptr;
}

// Besides returning the label it overwrites the four public display fields, so a call with another
// time changes them until the next countDown. 75.5 gives the parts 1, 15 and 50 and the text
// "01:15:50".
std::string play_scene_code::timer_label(float timerCounter) {
    const ClockParts parts = clockParts(timerCounter);
    displayMinutes = parts.minutes;
    displaySeconds = parts.seconds;
    displayFractionSeconds = parts.hundredths;
    Timer_text = clockText(parts);
    return Timer_text;
}

// ---- outcome and pause ----------------------------------------------------------------------

void play_scene_code::showPanel(engine::Object* panel) {
    setActive(ControllerCanvas, false);
    // setUp hides this canvas and showPanel brings it on; Resume hides the panels but leaves it
    // on.
    setActive(gameIn_canvas, true);
    // Switching all three in one pass leaves only the requested panel on, so a failure card that
    // opens over the pause panel replaces it.
    engine::Object* panels[] = {LevelClearPanel, LevelFailedPanel, PausePanel};
    for (engine::Object* p : panels)
        setActive(p, p == panel);
    // countDown takes time off only while the scale is above 0, so this holds the remaining time
    // at its present figure.
    engine().time().setScale(0.0f);
    ad(&ads::ADS::ShowFullScreenAd);
    ad(&ads::ADS::HideBanner);
    // Its counterpart hideads is called by Resume and by the methods that load another scene.
    ad(&ads::ADS::showads);
}

// Only opens the card: coins and the level's record are not touched here.
void play_scene_code::LevelClear() {
    showPanel(LevelClearPanel);
}
// Called by countDown when time runs out and by Resume when none is left, as well as by name
// through describe().
void play_scene_code::LevelFailed() {
    showPanel(LevelFailedPanel);
}
// Replaces whatever card is open without asking, which is why onApplicationPause checks first.
void play_scene_code::LevelPause() {
    showPanel(PausePanel);
}

// Closes whichever card is open and gives the driving controls back. Once timedOut_ is set
// countDown does not fail the level again, so with no time left this method reopens the failure
// card itself.
void play_scene_code::Resume() {
    setActive(ControllerCanvas, true);
    setActive(LevelClearPanel, false);
    setActive(LevelFailedPanel, false);
    setActive(PausePanel, false);
    // Must come before the check at the end: LevelFailed sets the scale to 0, and a later write of
    // 1 would run the clock behind the card.
    engine().time().setScale(1.0f);
    ad(&ads::ADS::hideads);
    ad(&ads::ADS::HideBanner);
    // No time left: there is nothing to resume to.
    if (remainingtime <= 0) LevelFailed();
}

// ---- leaving the level ----------------------------------------------------------------------

void play_scene_code::Restart() {
    // Members are still used after this call, here and in the methods below, so they rely on
    // loadScene leaving this object alive until they return.
    engine().scenes().loadScene(kGameplayScene);
    engine().time().setScale(1.0f);
    ad(&ads::ADS::ShowFullScreenAd);
    ad(&ads::ADS::hideads);
    ad(&ads::ADS::HideBanner);
}

// Unlike Restart, asks for no full-screen ad and leaves the time scale to the new scene's setUp.
void play_scene_code::Retry() {
    engine().scenes().loadScene(kGameplayScene);
    ad(&ads::ADS::hideads);
}

void play_scene_code::MainMenu() {
    engine().scenes().loadScene(kVehicleSelectionScene);
    setActive(ControllerCanvas, false);
    ad(&ads::ADS::ShowFullScreenAd);
    ad(&ads::ADS::HideBanner);
    ad(&ads::ADS::hideads);
}

void play_scene_code::level_selection() {
    engine().scenes().loadScene(kLevelSelectionScene);
    ad(&ads::ADS::ShowFullScreenAd);
    ad(&ads::ADS::HideBanner);
    ad(&ads::ADS::hideads);
}

void play_scene_code::QuitYes() {
    engine().platform().quit();
}

// ---- steering and sound ---------------------------------------------------------------------

void play_scene_code::Accelerometer() {
    // The three steering methods differ only in the mode they pass; each hands over all three
    // buttons.
    setSteeringMode(engine(), kModeTilt, accelerometer_btn, control_btn, steering_btn);
}
void play_scene_code::ControlButtons() {
    setSteeringMode(engine(), kModeButtons, accelerometer_btn, control_btn, steering_btn);
}
void play_scene_code::Steering() {
    setSteeringMode(engine(), kModeWheel, accelerometer_btn, control_btn, steering_btn);
}

// Stores 1 for audio and swaps the buttons at once; update() also passes both buttons to
// applySoundRule each frame.
void play_scene_code::soundon() {
    setActive(soundon_btn, true);
    setActive(soundoff_btn, false);
    engine().store().setInt(keys::audio, 1);
}

void play_scene_code::soundoff() {
    setActive(soundon_btn, false);
    setActive(soundoff_btn, true);
    engine().store().setInt(keys::audio, 0);
}

// ---- panels and links -----------------------------------------------------------------------

void play_scene_code::Setting() {
    // Leaves the time scale and the outcome cards alone, so opening the settings does not by
    // itself pause the countdown.
    setActive(SettingPanel, true);
    ad(&ads::ADS::showads);
    ad(&ads::ADS::ShowFullScreenAd);
}

void play_scene_code::crossSetting() {
    setActive(SettingPanel, false);
    ad(&ads::ADS::hideads);
    ad(&ads::ADS::ShowFullScreenAd);
}

void play_scene_code::rateuson() {
    setActive(rateuspanel, true);
}
void play_scene_code::rateusoff() {
    setActive(rateuspanel, false);
}

// The panel closes whatever becomes of the link, since openLink reports nothing back.
void play_scene_code::rateusme() {
    openLink("links.gameplay.rate");
    setActive(rateuspanel, false);
}

// `setting` is the name of a settings entry, not an address; the address is looked up at each
// call, so a link is changed in the settings and not here.
void play_scene_code::openLink(const char* setting) {
    openLinkOrSay(engine(), engine().settings().string(setting));
}

void play_scene_code::more() {
    openLink("links.developerPage");
}
void play_scene_code::game1() {
    openLink("links.gameplay.game1");
}
void play_scene_code::game2() {
    openLink("links.gameplay.game2");
}
void play_scene_code::game3() {
    openLink("links.gameplay.game3");
}

// ---- task stages ----------------------------------------------------------------------------

void play_scene_code::show(const std::vector<engine::Object*>& objects) {
    // Null entries are skipped and an empty list does nothing. Cargo is only ever switched on by
    // this class, so showing the same list twice is harmless.
    for (engine::Object* o : objects)
        setActive(o, true);
}

// The clock is set running even if the hint is unset or already hidden, so call it only while no
// card is open; otherwise the countdown would go on behind the card.
void play_scene_code::dismiss(engine::Object* hint) {
    setActive(hint, false);
    engine().time().setScale(1.0f);
}

// ---- registration ---------------------------------------------------------------------------

void play_scene_code::describe(engine::ComponentType<play_scene_code>& t) {
    using P = play_scene_code;
    // The string is the name used from outside and the pointer is the member, so the two can be
    // renamed separately, but a changed string no longer matches whatever refers to it. chosenCar_
    // and timedOut_ are left out because they are state of the current run.
    t.field("levels_objects", &P::levels_objects)
        .field("cars", &P::cars)
        .field("time", &P::time)
        .field("remainingtime", &P::remainingtime)
        .field("ControllerCanvas", &P::ControllerCanvas)
        .field("gameIn_canvas", &P::gameIn_canvas)
        .field("LevelClearPanel", &P::LevelClearPanel)
        .field("LevelFailedPanel", &P::LevelFailedPanel)
        .field("PausePanel", &P::PausePanel)
        .field("SettingPanel", &P::SettingPanel)
        .field("rateuspanel", &P::rateuspanel)
        .field("soundon_btn", &P::soundon_btn)
        .field("soundoff_btn", &P::soundoff_btn)
        .field("accelerometer_btn", &P::accelerometer_btn)
        .field("control_btn", &P::control_btn)
        .field("steering_btn", &P::steering_btn)
        .field("RemainingTime", &P::RemainingTime)
        .field("coins_text", &P::coins_text)
        .field("displayMinutes", &P::displayMinutes)
        .field("displaySeconds", &P::displaySeconds)
        .field("displayFractionSeconds", &P::displayFractionSeconds)
        .field("Timer_text", &P::Timer_text)
        .field("harvesterattach", &P::harvesterattach)
        .field("plowland", &P::plowland)
        .field("pesticidedropper", &P::pesticidedropper)
        .field("pestcideonland", &P::pestcideonland)
        .field("waterdrooper", &P::waterdrooper)
        .field("wateronfield", &P::wateronfield)
        .field("attachcropcutter", &P::attachcropcutter)
        .field("cropcut", &P::cropcut)
        .field("attachTrolle", &P::attachTrolle)
        .field("Droplogs", &P::Droplogs)
        .field("cropsunflower", &P::cropsunflower)
        .field("dropbarrel", &P::dropbarrel)
        .field("AssetsLoad", &P::AssetsLoad)
        .field("drums", &P::drums)
        .field("rocks", &P::rocks)
        .field("oil", &P::oil)
        .field("woods", &P::woods)
        .field("spices", &P::spices)
        .field("fireswoods", &P::fireswoods)
        .field("tractor2AssetsLoad", &P::tractor2AssetsLoad)
        .field("tractor2drums", &P::tractor2drums)
        .field("tractor2rocks", &P::tractor2rocks)
        .field("tractor2oil", &P::tractor2oil)
        .field("tractor2woods", &P::tractor2woods)
        .field("tractor2spices", &P::tractor2spices)
        .field("tractor2fireswoods", &P::tractor2fireswoods)
        .field("tractor3AssetsLoad", &P::tractor3AssetsLoad)
        .field("tractor3drums", &P::tractor3drums)
        .field("tractor3rocks", &P::tractor3rocks)
        .field("tractor3oil", &P::tractor3oil)
        .field("tractor3woods", &P::tractor3woods)
        .field("tractor3spices", &P::tractor3spices)
        .field("tractor3fireswoods", &P::tractor3fireswoods);

    // timer_label is the one operation here that takes an argument and returns a value.
    t.operation("LevelClear", &P::LevelClear)
        .operation("LevelFailed", &P::LevelFailed)
        .operation("LevelPause", &P::LevelPause)
        .operation("Resume", &P::Resume)
        .operation("Restart", &P::Restart)
        .operation("Retry", &P::Retry)
        .operation("MainMenu", &P::MainMenu)
        .operation("level_selection", &P::level_selection)
        .operation("QuitYes", &P::QuitYes)
        .operation("Accelerometer", &P::Accelerometer)
        .operation("ControlButtons", &P::ControlButtons)
        .operation("Steering", &P::Steering)
        .operation("soundon", &P::soundon)
        .operation("soundoff", &P::soundoff)
        .operation("Setting", &P::Setting)
        .operation("crossSetting", &P::crossSetting)
        .operation("rateuson", &P::rateuson)
        .operation("rateusoff", &P::rateusoff)
        .operation("rateusme", &P::rateusme)
        .operation("more", &P::more)
        .operation("game1", &P::game1)
        .operation("game2", &P::game2)
        .operation("game3", &P::game3)
        .operation("timer_label", &P::timer_label);

    // Cargo operations come in threes, one for each vehicle variant: change, cchange and ccchange
    // show AssetsLoad, tractor2AssetsLoad and tractor3AssetsLoad. The repeated first letter alone
    // picks the variant, so check its count when adding or calling one.
    t.operation("change", &P::change)
        .operation("cchange", &P::cchange)
        .operation("ccchange", &P::ccchange)
        .operation("barrels", &P::barrels)
        .operation("bbarrels", &P::bbarrels)
        .operation("bbbarrels", &P::bbbarrels)
        .operation("rock", &P::rock)
        .operation("rrock", &P::rrock)
        .operation("rrrock", &P::rrrock)
        .operation("oils", &P::oils)
        .operation("ooils", &P::ooils)
        .operation("oooils", &P::oooils)
        .operation("wood", &P::wood)
        .operation("wwood", &P::wwood)
        .operation("wwwood", &P::wwwood)
        .operation("spice", &P::spice)
        .operation("sspice", &P::sspice)
        .operation("ssspice", &P::ssspice)
        .operation("firewood", &P::firewood)
        .operation("ffirewood", &P::ffirewood)
        .operation("fffirewood", &P::fffirewood);

    // The hint dismissals follow the order of kHints, but their names often differ from the fields
    // they hide: plow hides plowland, Drop_Trolley hides Droplogs and dropOil hides dropbarrel.
    t.operation("harvester", &P::harvester)
        .operation("plow", &P::plow)
        .operation("pesticides", &P::pesticides)
        .operation("pestcideland", &P::pestcideland)
        .operation("waterdrooperfun", &P::waterdrooperfun)
        .operation("waterinfield", &P::waterinfield)
        .operation("cropcutter", &P::cropcutter)
        .operation("cropcutting", &P::cropcutting)
        .operation("attach_Trolley", &P::attach_Trolley)
        .operation("Drop_Trolley", &P::Drop_Trolley)
        .operation("cut_Sunflower", &P::cut_Sunflower)
        .operation("dropOil", &P::dropOil);
}

}  // namespace game
