// Drives a vehicle along waypoints through the same command a player gives: it steers at a
// point a little ahead on the path, slows for bends and for the last waypoint, backs out when
// stuck, and stops at the end ("finished", and one log line).
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace vehicle {

class Vehicle;

class Autopilot final : public engine::Component {
public:
    Vehicle* vehicle = nullptr;  // null: the Vehicle on this object
    std::vector<engine::Object*> waypoints;
    float lookAhead = 8.0f;     // metres ahead on the path to steer at
    float cruiseSpeed = 0.0f;   // km/h; 0: 90 % of the vehicle's top speed
    float cornerSpeed = 13.0f;  // km/h through a right-angle bend
    float arriveRadius = 4.0f;  // metres
    float brakingDecel = 2.5f;  // m/s^2 it plans to slow down with
    bool engaged = true;
    bool finished = false;

    int nextWaypoint() const { return next_; }
    void Engage();
    void Disengage();

    static void describe(engine::ComponentType<Autopilot>& t);

private:
    void start() override;
    void fixedUpdate() override;
    void onDisable() override;

    engine::Vec3 aimPoint(const engine::Vec3& from) const;
    float bendAhead() const;  // degrees of turn at the next waypoint

    int next_ = 0;
    float stuckTime_ = 0;
    float reverseTime_ = 0;
    float reverseSteer_ = 0;
};

}  // namespace vehicle
