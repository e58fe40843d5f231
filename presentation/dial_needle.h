// Draws a dial's needle from its rotation: the UI lays out upright rectangles only, so the
// needle is a row of small images (the object's children) that this places along the
// direction its world rotation about z gives (0 degrees points right, angles turn
// anticlockwise, as on a dial face).
#pragma once

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace presentation {

class DialNeedle final : public engine::Component {
public:
    float length = 110;  // canvas units from the hub to the tip
    float start = 10;    // where the first image sits from the hub

    static void describe(engine::ComponentType<DialNeedle>& t);

private:
    void lateUpdate() override;
};

}  // namespace presentation
