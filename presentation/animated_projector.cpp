/*
 * Steps the projector's shadow texture through the named frames at a fixed rate, with one frame
 * shown at once on start and the timer taking over one interval later.
 */
#include "presentation/animated_projector.h"

#include "engine/core/object.h"
#include "engine/render/material.h"

namespace presentation {

std::string AnimatedProjector::validate() const {
    for (const auto& name : frames)
        if (!engine::namedTexture(name)) return "frames: no texture named \"" + name + "\"";
    // Written as a negation so that a rate that is not a number is refused too.
    if (!(fps > 0)) return "fps: must be above 0";
    return {};
}

void AnimatedProjector::start() {
    projector = object().getComponent<engine::Projector>();
    NextFrame();
    // A rate of zero or less has no interval: the first frame stays.
    if (fps > 0) invokeRepeating("NextFrame", 1.0f / fps, 1.0f / fps);
}

void AnimatedProjector::NextFrame() {
    if (!projector || frames.empty()) return;
    const std::size_t count = frames.size();
    // The remainder keeps the index inside the list even if frames has become shorter; with three
    // frames the order is 0, 1, 2, 0.
    const std::size_t i = static_cast<std::size_t>(frameIndex) % count;
    projector->material().setTexture("_ShadowTex", engine::namedTexture(frames[i]));
    frameIndex = static_cast<int>((i + 1) % count);
}

}  // namespace presentation
