// MouseLook_2: turns its object (a free-look camera, say) from the mouse's movement, with the
// vertical angle kept between two limits. LookAt: a marker component that does nothing.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace presentation {

enum class RotationAxes { MouseXAndY = 0, MouseX = 1, MouseY = 2 };

class MouseLook_2 final : public engine::Component {
public:
    RotationAxes axes = RotationAxes::MouseXAndY;
    float sensitivityX = 15;
    float sensitivityY = 15;
    // Horizontal limits are kept for the scene's sake; no mode applies them.
    float minimumX = -360;
    float maximumX = 360;
    float minimumY = -60;
    float maximumY = 60;

    float accumulatedPitch() const { return rotationY; }

    static void describe(engine::ComponentType<MouseLook_2>& type) {
        type.field("axes", &MouseLook_2::axes, {"MouseXAndY", "MouseX", "MouseY"})
            .field("sensitivityX", &MouseLook_2::sensitivityX)
            .field("sensitivityY", &MouseLook_2::sensitivityY)
            .field("minimumX", &MouseLook_2::minimumX)
            .field("maximumX", &MouseLook_2::maximumX)
            .field("minimumY", &MouseLook_2::minimumY)
            .field("maximumY", &MouseLook_2::maximumY);
    }

private:
    void start() override;
    void update() override;
    void addPitch(float mouseY);

    float rotationY = 0;
};

class LookAt final : public engine::Component {
public:
    static void describe(engine::ComponentType<LookAt>&) {}
};

}  // namespace presentation
