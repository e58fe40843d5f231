/*
 * Main() reads the engine's input, keeps the driver values in fields that values() hands out, and
 * writes the drive, anti-lock and brake settings straight into the vehicle.
 */
#include "presentation/inputs.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/input/input.h"

namespace presentation {

void Inputs::Main(vehicle::simple::SimpleVehicle& controller) {
    auto& in = engine().input();
    if (in.platform() == engine::PlatformId::Android) {
        xAxis = in.acceleration().x;
        yAxis = in.acceleration().y;
    } else {
        xAxis = in.axis("Horizontal");
        yAxis = in.axis("Vertical");
    }
    xAxis = std::clamp(xAxis, -1.0f, 1.0f);
    yAxis = std::clamp(yAxis, -1.0f, 1.0f);
    // Only the sign counts: 0.2 gives 1, -0.2 gives -1.
    direction = yAxis > 0 ? 1.0f : yAxis == 0 ? 0.0f : -1.0f;

    // Flipping on every step a key is held would leave the flag wherever the step count fell.
    const bool q = in.action("awd"), e = in.action("abs");
    if (q && !awdKeyHeld_) controller.awd = !controller.awd;
    if (e && !absKeyHeld_) controller.abs = !controller.abs;
    // Stored after the tests above; stored earlier, no press would ever look new.
    awdKeyHeld_ = q;
    absKeyHeld_ = e;

    if (in.action("handbrake")) {
        controller.brake = true;
        controller.brakeTorque = controller.maxBrakeTorque;
    } else {
        // Written on every step without the handbrake, so releasing it clears the torque.
        controller.brake = false;
        controller.brakeTorque = 0;
    }
}

void Inputs::describe(engine::ComponentType<Inputs>& t) {
    t.field("xAxis", &Inputs::xAxis)
        .field("yAxis", &Inputs::yAxis)
        .field("direction", &Inputs::direction);
}

}  // namespace presentation
