/*
 * Writes the player's saved progress onto the level buttons and turns the page dots into real
 * buttons, all once at start. Marks come from each level's record and the unlocked count. A
 * pressed dot calls back into showPage(), which only sets the page number on the level selection
 * controller; that controller's own update() then swaps the panels.
 */
#include "menus/level_progress.h"

#include <array>
#include <string>

#include "engine/core/engine.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"
#include "game/keys.h"
#include "game/progress.h"
#include "menus/level_selection.h"

namespace menus {

namespace {

// Must match the panels listed in wireDots() and the 0 to 4 range that Level_Selection checks.
constexpr int kPages = 5;
constexpr engine::Colour kGold{1.0f, 0.82f, 0.12f, 1.0f};
constexpr engine::Colour kDim{0.1f, 0.25f, 0.12f, 0.55f};

engine::Object* child(engine::Engine& e, engine::Object& parent, const std::string& name,
                      engine::Vec2 pos, engine::Vec2 size) {
    engine::Object* o = e.createObject(name, &parent);
    auto* r = o->addComponent<engine::UIRect>();
    r->position = pos;
    r->size = size;
    return o;
}

}  // namespace

void LevelProgress::start() {
    const int unlocked = engine().store().getInt(game::keys::unlockedLevels);
    for (std::size_t k = 0; k < levelButtons.size(); ++k)
        if (levelButtons[k]) markLevel(*levelButtons[k], static_cast<int>(k), unlocked);
    wireDots();
}

void LevelProgress::markLevel(engine::Object& button, int level, int unlocked) {
    engine::Engine& e = engine();
    const game::LevelRecord rec = game::readRecord(e.store(), level);
    auto* word = button.find("Word");
    auto* wordText = word ? word->getComponent<engine::Text>() : nullptr;
    if (!rec.cleared) {
        // Below the newest open level every level was cleared, perhaps before records were
        // kept; the newest open one waits for its first clear.
        if (level <= unlocked && wordText) {
            // With unlocked at 3, uncleared levels 0 to 2 read CLEARED, level 3 reads NEW, and
            // level 4 onward keeps the word it has.
            wordText->text = level < unlocked ? "CLEARED" : "NEW";
            wordText->colour = kGold;
        }
        return;
    }
    engine::Object* row = child(e, button, "Stars", {0, -78}, {96, 28});
    // Stars sit at x -32, 0 and 32, so 28-wide stars leave gaps of 4. A record of 2 stars paints
    // the first two gold and the third dim.
    for (int i = 0; i < 3; ++i) {
        engine::Object* star =
            child(e, *row, "Star" + std::to_string(i + 1), {-32.0f + 32.0f * i, 0}, {28, 28});
        auto* img = star->addComponent<engine::Image>();
        img->icon = "star";
        img->colour = i < rec.stars ? kGold : kDim;
        img->raycastTarget = false;
    }
    if (wordText) {
        wordText->text = game::clockText(rec.bestTime);
        wordText->colour = kGold;
    }
}

void LevelProgress::wireDots() {
    if (!selection) return;
    const std::array<engine::Object*, kPages> pages{selection->panel1, selection->panel2,
                                                    selection->panel3, selection->panel4,
                                                    selection->panel5};
    // The handler is text: this object's path, the component and operation, then the page number
    // added below. The operation name has to agree with the one registered in describe().
    const std::string self = object().path() + " LevelProgress.showPage ";
    for (engine::Object* page : pages) {
        if (!page) continue;
        for (int k = 0; k < kPages; ++k) {
            // Each page carries its own set of dots, named from 1 while pages count from 0.
            engine::Object* dot = page->find("Dots/Dot" + std::to_string(k + 1));
            // A dot that already has a button keeps it and its handler.
            if (!dot || dot->getComponent<engine::Button>()) continue;
            // A fingertip's target (44 dp on a phone, still when the page shrinks a little to
            // clear the banners) round a small round dot that shows.
            if (auto* img = dot->getComponent<engine::Image>()) {
                auto* pip = engine().createObject("Pip", dot);
                pip->addComponent<engine::UIRect>()->size = {26, 26};
                auto* shown = pip->addComponent<engine::Image>();
                // The pip takes the colour before the dot's own alpha drops to 0; the other way
                // round it would be invisible too. The dot's clear image stays as the area that
                // takes the press.
                shown->colour = img->colour;
                shown->cornerRadius = 13;
                shown->raycastTarget = false;
                img->colour.a = 0;
                img->raycastTarget = true;
            }
            if (auto* r = dot->getComponent<engine::UIRect>()) {
                r->size = {88, 88};
                // The halving is whole-number, giving 2, so the dots stand at -184, -92, 0, 92 and
                // 184, and 88-wide targets never overlap.
                r->position.x = static_cast<float>(k - kPages / 2) * 92;
            }
            dot->addComponent<engine::Button>()->onClick = {self + std::to_string(k)};
        }
    }
}

// A page outside 0 to 4 is ignored, as Level_Selection's update() would leave the panels unchanged
// for it.
void LevelProgress::showPage(int page) {
    if (selection && page >= 0 && page < kPages) selection->my_car = page;
}

void LevelProgress::describe(engine::ComponentType<LevelProgress>& t) {
    t.field("levelButtons", &LevelProgress::levelButtons)
        .field("selection", &LevelProgress::selection)
        .operation("showPage", &LevelProgress::showPage);
}

}  // namespace menus
