/*
 * Spreads the object's children evenly along its rotated x axis on each late update.
 */
#include "presentation/dial_needle.h"

#include "engine/core/object.h"
#include "engine/ui/ui.h"

namespace presentation {

void DialNeedle::lateUpdate() {
    const engine::Vec3 x = transform().rotation() * engine::Vec3{1, 0, 0};
    const engine::Vec2 dir{x.x, -x.y};  // the UI's y grows down
    const auto& children = object().children();
    const float n = static_cast<float>(children.size());
    for (std::size_t k = 0; k < children.size(); ++k) {
        auto* rect = children[k]->getComponent<engine::UIRect>();
        if (!rect) continue;
        // Three children get 0, 0.5 and 1, so the default start and length put them at 10, 60 and
        // 110. A lone child takes 1 and sits at the tip.
        const float along = n > 1 ? static_cast<float>(k) / (n - 1) : 1.0f;
        rect->position = dir * (start + (length - start) * along);
    }
}

void DialNeedle::describe(engine::ComponentType<DialNeedle>& t) {
    t.field("length", &DialNeedle::length).field("start", &DialNeedle::start);
}

}  // namespace presentation
