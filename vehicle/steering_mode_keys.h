// For trying the steering modes where no settings panel is (the test track): keys 1, 2 and 3
// pick tilt, on-screen buttons and the on-screen wheel, and a label says which is on.
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace vehicle {

class SteeringModeKeys final : public engine::Component {
public:
    engine::Text* label = nullptr;  // optional

    void Tilt();
    void Buttons();
    void Wheel();

    static void describe(engine::ComponentType<SteeringModeKeys>& t);

private:
    void update() override;
};

}  // namespace vehicle
