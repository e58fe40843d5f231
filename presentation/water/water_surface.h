// WaterSurface: a body of water's top. While a camera is under one (inside its outline and
// no deeper than its depth), that camera's UnderwaterEffect is on; above, it is off. The main
// camera gets an effect when it first dips under and has none.
//
// Every surface of the scene is judged together, by the first live one, so a camera under
// the river is not switched back by the pond it is nowhere near.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"
#include "engine/render/components.h"

namespace presentation {

class WaterSurface final : public engine::Component {
public:
    // The outline, world units along x and z, centred on the object; the surface lies at the
    // object's world height.
    engine::Vec2 size{10, 10};
    bool round = false;  // an ellipse inside `size` instead of the rectangle
    float depth = 5;     // how far below the surface the water reaches
    // The shader an added effect is given; empty leaves it a plain copy.
    std::string underwaterShader = "underwater";
    // The fade an added effect is given (its own default unless the scene wants murkier water).
    float underwaterFade = 0.125f;

    // Whether the point is in this water.
    bool contains(const engine::Vec3& point) const;
    // The camera the water package counts as main: the lowest depth, the first of equals.
    static engine::Camera* mainCamera(const std::vector<engine::Component*>& cameras);

    std::string validate() const override;

    static void describe(engine::ComponentType<WaterSurface>& type) {
        type.field("size", &WaterSurface::size)
            .field("round", &WaterSurface::round)
            .field("depth", &WaterSurface::depth)
            .field("underwaterShader", &WaterSurface::underwaterShader)
            .field("underwaterFade", &WaterSurface::underwaterFade);
    }

private:
    // After the cameras have moved for the frame, before drawing.
    void lateUpdate() override;

    std::vector<engine::Component*> surfaces_, cameras_;  // reused each frame
};

}  // namespace presentation
