/*
 * Copies the state of the target and the compass into UI texts and dots on each update. The
 * compass supplies both the goal and its mark on the dial, so without a compass the distance panel
 * and the needle are hidden while the speed still works.
 */
#include "vehicle/dashboard.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "vehicle/followers.h"
#include "vehicle/vehicle.h"

namespace vehicle {

void Dashboard::start() {
    target = pickTarget(engine(), targets, targetIndexKey, target);
}

void Dashboard::update() {
    if (!target || target->destroyed()) return;
    if (speedText) {
        const auto* v = target->getComponent<Vehicle>();
        // A negative speed is shown by its size alone, and a target without a Vehicle reads 0.
        const float kmh = v ? std::abs(v->speedKmh()) : 0.0f;
        speedText->text = std::to_string(static_cast<int>(std::lround(kmh)));
    }
    engine::Object* goal = compass ? compass->goal : nullptr;
    const bool on = goal && !goal->destroyed() && goal->activeInHierarchy();
    if (distanceText) {
        const float d =
            on ? glm::length(goal->transform().position() - target->transform().position()) : 0.0f;
        distanceText->text = on ? std::to_string(static_cast<int>(std::lround(d))) + " m" : "";
    }
    if (distancePanel && distancePanel->activeSelf() != on) distancePanel->setActive(on);
    // The needle follows the goal mark the compass has placed this frame.
    engine::Object* mark = compass ? compass->goalMark : nullptr;
    auto* markRect = mark ? mark->getComponent<engine::UIRect>() : nullptr;
    const bool shown = on && markRect && mark->activeSelf();
    for (std::size_t i = 0; i < needle.size(); ++i) {
        engine::Object* dot = needle[i];
        // An empty slot leaves a gap; the other dots keep their places.
        if (!dot) continue;
        if (dot->activeSelf() != shown) dot->setActive(shown);
        auto* r = dot->getComponent<engine::UIRect>();
        if (!shown || !r) continue;
        // Spreads the dots between the centre and the mark without putting one on either: three
        // dots sit at 1/4, 1/2 and 3/4 of the way. Scaling works because the mark's position is an
        // offset from the dial's centre.
        const float share = static_cast<float>(i + 1) / static_cast<float>(needle.size() + 1);
        r->position = markRect->position * share;
    }
}

void Dashboard::describe(engine::ComponentType<Dashboard>& t) {
    t.field("targets", &Dashboard::targets)
        .field("targetIndexKey", &Dashboard::targetIndexKey)
        .field("target", &Dashboard::target)
        .field("speedText", &Dashboard::speedText)
        .field("distanceText", &Dashboard::distanceText)
        .field("distancePanel", &Dashboard::distancePanel)
        .field("compass", &Dashboard::compass)
        .field("needle", &Dashboard::needle);
}

}  // namespace vehicle
