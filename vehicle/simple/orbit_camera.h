// The simple controller's camera: sits on the main camera and circles its target at a
// distance, swinging behind it as it turns. The input axes "Mouse X" / "Mouse Y" turn the
// orbit while its orbit actions are held; letting go swings it back behind the target.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace engine {
class Engine;
}

namespace vehicle::simple {

class OrbitCamera final : public engine::Component {
public:
    engine::Transform* target = nullptr;  // the vehicle it looks at
    float distance = 9;
    float height = 3.2f;
    float lookHeight = 1.2f;
    float followSpeed = 5;                       // how fast it closes on its place (1/s)
    float orbitSpeed = 120;                      // degrees per second while an orbit key is held
    std::string orbitLeftAction = "orbit_left";  // input actions
    std::string orbitRightAction = "orbit_right";

    // The orbit's own turn away from behind the target, degrees.
    float orbitYaw() const { return yaw_; }

    static void describe(engine::ComponentType<OrbitCamera>& t);

private:
    void lateUpdate() override;
    bool placed_ = false;
    float yaw_ = 0;
};

// The orbit camera on the main camera (the live Camera tagged "MainCamera", else the first
// live Camera), or null.
OrbitCamera* mainOrbitCamera(engine::Engine& e);

}  // namespace vehicle::simple
