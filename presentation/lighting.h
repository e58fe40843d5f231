// The simple controller's rear lights: brighter while braking or in reverse, set once per
// physics step (before the input reader, so they follow the brake a step behind).
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/components.h"
#include "vehicle/simple/simple_vehicle.h"

namespace presentation {

class Lighting final : public engine::Component, public vehicle::simple::LightingStep {
public:
    engine::Light* rearLeft = nullptr;
    engine::Light* rearRight = nullptr;

    void Main(vehicle::simple::SimpleVehicle& controller) override;

    static void describe(engine::ComponentType<Lighting>& t);
};

}  // namespace presentation
