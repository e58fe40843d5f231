// Level selection: five pages of four level buttons, lock icons over the levels not yet
// reached, and the start of the chosen level.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace menus {

class Level_Selection final : public engine::Component {
public:
    engine::Object* loadingPanel = nullptr;
    engine::Object* panel1 = nullptr;
    engine::Object* panel2 = nullptr;
    engine::Object* panel3 = nullptr;
    engine::Object* panel4 = nullptr;
    engine::Object* panel5 = nullptr;
    // Lock icon k covers the button of level k + 1: level 0 is always open.
    std::vector<engine::Object*> levlock;
    int my_car = 0;  // the page shown, 0 to 4
    engine::Object* nnext = nullptr;
    engine::Object* pprev = nullptr;

    void LevelSelection(int a);
    void NextScene();
    void next();
    void prev();
    void BackBtn();
    void game1();
    void game2();
    void game3();
    void rate();

    static void describe(engine::ComponentType<Level_Selection>& t);

private:
    void start() override;
    void update() override;
};

}  // namespace menus
