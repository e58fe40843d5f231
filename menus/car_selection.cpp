/*
 * Runs the garage screen, where the player browses vehicles, buys locked ones with coins, picks a
 * steering mode and goes on to the next scene. The buttons change only my_car and the store;
 * update then redraws the coins, buttons and models from those two each frame, so no handler has
 * to refresh the screen. A table decides what is visible for each vehicle and lock state. Leaving
 * forward goes from map_selection through loading_show to a delayed NextLevel.
 */
#include "menus/car_selection.h"

#include <array>
#include <string>

#include "ads/ads.h"
#include "engine/core/engine.h"
#include "engine/store/store.h"
#include "game/keys.h"
#include "game/shared_rules.h"
#include "menus/coins_note.h"
#include "menus/menu_common.h"

namespace menus {

namespace {

// What the garage shows for each vehicle and lock state. A vehicle without a lock key is
// always available; a lock flag outside 0 and 1 matches no row.
struct DisplayRow {
    // Compared with my_car; a vehicle with a lock has one row for each of its two flags.
    int index;
    const char* lockKey;  // null: no lock
    int lockFlag;
    bool next, prev, lockImage, play, buy1, buy2;
    const char* price;  // null: the price label is left as it is
};

// At most one row fits a given state. With my_car 1 and its flag 0, the player sees next, prev,
// the lock image, the first buy button and "3000", but no play button; once the flag is 1, play
// replaces the lock image and the buy button. The prices here are only label text: the amount
// charged comes from price_car1 and price_car2, so a new price must be set in both places.
constexpr std::array<DisplayRow, 6> kDisplay{{
    {0, nullptr, 0, true, false, false, true, false, false, nullptr},
    {1, game::keys::lockedCar1, 0, true, true, true, false, true, false, "3000"},
    {1, game::keys::lockedCar1, 1, true, true, false, true, false, false, nullptr},
    {2, game::keys::lockedCar2, 0, false, true, true, false, false, true, "7000"},
    {2, game::keys::lockedCar2, 1, false, true, false, true, false, false, nullptr},
    {3, nullptr, 0, false, true, false, true, false, false, nullptr},
}};

}  // namespace

// Sets a first picture with the truck in view; the first update replaces it with whatever my_car
// calls for. The time scale is put back to 1 in case the scene before left it changed, and the
// steering buttons are marked from the stored mode without choosing it again.
void Car_Selection::start() {
    auto& e = engine();
    show(LoadingPanel, false);
    if (coins_text) coins_text->text = std::to_string(e.store().getInt(game::keys::coins));
    instance = this;
    show(locked_img, false);
    show(truck, true);
    show(combat, false);
    show(Scooter, false);
    e.time().setScale(1.0f);
    game::markSteeringButtons(e.store().getInt(game::keys::controls), accelerometer_btn,
                              control_btn, steering_btn);
    ads::ADS::call(&ads::ADS::hideads);
}

void Car_Selection::onDestroy() {
    // The camera must never follow a controller that has gone with its scene.
    if (instance == this) instance = nullptr;
}

// Reading the store each frame makes a purchase show on the next update. The sound rule gets null
// buttons because this screen passes no pair of its own, so only the volume follows "audio".
void Car_Selection::update() {
    auto& e = engine();
    if (coins_text) coins_text->text = std::to_string(e.store().getInt(game::keys::coins));
    showDisplay();
    showModels();
    game::applySoundRule(e, nullptr, nullptr);
}

void Car_Selection::showDisplay() {
    const auto& store = engine().store();
    for (const DisplayRow& row : kDisplay) {
        if (row.index != my_car) continue;
        // The flag is compared only when the row has a lock key. If no row fits, the loop ends and
        // everything stays as last shown.
        if (row.lockKey && store.getInt(row.lockKey) != row.lockFlag) continue;
        show(next_btn, row.next);
        show(prev_btn, row.prev);
        show(locked_img, row.lockImage);
        show(play_btn, row.play);
        show(unlock_me_btn1, row.buy1);
        show(unlock_me_btn2, row.buy2);
        if (row.price && car_lock) car_lock->text = row.price;
        return;
    }
}

void Car_Selection::showModels() {
    if (my_car < 0 || my_car > 3) return;
    show(truck, my_car == 0);
    show(combat, my_car == 1);
    show(Scooter, my_car == 2);
}

// The step is stored at once, even when the vehicle it lands on is still locked, so "selected"
// here means the one being looked at. The new model and buttons appear at the next update.
void Car_Selection::next() {
    if (my_car < 0 || my_car > 3) return;
    ++my_car;
    engine().store().setInt(game::keys::selectedCar, my_car);
}

void Car_Selection::prev() {
    if (my_car < 0 || my_car > 3) return;
    --my_car;
    engine().store().setInt(game::keys::selectedCar, my_car);
}

// With 2600 coins and a price of 3000 the note is told 400 and nothing is written. Exactly 3000 is
// enough and leaves 0. The lock flag is not read here: the buy buttons appear only in rows where
// it is 0, and setting it to 1 hides them at the next update.
void Car_Selection::buy(int price, const char* lockKey) {
    auto& store = engine().store();
    if (store.getInt(game::keys::coins) < price) {
        CoinsNote::tell(price - store.getInt(game::keys::coins));
        return;
    }
    store.setInt(lockKey, 1);
    store.setInt(game::keys::coins, store.getInt(game::keys::coins) - price);
}

void Car_Selection::unlock_car_fun1() {
    buy(price_car1, game::keys::lockedCar1);
}

void Car_Selection::unlock_car_fun2() {
    buy(price_car2, game::keys::lockedCar2);
}

void Car_Selection::map_selection() {
    // Stored again because a player who presses play without browsing has not gone through next or
    // prev.
    engine().store().setInt(game::keys::selectedCar, my_car);
    loading_show();
    // The panel is up and the six-second wait already requested before the full-screen ad is asked
    // for.
    ads::ADS::call(&ads::ADS::ShowFullScreenAd);
}

void Car_Selection::loading_show() {
    show(LoadingPanel, true);
    ads::ADS::call(&ads::ADS::showads);
    // NextLevel is named by a string here, so renaming the method means changing this text too.
    invoke("NextLevel", 6.0f);
}

// Ends the wait begun in loading_show, and its hideads call answers the showads made there.
void Car_Selection::NextLevel() {
    engine().scenes().loadScene(2);
    ads::ADS::call(&ads::ADS::hideads);
}

// Leaves at once, with no loading panel or delay. The selection needs no saving here because next
// and prev already stored it.
void Car_Selection::back_btn() {
    engine().scenes().loadScene(0);
    ads::ADS::call(&ads::ADS::HideBanner);
}

// This and the two handlers below differ only in the mode. All three buttons are passed each time,
// since choosing one must also make the other two pressable again.
void Car_Selection::Accelerometer() {
    game::setSteeringMode(engine(), game::kModeTilt, accelerometer_btn, control_btn, steering_btn);
}

void Car_Selection::ControlButtons() {
    game::setSteeringMode(engine(), game::kModeButtons, accelerometer_btn, control_btn,
                          steering_btn);
}

void Car_Selection::Steering() {
    game::setSteeringMode(engine(), game::kModeWheel, accelerometer_btn, control_btn, steering_btn);
}

// The link is looked up by its setting name, so the three game buttons hold no address themselves.
void Car_Selection::game1() {
    openSetting(engine(), "links.vehicleSelection.game1");
}

void Car_Selection::game2() {
    openSetting(engine(), "links.vehicleSelection.game2");
}

void Car_Selection::game3() {
    openSetting(engine(), "links.vehicleSelection.game3");
}

// Fields and operations are registered under text names, which must be kept in step with whatever
// refers to them by name.
void Car_Selection::describe(engine::ComponentType<Car_Selection>& t) {
    t.field("truck", &Car_Selection::truck)
        .field("combat", &Car_Selection::combat)
        .field("Scooter", &Car_Selection::Scooter)
        .field("LoadingPanel", &Car_Selection::LoadingPanel)
        .field("coins_text", &Car_Selection::coins_text)
        .field("car_lock", &Car_Selection::car_lock)
        .field("my_car", &Car_Selection::my_car)
        .field("price_car1", &Car_Selection::price_car1)
        .field("price_car2", &Car_Selection::price_car2)
        .field("next_btn", &Car_Selection::next_btn)
        .field("prev_btn", &Car_Selection::prev_btn)
        .field("locked_img", &Car_Selection::locked_img)
        .field("play_btn", &Car_Selection::play_btn)
        .field("unlock_me_btn1", &Car_Selection::unlock_me_btn1)
        .field("unlock_me_btn2", &Car_Selection::unlock_me_btn2)
        .field("accelerometer_btn", &Car_Selection::accelerometer_btn)
        .field("control_btn", &Car_Selection::control_btn)
        .field("steering_btn", &Car_Selection::steering_btn)
        .operation("next", &Car_Selection::next)
        .operation("prev", &Car_Selection::prev)
        .operation("unlock_car_fun1", &Car_Selection::unlock_car_fun1)
        .operation("unlock_car_fun2", &Car_Selection::unlock_car_fun2)
        .operation("map_selection", &Car_Selection::map_selection)
        .operation("loading_show", &Car_Selection::loading_show)
        .operation("NextLevel", &Car_Selection::NextLevel)
        .operation("back_btn", &Car_Selection::back_btn)
        .operation("Accelerometer", &Car_Selection::Accelerometer)
        .operation("ControlButtons", &Car_Selection::ControlButtons)
        .operation("Steering", &Car_Selection::Steering)
        .operation("game1", &Car_Selection::game1)
        .operation("game2", &Car_Selection::game2)
        .operation("game3", &Car_Selection::game3);
}

}  // namespace menus
