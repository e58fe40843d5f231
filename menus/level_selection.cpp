/*
 * Runs the level choice screen: turning pages, showing locks and starting a level. Paging rests on
 * my_car: the arrows change it and update() derives the visible panel and arrows from it each
 * frame. Locks are set once at start from the stored unlocked count, and a chosen level is passed
 * on through the store before the scene loads.
 */
#include "menus/level_selection.h"

#include <array>
#include <string>

#include "ads/ads.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store.h"
#include "game/keys.h"
#include "game/shared_rules.h"
#include "menus/menu_common.h"

namespace menus {

void Level_Selection::start() {
    auto& store = engine().store();
    ads::ADS::call(&ads::ADS::showads);
    show(loadingPanel, false);
    // With 3 unlocked, icons 0 to 2 are hidden and icon 3, over level 4, is the first shown. The
    // cast keeps the comparison signed: with 0 unlocked the right side is -1 and every icon must
    // show.
    for (std::size_t k = 0; k < levlock.size(); ++k)
        show(levlock[k], static_cast<int>(k) > store.getInt(game::keys::unlockedLevels) - 1);
    engine::log(std::to_string(store.getInt(game::keys::levelNum)) + "     " +
                std::to_string(store.getInt(game::keys::unlockedLevels)));
}

void Level_Selection::update() {
    auto& e = engine();
    // This screen has no sound switch, so no buttons are handed to the rule.
    game::applySoundRule(e, nullptr, nullptr);
    if (my_car >= 0 && my_car <= 4) {
        // The forward arrow goes on page 4 and the back arrow on page 0, so neither end offers a
        // step past the pages.
        show(nnext, my_car < 4);
        show(pprev, my_car > 0);
        const std::array<engine::Object*, 5> pages{panel1, panel2, panel3, panel4, panel5};
        for (std::size_t k = 0; k < pages.size(); ++k)
            show(pages[k], static_cast<int>(k) == my_car);
    }
}

// The same scene loads for every level, so the number must be stored for the choice to count.
void Level_Selection::LevelSelection(int a) {
    show(loadingPanel, true);
    engine().store().setInt(game::keys::levelNum, a);
    engine().scenes().loadScene("level1");
    ads::ADS::call(&ads::ADS::ShowFullScreenAd);
    ads::ADS::call(&ads::ADS::hideads);
}

// Writes no level number, so the one already stored stays in force.
void Level_Selection::NextScene() {
    engine().scenes().loadScene("level1");
    ads::ADS::call(&ads::ADS::ShowFullScreenAd);
    ads::ADS::call(&ads::ADS::hideads);
}

// Changes the number only; the panels follow at the next update().
void Level_Selection::next() {
    if (my_car >= 0 && my_car <= 4) ++my_car;
}

void Level_Selection::prev() {
    if (my_car >= 0 && my_car <= 4) --my_car;
}

void Level_Selection::BackBtn() {
    engine().scenes().loadScene(1);
    ads::ADS::call(&ads::ADS::hideads);
}

void Level_Selection::game1() {
    openSetting(engine(), "links.levelSelection.game1");
}

void Level_Selection::game2() {
    openSetting(engine(), "links.levelSelection.game2");
}

void Level_Selection::game3() {
    openSetting(engine(), "links.levelSelection.game3");
}

void Level_Selection::rate() {
    openSetting(engine(), "links.levelSelection.rate");
}

void Level_Selection::describe(engine::ComponentType<Level_Selection>& t) {
    t.field("loadingPanel", &Level_Selection::loadingPanel)
        .field("panel1", &Level_Selection::panel1)
        .field("panel2", &Level_Selection::panel2)
        .field("panel3", &Level_Selection::panel3)
        .field("panel4", &Level_Selection::panel4)
        .field("panel5", &Level_Selection::panel5)
        .field("levlock", &Level_Selection::levlock)
        .field("my_car", &Level_Selection::my_car)
        .field("nnext", &Level_Selection::nnext)
        .field("pprev", &Level_Selection::pprev)
        .operation("LevelSelection", &Level_Selection::LevelSelection)
        .operation("NextScene", &Level_Selection::NextScene)
        .operation("next", &Level_Selection::next)
        .operation("prev", &Level_Selection::prev)
        .operation("BackBtn", &Level_Selection::BackBtn)
        .operation("game1", &Level_Selection::game1)
        .operation("game2", &Level_Selection::game2)
        .operation("game3", &Level_Selection::game3)
        .operation("rate", &Level_Selection::rate);
}

}  // namespace menus
