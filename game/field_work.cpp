/*
 * Turns the `worked` objects on and the `cleared` ones off when the player's vehicle enters the
 * trigger; nothing here turns them back.
 */
#include "game/field_work.h"

namespace game {

void FieldWork::onTriggerEnter(const engine::TriggerInfo& info) {
    if (!info.other || !info.other->compareTag("Car")) return;  // only the player's vehicle works
    // Entries may be null or already destroyed; both are skipped.
    for (auto* strip : worked)
        if (strip && !strip->destroyed()) strip->setActive(true);
    for (auto* crop : cleared)
        if (crop && !crop->destroyed()) crop->setActive(false);
}

void FieldWork::describe(engine::ComponentType<FieldWork>& t) {
    t.field("worked", &FieldWork::worked).field("cleared", &FieldWork::cleared);
}

}  // namespace game
