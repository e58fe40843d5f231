// The garage camera: glides behind (or in front of) the follow point of the shown vehicle.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace menus {

class SmoothFollow2 final : public engine::Component {
public:
    std::vector<engine::Transform*> target_cars;  // one follow point per vehicle index
    engine::Transform* target = nullptr;          // this frame's follow point
    float distance = 3.0f;
    float height = 3.0f;
    float damping = 5.0f;
    bool smoothRotation = true;
    bool followBehind = true;
    float rotationDamping = 10.0f;

    static void describe(engine::ComponentType<SmoothFollow2>& t);

private:
    // After the controller's update, so a browse step turns the camera the same frame.
    void lateUpdate() override;
};

}  // namespace menus
