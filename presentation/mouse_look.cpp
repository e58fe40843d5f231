/*
 * Turns the object by the mouse axes in one of three modes; pitch is summed in rotationY, which
 * starts at 0, so the pitch modes replace the scene's own pitch and roll.
 */
#include "presentation/mouse_look.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"

namespace presentation {

void MouseLook_2::start() {
    // Physics must never turn what the mouse turns.
    if (auto* body = object().getComponent<engine::RigidBody>()) body->freezeRotation = true;
}

void MouseLook_2::addPitch(float mouseY) {
    // The sum itself is clamped, so no excess builds up: 50 plus 1 times 15 stops at 60.
    rotationY = std::clamp(rotationY + mouseY * sensitivityY, minimumY, maximumY);
}

void MouseLook_2::update() {
    const engine::Input& input = engine().input();
    engine::Transform& t = transform();
    switch (axes) {
        case RotationAxes::MouseX:
            t.rotate({0, input.axis("Mouse X") * sensitivityX, 0});
            break;
        case RotationAxes::MouseXAndY: {
            const float yaw = t.localEulerAngles().y + input.axis("Mouse X") * sensitivityX;
            addPitch(input.axis("Mouse Y"));
            t.setLocalEulerAngles({-rotationY, yaw, 0});
            break;
        }
        // MouseY mode: the current yaw is kept.
        default:
            addPitch(input.axis("Mouse Y"));
            t.setLocalEulerAngles({-rotationY, t.localEulerAngles().y, 0});
            break;
    }
}

}  // namespace presentation
