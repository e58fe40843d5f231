/*
 * Turns a condition into an object's visibility on each update, so nothing has to announce a
 * change; without a published garage or a wired button the object keeps the state it has.
 */
#include "menus/garage_display.h"

#include "menus/car_selection.h"
#include "menus/menu_common.h"

namespace menus {

void CarShowcase::update() {
    if (const Car_Selection* garage = Car_Selection::instance)
        show(target, garage->my_car == index);
}

void CarShowcase::describe(engine::ComponentType<CarShowcase>& t) {
    t.field("index", &CarShowcase::index).field("target", &CarShowcase::target);
}

void ChoiceMark::update() {
    if (button) show(mark, !button->interactable);
}

void ChoiceMark::describe(engine::ComponentType<ChoiceMark>& t) {
    t.field("button", &ChoiceMark::button).field("mark", &ChoiceMark::mark);
}

}  // namespace menus
