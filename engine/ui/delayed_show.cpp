/*
 * Counts left_ down from `seconds` in each update and raises the dim's alpha in step. Running out,
 * blocked input, disabling and outside calls all end in ShowNow, which restores the full alpha.
 */
#include "engine/ui/delayed_show.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/ui/ui.h"

namespace engine {

void DelayedShow::describe(ComponentType<DelayedShow>& t) {
    t.field("target", &DelayedShow::target)
        .field("dim", &DelayedShow::dim)
        .field("seconds", &DelayedShow::seconds)
        .operation("ShowNow", &DelayedShow::ShowNow);
}

void DelayedShow::onEnable() {
    left_ = seconds;
    if (left_ <= 0) {
        ShowNow();
        return;
    }
    if (target) target->setActive(false);
    // Saved only when no fade is running, so a half-faded alpha is not taken for the full one.
    if (dim && dimAlpha_ < 0) dimAlpha_ = dim->colour.a;
    setDim(0);
}

void DelayedShow::onDisable() {
    // Shown whole the next time as well, whatever the wait was cut off at.
    ShowNow();
}

void DelayedShow::update() {
    if (left_ <= 0) return;
    left_ -= engine().time().unscaledDeltaTime();
    if (left_ <= 0 || engine().input().blocked()) {
        ShowNow();
        return;
    }
    // With `seconds` 2 and left_ 0.5 the share is 0.75.
    setDim(1 - left_ / seconds);
}

void DelayedShow::ShowNow() {
    left_ = 0;
    // Before dimAlpha_ is reset: once that is negative, setDim does nothing.
    setDim(1);
    dimAlpha_ = -1;
    if (target) target->setActive(true);
}

void DelayedShow::setDim(float share) {
    if (dim && dimAlpha_ >= 0) dim->colour.a = dimAlpha_ * std::clamp(share, 0.0f, 1.0f);
}

}  // namespace engine
