// The garage: browse the vehicles, buy the locked ones with coins, pick a steering mode and
// go on to level selection. The whole display is derived from the store and `my_car` each
// frame.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace menus {

class Car_Selection final : public engine::Component {
public:
    engine::Object* truck = nullptr;
    engine::Object* combat = nullptr;
    engine::Object* Scooter = nullptr;
    engine::Object* LoadingPanel = nullptr;
    engine::Text* coins_text = nullptr;
    engine::Text* car_lock = nullptr;
    int my_car = 0;
    int price_car1 = 3000;
    int price_car2 = 7000;
    engine::Object* next_btn = nullptr;
    engine::Object* prev_btn = nullptr;
    engine::Object* locked_img = nullptr;
    engine::Object* play_btn = nullptr;
    engine::Object* unlock_me_btn1 = nullptr;
    engine::Object* unlock_me_btn2 = nullptr;
    engine::Button* accelerometer_btn = nullptr;
    engine::Button* control_btn = nullptr;
    engine::Button* steering_btn = nullptr;

    // The running garage's controller; the garage camera follows its `my_car`.
    static inline Car_Selection* instance = nullptr;

    void next();
    void prev();
    void unlock_car_fun1();
    void unlock_car_fun2();
    void map_selection();
    void loading_show();
    void NextLevel();
    void back_btn();
    void Accelerometer();
    void ControlButtons();
    void Steering();
    void game1();
    void game2();
    void game3();

    static void describe(engine::ComponentType<Car_Selection>& t);

private:
    void start() override;
    void update() override;
    void onDestroy() override;
    void showDisplay();
    void showModels();
    void buy(int price, const char* lockKey);
};

}  // namespace menus
