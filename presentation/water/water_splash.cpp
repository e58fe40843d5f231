#include "presentation/water/water_splash.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "presentation/water/water_surface.h"

namespace presentation {

engine::ParticleSystem* WaterSplash::spray() const {
    return splash && !splash->destroyed() ? splash->getComponent<engine::ParticleSystem>()
                                          : nullptr;
}

engine::Vec3 WaterSplash::lastSplash() const {
    return splash ? splash->transform().position() : engine::Vec3{0, 0, 0};
}

void WaterSplash::start() {
    if (auto* p = spray()) p->stop();
}

// The height of the water whose outline holds the point (just under the surface, so the
// surface itself counts); where none does, the splash's own height from the scene.
float WaterSplash::surfaceAt(const engine::Vec3& point) {
    for (WaterSurface* w : engine().liveComponents<WaterSurface>()) {
        const float y = w->transform().position().y;
        if (w->contains({point.x, y - 0.01f, point.z})) return y;
    }
    return splash->transform().position().y;
}

void WaterSplash::onContactStart(const engine::ContactInfo& info) {
    auto* p = spray();
    if (!p || !info.other || !info.other->compareTag(tag)) return;
    engine::Vec3 at =
        info.points.empty() ? info.other->transform().position() : info.points.front().point;
    at.y = surfaceAt(at);
    splash->transform().setPosition(at);
    p->play();
    spraying_ = seconds;
    falling_ = seconds + p->lifetime * 1.2f + 0.1f;  // the longest a drop lives
}

void WaterSplash::update() {
    if (falling_ <= 0) return;
    auto* p = spray();
    if (!p) return;
    engine::Time& time = engine().time();
    const bool paused = time.scale() <= 0;
    // Real time while the clock stands (nothing else moves the drops then); game time else.
    const float dt = paused ? time.unscaledDeltaTime() : time.deltaTime();
    if (paused) p->simulate(dt);
    spraying_ -= dt;
    falling_ -= dt;
    if (spraying_ <= 0 && p->isEmitting()) p->stop();
}

}  // namespace presentation
