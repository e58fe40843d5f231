// The garage turntable: one degree about the world's vertical axis every frame. The step is
// per frame on purpose, so the show turns with the frame rate.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace menus {

class CarRotation final : public engine::Component {
public:
    static void describe(engine::ComponentType<CarRotation>&) {}

private:
    void update() override { transform().rotate({0.0f, 1.0f, 0.0f}, true); }
};

}  // namespace menus
