/*
 * Watches the garage's vehicle number and, when it changes, writes that vehicle's drive into props
 * as a number. Between changes wheel_type is left alone, so a value set by a press on the label
 * stands until the player browses on.
 */
#include "menus/drive_label.h"

#include "menus/car_props.h"
#include "menus/car_selection.h"
#include "vehicle/vehicle.h"

namespace menus {

namespace {

// The display's numbering: 0 front, 1 rear, 2 all wheels.
int wheelType(vehicle::Vehicle::Drive d) {
    switch (d) {
        case vehicle::Vehicle::Drive::Front:
            return 0;
        case vehicle::Vehicle::Drive::Rear:
            return 1;
        case vehicle::Vehicle::Drive::All:
            return 2;
    }
    return 0;
}

}  // namespace

void DriveLabel::update() {
    if (!props || !selection) return;
    const int car = selection->my_car;
    if (car == shown_) return;
    // Recorded before the checks below, so a number with no model or no Vehicle component is tried
    // once and leaves the label as it was.
    shown_ = car;
    if (car < 0 || car >= static_cast<int>(models.size()) || !models[car]) return;
    if (auto* v = models[car]->getComponent<vehicle::Vehicle>())
        props->wheel_type = wheelType(v->drive);
}

void DriveLabel::describe(engine::ComponentType<DriveLabel>& t) {
    t.field("models", &DriveLabel::models)
        .field("props", &DriveLabel::props)
        .field("selection", &DriveLabel::selection);
}

}  // namespace menus
