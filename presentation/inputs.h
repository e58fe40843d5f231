// The simple controller's input reader: device tilt on Android, the "Horizontal" and "Vertical"
// axes elsewhere, turned into three driver values once per physics step; Q and E flip
// all-wheel drive and anti-lock braking, Space holds the brakes.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "vehicle/simple/simple_vehicle.h"

namespace presentation {

class Inputs final : public engine::Component, public vehicle::simple::DriverInput {
public:
    float xAxis = 0;
    float yAxis = 0;
    float direction = 0;

    void Main(vehicle::simple::SimpleVehicle& controller) override;
    vehicle::simple::DriverValues values() const override { return {xAxis, yAxis, direction}; }

    static void describe(engine::ComponentType<Inputs>& t);

private:
    // Held at the last physics step: a press flips its flag once, however long it is held.
    bool awdKeyHeld_ = false;
    bool absKeyHeld_ = false;
};

}  // namespace presentation
