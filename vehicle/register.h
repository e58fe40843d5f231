// One call registers every component class of the vehicle package (and the physics classes
// it stands on).
#pragma once

namespace vehicle {

void registerComponents();

}  // namespace vehicle
