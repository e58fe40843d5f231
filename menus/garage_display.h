// Two small display helpers of the garage, each derived every frame like the rest of it.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace menus {

// Shows `target` while the garage shows vehicle `index`. The controller has model slots for
// vehicles 0 to 2 only; this gives the farm truck (index 3) its place on the turntable, and
// each vehicle its name plate. It sits on an object that stays active, since it hides the
// target, not itself.
class CarShowcase final : public engine::Component {
public:
    int index = 0;
    engine::Object* target = nullptr;
    static void describe(engine::ComponentType<CarShowcase>& t);

private:
    void update() override;
};

// Shows `mark` while `button` is not interactable: the chosen steering mode is the one
// that cannot be pressed again, and the player should see it picked, not merely greyed.
class ChoiceMark final : public engine::Component {
public:
    engine::Button* button = nullptr;
    engine::Object* mark = nullptr;
    static void describe(engine::ComponentType<ChoiceMark>& t);

private:
    void update() override;
};

}  // namespace menus
