#include "presentation/fish_movements.h"

#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/object.h"

namespace presentation {

void FishMovements::start() {
    startingPoint = transform().position();
    chooseTarget();
}

void FishMovements::chooseTarget() {
    rndShift = engine().random().insideUnitSphere() * maxDist + startingPoint;
    rndShift.y = startingPoint.y;
}

void FishMovements::update() {
    engine::Transform& t = transform();
    const engine::Vec3 here = t.position();
    if (glm::distance(here, rndShift) <= kArrived) {
        chooseTarget();
        return;
    }
    const float dt = engine().time().deltaTime();
    const engine::Vec3 moved = engine::moveTowards(here, rndShift, dt);
    t.setPosition(moved);
    const engine::Vec3 look = rndShift - moved;
    // On the target itself there is no direction to face; the fish keeps its heading.
    if (glm::dot(look, look) < 1e-12f) return;
    t.setRotation(engine::nlerp(t.rotation(), engine::lookRotation(look), dt));
}

void FishMovements::onContactStart(const engine::ContactInfo& contact) {
    engine::log("Collision");
    // Away from what it bumped into, but round its own centre: a target taken from the normal
    // alone would lie round the world's origin and lead the fish out of its water.
    for (const engine::ContactPoint& p : contact.points) {
        rndShift = startingPoint + p.normal * maxDist;
        rndShift.y = startingPoint.y;
    }
}

}  // namespace presentation
