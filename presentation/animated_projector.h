// AnimatedProjector: plays a list of frames through the projector on its object, such as
// caustic light on a pond bed. It steps on simulation time, so a paused clock holds it still.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/render/components.h"

namespace presentation {

class AnimatedProjector final : public engine::Component {
public:
    float fps = 30;
    // Texture names (engine::namedTexture), in playing order; set in the scene.
    std::vector<std::string> frames;

    // Shows frames[frameIndex] and moves on, looping from the last frame to the first.
    void NextFrame();

    int currentIndex() const { return frameIndex; }

    std::string validate() const override;

    static void describe(engine::ComponentType<AnimatedProjector>& type) {
        type.field("fps", &AnimatedProjector::fps)
            .field("frames", &AnimatedProjector::frames)
            .operation("NextFrame", &AnimatedProjector::NextFrame);
    }

private:
    void start() override;

    int frameIndex = 0;
    engine::Projector* projector = nullptr;
};

}  // namespace presentation
