/*
 * Gives both rear lights one of two intensities, chosen from gear and brake; if either light is
 * unset, neither changes.
 */
#include "presentation/lighting.h"

namespace presentation {

namespace {
constexpr float kBright = 8;
constexpr float kDim = 4;
}  // namespace

void Lighting::Main(vehicle::simple::SimpleVehicle& controller) {
    if (!rearLeft || !rearRight) return;
    // Gear 1 is neutral, so it stays dim unless the brake is on.
    const bool bright = controller.currentGear() <= 0 || controller.brake;
    rearLeft->intensity = bright ? kBright : kDim;
    rearRight->intensity = bright ? kBright : kDim;
}

void Lighting::describe(engine::ComponentType<Lighting>& t) {
    t.field("rearLeft", &Lighting::rearLeft).field("rearRight", &Lighting::rearRight);
}

}  // namespace presentation
