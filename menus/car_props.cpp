/*
 * Shows the object that matches wheel_type every frame and hides the other two, so the WheelProps
 * operations need only change the number.
 */
#include "menus/car_props.h"

#include "menus/menu_common.h"

namespace menus {

void Car_Props::update() {
    // Any other number leaves the last display standing.
    if (wheel_type < 0 || wheel_type > 2) return;
    show(fwd, wheel_type == 0);
    show(rwd, wheel_type == 1);
    show(awd, wheel_type == 2);
}

void Car_Props::describe(engine::ComponentType<Car_Props>& t) {
    t.field("wheel_type", &Car_Props::wheel_type)
        .field("fwd", &Car_Props::fwd)
        .field("rwd", &Car_Props::rwd)
        .field("awd", &Car_Props::awd)
        .operation("WheelProps_fwd", &Car_Props::WheelProps_fwd)
        .operation("WheelProps_rwd", &Car_Props::WheelProps_rwd)
        .operation("WheelProps_awd", &Car_Props::WheelProps_awd);
}

}  // namespace menus
