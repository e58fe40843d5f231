// Makes a lamp's own mesh glow with its light: the brighter the Light on the same object, the
// nearer the mesh's colour comes to its full colour (a rear light at 4 is dim, at 8 bright).
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"

namespace presentation {

class LampGlow final : public engine::Component {
public:
    float fullIntensity = 8;  // the light's intensity at which the mesh shows its full colour

    static void describe(engine::ComponentType<LampGlow>& t);

private:
    void start() override;
    void lateUpdate() override;
    engine::Colour base_{1, 1, 1, 1};
};

}  // namespace presentation
