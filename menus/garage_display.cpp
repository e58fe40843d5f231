#include "menus/garage_display.h"

#include "menus/car_selection.h"
#include "menus/menu_common.h"

namespace menus {

void GarageModel::update() {
    if (const Car_Selection* garage = Car_Selection::instance) show(model, garage->my_car == index);
}

void GarageModel::describe(engine::ComponentType<GarageModel>& t) {
    t.field("index", &GarageModel::index).field("model", &GarageModel::model);
}

void ChoiceMark::update() {
    if (button) show(mark, !button->interactable);
}

void ChoiceMark::describe(engine::ComponentType<ChoiceMark>& t) {
    t.field("button", &ChoiceMark::button).field("mark", &ChoiceMark::mark);
}

}  // namespace menus
