// --camera X,Y,Z,PITCH,YAW: holds the main camera (the live camera of lowest depth) at one
// pose in every scene, after the scene's own cameras have moved, so a screenshot can look at
// a place no follow camera goes (under the pond, say). The other scripts on the camera's
// object (its follow camera) are switched off; its post passes keep running.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"

namespace engine {
class Engine;
}

namespace app {

class CameraPin final : public engine::Component {
public:
    engine::Vec3 position{0, 0, 0};
    engine::Vec3 euler{0, 0, 0};  // pitch, yaw, roll in degrees

    static void describe(engine::ComponentType<CameraPin>& type) {
        type.field("position", &CameraPin::position).field("euler", &CameraPin::euler);
    }

private:
    void lateUpdate() override;
    std::vector<engine::Component*> cameras_;
};

// Registers the class; call with the other registrations.
void registerCameraPin();
// Makes the pin on an object that outlives scene loads. `pose` holds x, y, z, pitch, yaw.
void pinCamera(engine::Engine& engine, const std::vector<float>& pose);

}  // namespace app
