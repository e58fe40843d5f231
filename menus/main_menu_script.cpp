/*
 * Answers the main menu's buttons: starting play, the settings panel, the sound switch, the quit
 * dialog, sharing and links. Most handlers just switch panels and make ad calls. Play goes through
 * a delay, loading_show() to NextScene(), while the sound choice is written to the store, where
 * the shared rule applied each frame can pick it up.
 */
#include "menus/main_menu_script.h"

#include <string>

#include "ads/ads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/platform/platform.h"
#include "engine/store/store.h"
#include "game/keys.h"
#include "game/shared_rules.h"
#include "menus/menu_common.h"

namespace menus {

// The balance is read once here; update() does not refresh it, so a change made while the menu is
// open would not appear.
void Main_Menu_Script::start() {
    // The clock may arrive paused (the gameplay pause leads here): the scene's ad start-up
    // component sets it running when it wakes, before the loading delay can count.
    if (coins_text) coins_text->text = std::to_string(engine().store().getInt(game::keys::coins));
    show(loadingPanel, false);
    ads::ADS::call(&ads::ADS::showads);
    engine::log("aa gya");
}

void Main_Menu_Script::update() {
    game::applySoundRule(engine(), soundon_btn, soundoff_btn);
}

// Asks for the scene at once, unlike loading_show(), which lets the loading panel stand for a
// while first.
void Main_Menu_Script::LoadScene(int a) {
    engine().scenes().loadScene(a);
    show(loadingPanel, true);
    ads::ADS::call(&ads::ADS::ShowFullScreenAd);
    ads::ADS::call(&ads::ADS::hideads);
}

void Main_Menu_Script::loading_show() {
    ads::ADS::call(&ads::ADS::hideads);
    show(loadingPanel, true);
    ads::ADS::call(&ads::ADS::showads);
    // The wait equals LoadingBar's default of 6 seconds; change one without the other and the bar
    // no longer fills just as the scene changes. The name must stay that of the method below.
    invoke("NextScene", 6.0f);
}

// Runs when the delay started by loading_show() ends. It loads scene 1, the same one that level
// selection's back button returns to.
void Main_Menu_Script::NextScene() {
    engine().scenes().loadScene(1);
    ads::ADS::call(&ads::ADS::hideads);
    ads::ADS::call(&ads::ADS::ShowFullScreenAd);
}

// The panel opens with the main canvas left active, whereas Quit() swaps the canvases.
void Main_Menu_Script::setting() {
    show(settingpanel, true);
    ads::ADS::call(&ads::ADS::ShowFullScreenAd);
    ads::ADS::call(&ads::ADS::hideads);
}

void Main_Menu_Script::cross() {
    show(settingpanel, false);
}

// Switching the buttons here shows the change at once; the stored 1 is what lasts beyond this
// scene.
void Main_Menu_Script::soundon() {
    show(soundon_btn, true);
    show(soundoff_btn, false);
    engine().store().setInt(game::keys::audio, 1);
}

void Main_Menu_Script::soundoff() {
    show(soundon_btn, false);
    show(soundoff_btn, true);
    engine().store().setInt(game::keys::audio, 0);
}

// Opens the dialog only; the program ends in QuitYes(). The two canvases are swapped here and
// swapped back in QuitNo(), so both methods must handle the same pair.
void Main_Menu_Script::Quit() {
    show(quit_canvas, true);
    show(maincanvas, false);
    ads::ADS::call(&ads::ADS::ShowFullScreenAd);
    ads::ADS::call(&ads::ADS::showads);
    engine::log("aa gya");
}

// Nothing needs saving first, as the sound choice is stored the moment it changes.
void Main_Menu_Script::QuitYes() {
    engine().platform().quit();
}

void Main_Menu_Script::QuitNo() {
    show(quit_canvas, false);
    show(maincanvas, true);
    ads::ADS::call(&ads::ADS::hideads);
}

void Main_Menu_Script::share() {
    auto& e = engine();
    // The title has a fallback text if the setting is absent; the link is read without one.
    e.platform().share(e.settings().string("share.title", "hey lets play"),
                       e.settings().string("share.link"));
    // Unscaled time keeps running when the game clock is paused, so the note is not tied to the
    // pause.
    e.platform().showNote("Copied to clipboard", e.time().unscaledTime());
}

// This and the link handlers below differ only in their settings key, so an address is changed in
// the settings and not here.
void Main_Menu_Script::more() {
    menus::openSetting(engine(), "links.developerPage");
}

void Main_Menu_Script::rate() {
    menus::openSetting(engine(), "links.mainMenu.rate");
}

void Main_Menu_Script::game1() {
    menus::openSetting(engine(), "links.mainMenu.game1");
}

void Main_Menu_Script::game2() {
    menus::openSetting(engine(), "links.mainMenu.game2");
}

void Main_Menu_Script::game3() {
    menus::openSetting(engine(), "links.mainMenu.game3");
}

void Main_Menu_Script::describe(engine::ComponentType<Main_Menu_Script>& t) {
    t.field("coins_text", &Main_Menu_Script::coins_text)
        .field("maincanvas", &Main_Menu_Script::maincanvas)
        .field("quit_canvas", &Main_Menu_Script::quit_canvas)
        .field("settingpanel", &Main_Menu_Script::settingpanel)
        .field("loadingPanel", &Main_Menu_Script::loadingPanel)
        .field("soundon_btn", &Main_Menu_Script::soundon_btn)
        .field("soundoff_btn", &Main_Menu_Script::soundoff_btn)
        .operation("LoadScene", &Main_Menu_Script::LoadScene)
        .operation("loading_show", &Main_Menu_Script::loading_show)
        .operation("NextScene", &Main_Menu_Script::NextScene)
        .operation("setting", &Main_Menu_Script::setting)
        .operation("cross", &Main_Menu_Script::cross)
        .operation("soundon", &Main_Menu_Script::soundon)
        .operation("soundoff", &Main_Menu_Script::soundoff)
        .operation("Quit", &Main_Menu_Script::Quit)
        .operation("QuitYes", &Main_Menu_Script::QuitYes)
        .operation("QuitNo", &Main_Menu_Script::QuitNo)
        .operation("share", &Main_Menu_Script::share)
        .operation("more", &Main_Menu_Script::more)
        .operation("rate", &Main_Menu_Script::rate)
        .operation("game1", &Main_Menu_Script::game1)
        .operation("game2", &Main_Menu_Script::game2)
        .operation("game3", &Main_Menu_Script::game3);
}

}  // namespace menus
