/*
 * Shows a short note of how many coins are missing and shakes a chosen object with it. The static
 * tell() reaches the instance published in start(), which sets two countdowns; update() runs both
 * in unscaled time, hiding the panel when one ends and settling the object when the other does.
 */
#include "menus/coins_note.h"

#include <cmath>
#include <string>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/ui/ui.h"

namespace menus {

namespace {
constexpr float kShakeSeconds = 0.4f;
constexpr float kShakeUnits = 10.0f;
}  // namespace

// The rest position is read once here, so a second note during a shake still settles at the
// original place.
void CoinsNote::start() {
    instance = this;
    if (notePanel) notePanel->setActive(false);
    if (shakeTarget)
        if (auto* r = shakeTarget->getComponent<engine::UIRect>()) restX_ = r->position.x;
}

// Clears the pointer only if it is still this one, so a newer instance stays published.
void CoinsNote::onDestroy() {
    if (instance == this) instance = nullptr;
}

void CoinsNote::tell(int missing) {
    if (instance) instance->show(missing);
}

void CoinsNote::show(int missing) {
    // Plain digits, as the price on the BUY button and the coin counter show them.
    if (noteText) noteText->text = "Need " + std::to_string(missing) + " more coins";
    if (notePanel) notePanel->setActive(true);
    if (clickSound) clickSound->Play();
    left_ = seconds;
    shakeLeft_ = kShakeSeconds;
}

void CoinsNote::update() {
    const float dt = engine().time().unscaledDeltaTime();
    if (left_ > 0) {
        left_ -= dt;
        if (left_ <= 0 && notePanel) notePanel->setActive(false);
    }
    if (shakeLeft_ <= 0 || !shakeTarget) return;
    shakeLeft_ -= dt;
    auto* r = shakeTarget->getComponent<engine::UIRect>();
    if (!r) return;
    // A dying wobble, back at rest when the shake ends.
    const float fade = shakeLeft_ > 0 ? shakeLeft_ / kShakeSeconds : 0.0f;
    // With 0.2 s left the fade is 0.5 and the swing at most 5 units; on the last frame the fade is
    // 0 and x is exactly restX_.
    r->position.x = restX_ + kShakeUnits * fade * std::sin(shakeLeft_ * 60.0f);
}

void CoinsNote::describe(engine::ComponentType<CoinsNote>& t) {
    t.field("notePanel", &CoinsNote::notePanel)
        .field("noteText", &CoinsNote::noteText)
        .field("shakeTarget", &CoinsNote::shakeTarget)
        .field("clickSound", &CoinsNote::clickSound)
        .field("seconds", &CoinsNote::seconds);
}

}  // namespace menus
