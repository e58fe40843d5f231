// Holds a panel's `target` (its card) back for `seconds` of real time after the panel is
// shown, while the panel's `dim` darkens from clear to its own colour: the moment that brought
// the panel up (a vehicle going into the water) is seen before the card covers it. Real time,
// since such panels stop the clock. Once the input is held by something above the game (a
// full-screen ad over the moment), the card comes at once: there is nothing left to see.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"

namespace engine {

class Image;
class Object;

class DelayedShow final : public Component {
public:
    Object* target = nullptr;
    Image* dim = nullptr;
    float seconds = 1.0f;

    // Shows the target now.
    void ShowNow();
    bool waiting() const { return left_ > 0; }

    static void describe(ComponentType<DelayedShow>& t);

private:
    void onEnable() override;
    void onDisable() override;
    void update() override;
    void setDim(float share);

    float left_ = 0;
    float dimAlpha_ = -1;  // the dim's own alpha while it fades in; -1 when not fading
};

}  // namespace engine
