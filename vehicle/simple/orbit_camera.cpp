/*
 * Steers a camera that trails its target. Each late update turns two input actions into a yaw away
 * from the target's heading, works out the wanted place from it, moves part of the way there and
 * looks at a point above the target. Only the yaw and the placed flag carry over between frames.
 */
#include "vehicle/simple/orbit_camera.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/render/components.h"

namespace vehicle::simple {

using engine::Vec3;

void OrbitCamera::lateUpdate() {
    if (!target) return;
    const float dt = engine().time().deltaTime();
    auto& in = engine().input();
    const float turn = in.actionValue(orbitRightAction) - in.actionValue(orbitLeftAction);
    // Without input the yaw decays by 1.5 per second: 90 degrees becomes 87.3 after a 0.02 s
    // frame.
    if (turn != 0)
        yaw_ = std::fmod(yaw_ + turn * orbitSpeed * dt, 360.0f);
    else
        yaw_ -= yaw_ * std::clamp(dt * 1.5f, 0.0f, 1.0f);  // back behind the target

    Vec3 fwd = target->forward();
    // Flattened so the target's pitch does not tilt the orbit; a target facing straight up or down
    // falls back to kForward, as a zero vector cannot be normalized.
    fwd.y = 0;
    if (glm::length(fwd) < 1e-3f) fwd = engine::kForward;
    fwd = engine::angleAxis(yaw_, engine::kUp) * glm::normalize(fwd);
    const Vec3 focus = target->position() + Vec3{0, lookHeight, 0};
    const Vec3 wanted = target->position() - fwd * distance + Vec3{0, height, 0};
    Vec3 pos = wanted;
    // The first frame jumps into place. The clamp stops a long frame from overshooting.
    if (placed_) {
        float k = std::clamp(followSpeed * dt, 0.0f, 1.0f);
        pos = transform().position() + (wanted - transform().position()) * k;
    }
    placed_ = true;
    transform().setPosition(pos);
    transform().lookAt(focus);
}

OrbitCamera* mainOrbitCamera(engine::Engine& e) {
    engine::Camera* main = nullptr;
    for (auto* c : e.liveComponents<engine::Camera>()) {
        if (c->object().compareTag("MainCamera")) {
            main = c;
            break;
        }
        if (!main) main = c;
    }
    return main ? main->object().getComponent<OrbitCamera>() : nullptr;
}

void OrbitCamera::describe(engine::ComponentType<OrbitCamera>& t) {
    t.field("target", &OrbitCamera::target)
        .field("distance", &OrbitCamera::distance)
        .field("height", &OrbitCamera::height)
        .field("lookHeight", &OrbitCamera::lookHeight)
        .field("followSpeed", &OrbitCamera::followSpeed)
        .field("orbitSpeed", &OrbitCamera::orbitSpeed)
        .field("orbitLeftAction", &OrbitCamera::orbitLeftAction)
        .field("orbitRightAction", &OrbitCamera::orbitRightAction);
}

}  // namespace vehicle::simple
