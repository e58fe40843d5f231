#include "game/field_work.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/physics/physics.h"
#include "game/play_scene_code.h"

namespace game {

namespace {

// The vehicle works the strip while it is this far either side of the strip's edge, so a
// player who wanders a little still sees the work follow.
constexpr float kMargin = 1.5f;
// Below this speed (m/s) the implement stands still: no spray, no dust.
constexpr float kWorkingSpeed = 1.0f;
// The implements work behind the vehicle's middle (the plough by two to three metres), so the
// worked ground appears this far behind it.
constexpr float kTrail = 2.0f;

}  // namespace

float FieldWork::along(const engine::Vec3& p) const {
    engine::Vec3 dir = transform().position() - from;
    dir.y = 0;
    const float length = glm::length(dir);
    if (length < 1e-3f) return 0;
    return glm::dot(engine::Vec3(p.x - from.x, 0, p.z - from.z), dir / length);
}

void FieldWork::update() {
    auto* controller = play_scene_code::instance;
    engine::Object* car = controller ? controller->chosenCar() : nullptr;
    if (!car || !car->activeInHierarchy()) return;
    const engine::Vec3 p = car->transform().position(), end = transform().position();
    engine::Vec3 dir = end - from;
    dir.y = 0;
    const float length = glm::length(dir);
    if (length < 1e-3f) return;
    dir /= length;
    const engine::Vec3 off(p.x - from.x, 0, p.z - from.z);
    const float t = glm::dot(off, dir);
    const float across = std::abs(off.x * dir.z - off.z * dir.x);
    const bool onStrip = across <= width / 2 + kMargin && t >= 0 && t <= length;
    float speed = 0;
    if (auto* body = car->getComponent<engine::RigidBody>()) speed = glm::length(body->velocity());
    setEffects(onStrip && speed > kWorkingSpeed);
    if (onStrip && t - kTrail > reach_) workUpTo(t - kTrail);
}

void FieldWork::workUpTo(float upTo) {
    reach_ = std::max(reach_, upTo);
    bool started = false;
    for (auto* piece : pieces)
        if (piece && !piece->destroyed() && along(piece->transform().position()) <= reach_) {
            started = true;
            if (!piece->activeSelf()) piece->setActive(true);
        }
    if (started || reach_ == std::numeric_limits<float>::max())
        for (auto* strip : worked)
            if (strip && !strip->destroyed() && !strip->activeSelf()) strip->setActive(true);
    for (auto* crop : cleared)
        if (crop && !crop->destroyed() && crop->activeSelf() &&
            along(crop->transform().position()) <= reach_)
            crop->setActive(false);
    for (auto* crop : tinted) {
        if (!crop || crop->destroyed() || along(crop->transform().position()) > reach_) continue;
        if (auto* look = crop->getComponent<engine::MeshRenderer>()) look->colour = tint;
    }
}

void FieldWork::setEffects(bool on) {
    // Only the implement on the chosen vehicle shows: the others are switched off with their
    // vehicles, and stay off.
    for (auto* implement : effects) {
        if (!implement || implement->destroyed()) continue;
        const bool emit = on && implement->activeInHierarchy();
        for (const auto& part : implement->children())
            if (auto* e = part->getComponent<engine::ParticleSystem>();
                e && e->isEmitting() != emit)
                emit ? e->play() : e->stop();
    }
}

void FieldWork::onTriggerEnter(const engine::TriggerInfo& info) {
    if (!info.other || !info.other->compareTag("Car")) return;  // only the player's vehicle works
    workUpTo(std::numeric_limits<float>::max());
    setEffects(false);
}

void FieldWork::describe(engine::ComponentType<FieldWork>& t) {
    t.field("worked", &FieldWork::worked)
        .field("cleared", &FieldWork::cleared)
        .field("pieces", &FieldWork::pieces)
        .field("tinted", &FieldWork::tinted)
        .field("tint", &FieldWork::tint)
        .field("effects", &FieldWork::effects)
        .field("from", &FieldWork::from)
        .field("width", &FieldWork::width);
}

}  // namespace game
