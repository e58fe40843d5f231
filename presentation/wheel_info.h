// The per-wheel record of the simple controller's axles (collider, visual, torque, brake
// torque, slip). The controller owns and fills these records, and the vehicle package cannot
// look up to this folder, so the record is the controller's own type under this name.
#pragma once

#include "vehicle/simple/simple_vehicle.h"

namespace presentation {

using WheelInfo = vehicle::simple::WheelInfo;

}  // namespace presentation
