// In the browser SDL makes the canvas's WebGL context itself: there is no X to make one on.
#include "engine/window/glx_context.h"

namespace engine {

std::unique_ptr<GlxContext> GlxContext::make(SDL_Window*) {
    return nullptr;
}

GlxContext::~GlxContext() {
    (void)display_;  // never reached: no context is ever made here
    (void)window_;
    (void)context_;
}

void GlxContext::swap() const {}

bool GlxContext::setSwapInterval(int) const {
    return false;
}

}  // namespace engine
