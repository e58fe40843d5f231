/*
 * Restarts its count whenever it is enabled, then adds each frame's time and sets the fill's width
 * to the share of the delay that has passed.
 */
#include "menus/loading_bar.h"

#include <algorithm>

#include "engine/core/engine.h"

namespace menus {

void LoadingBar::onEnable() {
    elapsed_ = 0.0f;
    showProgress();
}

void LoadingBar::update() {
    elapsed_ += engine().time().deltaTime();
    showProgress();
}

void LoadingBar::showProgress() {
    if (!fill) return;
    // At 3 of 6 seconds the share is 0.5, so a width of 600 gives 300. A duration of zero or less
    // counts as full instead of dividing by it.
    const float done = seconds > 0.0f ? std::clamp(elapsed_ / seconds, 0.0f, 1.0f) : 1.0f;
    fill->size.x = width * done;
}

void LoadingBar::describe(engine::ComponentType<LoadingBar>& t) {
    t.field("fill", &LoadingBar::fill)
        .field("width", &LoadingBar::width)
        .field("seconds", &LoadingBar::seconds);
}

}  // namespace menus
