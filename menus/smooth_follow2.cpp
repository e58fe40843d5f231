/*
 * Each late update picks the follow point by the garage's vehicle number, glides towards a spot
 * offset from it, then turns to face it. The move comes first because the facing direction is
 * measured from the new position.
 */
#include "menus/smooth_follow2.h"

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "menus/car_selection.h"

namespace menus {

void SmoothFollow2::lateUpdate() {
    const Car_Selection* garage = Car_Selection::instance;
    if (!garage || garage->my_car < 0 || garage->my_car >= static_cast<int>(target_cars.size()))
        return;
    // Overwritten every frame, so a target set from the scene lasts only until the garage shows a
    // number within the list.
    target = target_cars[static_cast<std::size_t>(garage->my_car)];
    if (!target) return;

    const float dt = engine().time().deltaTime();
    engine::Transform& self = transform();
    // The offset is in the follow point's own space, so it turns with the vehicle: by default 3 up
    // and 3 behind, or 3 in front when followBehind is off.
    const engine::Vec3 wanted =
        target->transformPoint({0.0f, height, followBehind ? -distance : distance});
    // Covers a share of the remaining gap: at 60 frames a second and damping 5, about a twelfth
    // per frame, so the glide starts fast and settles gently.
    self.setPosition(engine::lerp(self.position(), wanted, dt * damping));

    const engine::Vec3 toTarget = target->position() - self.position();
    if (glm::length(toTarget) < 1e-5f) return;  // standing on the point: no direction to face
    if (smoothRotation) {
        const engine::Quat look = engine::lookRotation(toTarget, target->up());
        self.setRotation(engine::slerp(self.rotation(), look, dt * rotationDamping));
    } else {
        self.lookAt(target->position(), target->up());
    }
}

void SmoothFollow2::describe(engine::ComponentType<SmoothFollow2>& t) {
    t.field("target_cars", &SmoothFollow2::target_cars)
        .field("target", &SmoothFollow2::target)
        .field("distance", &SmoothFollow2::distance)
        .field("height", &SmoothFollow2::height)
        .field("damping", &SmoothFollow2::damping)
        .field("smoothRotation", &SmoothFollow2::smoothRotation)
        .field("followBehind", &SmoothFollow2::followBehind)
        .field("rotationDamping", &SmoothFollow2::rotationDamping);
}

}  // namespace menus
