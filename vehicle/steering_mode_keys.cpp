/*
 * Turns key actions into a steering-mode choice each frame and shows the mode in force on a label.
 * The three operations go through SteeringSettings::choose, which sets the shared flags and stores
 * them, so a press counts for every vehicle and the next start.
 */
#include "vehicle/steering_mode_keys.h"

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "vehicle/steering_settings.h"

namespace vehicle {

void SteeringModeKeys::Tilt() {
    SteeringSettings::choose(engine().store(), true, false);
}

void SteeringModeKeys::Buttons() {
    SteeringSettings::choose(engine().store(), false, false);
}

void SteeringModeKeys::Wheel() {
    SteeringSettings::choose(engine().store(), false, true);
}

void SteeringModeKeys::update() {
    // The checks run in order, so if several keys go down in one frame the last one wins.
    const engine::Input& in = engine().input();
    if (in.actionDown("steering_tilt")) Tilt();
    if (in.actionDown("steering_buttons")) Buttons();
    if (in.actionDown("steering_wheel")) Wheel();
    if (!label) return;
    // Indexed by the Mode value, so the order must stay Tilt, Buttons, Wheel.
    static const char* const names[] = {"tilt (arrows tilt the device)", "on-screen buttons",
                                        "on-screen wheel"};
    label->text = std::string("Steering: ") + names[static_cast<int>(SteeringSettings::mode())] +
                  "   [" + in.actionLabel("steering_tilt") + "] tilt  [" +
                  in.actionLabel("steering_buttons") + "] buttons  [" +
                  in.actionLabel("steering_wheel") + "] wheel";
}

void SteeringModeKeys::describe(engine::ComponentType<SteeringModeKeys>& t) {
    t.field("label", &SteeringModeKeys::label)
        .operation("Tilt", &SteeringModeKeys::Tilt)
        .operation("Buttons", &SteeringModeKeys::Buttons)
        .operation("Wheel", &SteeringModeKeys::Wheel);
}

}  // namespace vehicle
