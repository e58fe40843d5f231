// The main menu: coin balance, play, settings, the sound switch, the quit dialog, sharing and
// the store links. It keeps no state: coins and sound come from the store.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace menus {

class Main_Menu_Script final : public engine::Component {
public:
    engine::Text* coins_text = nullptr;
    engine::Object* maincanvas = nullptr;
    engine::Object* quit_canvas = nullptr;
    engine::Object* settingpanel = nullptr;
    engine::Object* loadingPanel = nullptr;
    engine::Object* soundon_btn = nullptr;
    engine::Object* soundoff_btn = nullptr;

    void LoadScene(int a);
    void loading_show();
    void NextScene();
    void setting();
    void cross();
    void soundon();
    void soundoff();
    void Quit();
    void QuitYes();
    void QuitNo();
    void share();
    void more();
    void rate();
    void game1();
    void game2();
    void game3();

    static void describe(engine::ComponentType<Main_Menu_Script>& t);

private:
    void start() override;
    void update() override;
};

}  // namespace menus
