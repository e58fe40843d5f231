// What level selection shows of the player's progress: the stars and best time of each
// cleared level, a "NEW" mark on levels open but not yet cleared, and page dots that turn
// the pages when pressed.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace menus {

class Level_Selection;

class LevelProgress final : public engine::Component {
public:
    std::vector<engine::Object*> levelButtons;  // by level number
    Level_Selection* selection = nullptr;       // its pages carry the dots

    // Shows page `page` (0..4) as the arrows would.
    void showPage(int page);

    static void describe(engine::ComponentType<LevelProgress>& t);

private:
    void start() override;
    void markLevel(engine::Object& button, int level, int unlocked);
    void wireDots();
};

}  // namespace menus
