/*
 * Enters the package's component classes in the global registry, each under a string name, after
 * the physics components have been registered. The two classes from the nested simple namespace go
 * in under their bare names, so they share one flat set of names with the rest and must not clash.
 */
#include "vehicle/register.h"

#include "engine/core/registry.h"
#include "engine/physics/physics.h"
#include "vehicle/autopilot.h"
#include "vehicle/dashboard.h"
#include "vehicle/driving_controls.h"
#include "vehicle/followers.h"
#include "vehicle/simple/orbit_camera.h"
#include "vehicle/simple/simple_vehicle.h"
#include "vehicle/steering_mode_keys.h"
#include "vehicle/vehicle.h"

namespace vehicle {

void registerComponents() {
    engine::registerPhysicsComponents();
    auto& r = engine::Registry::global();
    r.add<Vehicle>("Vehicle");
    r.add<DrivingControls>("DrivingControls");
    r.add<FollowCamera>("FollowCamera");
    r.add<SeeOver>("SeeOver");
    r.add<Minimap>("Minimap");
    r.add<Compass>("Compass");
    r.add<Dashboard>("Dashboard");
    r.add<GoalArrow>("GoalArrow");
    r.add<Autopilot>("Autopilot");
    r.add<SteeringModeKeys>("SteeringModeKeys");
    r.add<simple::SimpleVehicle>("SimpleVehicle");
    r.add<simple::OrbitCamera>("OrbitCamera");
}

}  // namespace vehicle
