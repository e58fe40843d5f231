// What a driver asks of a vehicle in one step: the player's controls and the autopilot both
// speak this.
#pragma once

namespace vehicle {

struct DriveCommand {
    float steer = 0;     // -1 full left .. +1 full right
    float throttle = 0;  // 0..1
    float brake = 0;     // 0..1; held while stopped it reverses
    bool handbrake = false;
};

}  // namespace vehicle
