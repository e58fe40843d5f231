/*
 * On each late update one surface acts for them all: it tests each live camera against each
 * surface and switches that camera's UnderwaterEffect to match. The other surfaces return early,
 * so they cannot undo its result.
 */
#include "presentation/water/water_surface.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/render/material.h"
#include "presentation/underwater_effect.h"

namespace presentation {

std::string WaterSurface::validate() const {
    // Written as a negated comparison so that NaN is refused too; contains divides by half of each
    // side.
    if (!(size.x > 0) || !(size.y > 0)) return "size: both sides must be above 0";
    if (!(depth > 0)) return "depth: must be above 0";
    if (!underwaterShader.empty()) {
        const auto& names = engine::Material::shaderNames();
        if (std::find(names.begin(), names.end(), underwaterShader) == names.end())
            return "underwaterShader: no shader named \"" + underwaterShader + "\"";
    }
    return {};
}

// The surface itself is outside and the full depth is inside. With the default size, a point 4
// along x and 4 along z from the centre gives 0.8 and 0.8: inside the rectangle, but outside the
// ellipse, as the squares add up to 1.28. The object's rotation plays no part.
bool WaterSurface::contains(const engine::Vec3& point) const {
    const engine::Vec3 centre = transform().position();
    const float below = centre.y - point.y;
    if (below <= 0 || below > depth) return false;
    const float dx = (point.x - centre.x) / (size.x * 0.5f);
    const float dz = (point.z - centre.z) / (size.y * 0.5f);
    if (round) return dx * dx + dz * dz <= 1.0f;
    return dx >= -1 && dx <= 1 && dz >= -1 && dz <= 1;
}

// The cast is unchecked, so the list must hold cameras only; an empty one gives null.
engine::Camera* WaterSurface::mainCamera(const std::vector<engine::Component*>& cameras) {
    engine::Camera* best = nullptr;
    for (auto* c : cameras) {
        auto* cam = static_cast<engine::Camera*>(c);
        if (!best || cam->depth < best->depth) best = cam;
    }
    return best;
}

void WaterSurface::lateUpdate() {
    auto& eng = engine();
    eng.liveComponents(engine::componentInfo<WaterSurface>(), surfaces_);
    if (surfaces_.empty() || surfaces_.front() != this) return;
    eng.liveComponents(engine::componentInfo<engine::Camera>(), cameras_);
    engine::Camera* main = mainCamera(cameras_);
    for (auto* c : cameras_) {
        const engine::Vec3 eye = c->transform().position();
        const WaterSurface* under = nullptr;
        for (auto* s : surfaces_)
            if (static_cast<WaterSurface*>(s)->contains(eye)) {
                under = static_cast<WaterSurface*>(s);
                break;
            }
        auto* effect = c->object().getComponent<UnderwaterEffect>();
        if (!effect && under && c == main) {
            effect = c->object().addComponent<UnderwaterEffect>();
            // Must be set before the effect's start, which builds its material from this name.
            // Later dips, even into another surface, keep these values.
            effect->m_UnderwaterShader = under->underwaterShader;
            effect->m_UnderwaterColorFade = under->underwaterFade;
        }
        if (effect && effect->enabled() != (under != nullptr)) effect->setEnabled(under != nullptr);
    }
}

}  // namespace presentation
