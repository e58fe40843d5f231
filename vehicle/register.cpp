#include "vehicle/register.h"

#include "engine/core/registry.h"
#include "engine/physics/physics.h"
#include "vehicle/autopilot.h"
#include "vehicle/dashboard.h"
#include "vehicle/driving_controls.h"
#include "vehicle/followers.h"
#include "vehicle/steering_mode_keys.h"
#include "vehicle/vehicle.h"

namespace vehicle {

void registerComponents() {
    engine::registerPhysicsComponents();
    auto& r = engine::Registry::global();
    r.add<Vehicle>("Vehicle");
    r.add<DrivingControls>("DrivingControls");
    r.add<FollowCamera>("FollowCamera");
    r.add<Minimap>("Minimap");
    r.add<Compass>("Compass");
    r.add<Dashboard>("Dashboard");
    r.add<GoalArrow>("GoalArrow");
    r.add<Autopilot>("Autopilot");
    r.add<SteeringModeKeys>("SteeringModeKeys");
}

}  // namespace vehicle
