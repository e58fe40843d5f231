// What happens in a level, as its triggers report it. Every trigger component reacts through
// LevelTrigger (triggers.h), which hands what the reaction did to `reportLevelEvent`; the
// level's route (where to drive next) and its results (the task's progress, the cards) learn
// the level's course from here alone, so a new kind of trigger cannot leave them behind.
#pragma once

#include <string>
#include <utility>

namespace engine {
class Engine;
class Object;
}  // namespace engine

namespace game {

struct LevelEvent {
    enum class Kind {
        None,             // nothing the route or the results follow (sparkles, the rate-us sign)
        Loaded,           // cargo loaded at `at`, a loading area
        RingPassed,       // the player's vehicle passed the ring `at`
        PickupCollected,  // the player's vehicle gathered a pickup that counts towards the clear
        Cleared,          // the level cleared; `paid`: its award paid coins
        Failed,           // the level failed at `at` (null: the clock ran out); `words` say why
    };
    Kind kind = Kind::None;
    engine::Object* at = nullptr;
    bool paid = false;
    std::string words;  // Failed: the general words, when `at` has none of its own

    static LevelEvent none() { return {}; }
    static LevelEvent loaded(engine::Object& area) { return {Kind::Loaded, &area, false, {}}; }
    static LevelEvent ringPassed(engine::Object& ring) {
        return {Kind::RingPassed, &ring, false, {}};
    }
    static LevelEvent pickupCollected() { return {Kind::PickupCollected, nullptr, false, {}}; }
    static LevelEvent cleared(bool paid) { return {Kind::Cleared, nullptr, paid, {}}; }
    static LevelEvent failed(engine::Object* at, std::string words) {
        return {Kind::Failed, at, false, std::move(words)};
    }
};

// Tells the level's route and results what happened.
void reportLevelEvent(engine::Engine& e, const LevelEvent& event);

}  // namespace game
