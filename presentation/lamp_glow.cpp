/*
 * Keeps the mesh's starting colour and scales that copy on each late update, so the dimming does
 * not build up from frame to frame.
 */
#include "presentation/lamp_glow.h"

#include <algorithm>

#include "engine/core/object.h"
#include "engine/render/components.h"

namespace presentation {

void LampGlow::start() {
    if (auto* mesh = object().getComponent<engine::MeshRenderer>()) base_ = mesh->colour;
}

void LampGlow::lateUpdate() {
    auto* light = object().getComponent<engine::Light>();
    auto* mesh = object().getComponent<engine::MeshRenderer>();
    if (!light || !mesh) return;
    const float share = std::clamp(light->intensity / std::max(fullIntensity, 0.01f), 0.0f, 1.0f);
    // Half intensity gives 0.25 + 0.75 * 0.25, about 0.44; an unlit lamp still keeps a quarter of
    // its colour.
    const float k = 0.25f + 0.75f * share * share;
    mesh->colour = {base_.r * k, base_.g * k, base_.b * k, base_.a};
}

void LampGlow::describe(engine::ComponentType<LampGlow>& t) {
    t.field("fullIntensity", &LampGlow::fullIntensity);
}

}  // namespace presentation
