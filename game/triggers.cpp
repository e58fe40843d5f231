/*
 * Turns entries and contacts into level events. An engine callback reaches the shared base class,
 * which lets through the one kind the component was built for, calls its react, and passes any
 * event other than None on to the level's listeners. The reactions act directly on the controller,
 * the store and scene objects, and return an event that describes what happened. Clearing and
 * failing go through two shared helpers, and loading areas differ only in the three controller
 * operations they hold. Delayed work runs in routines, which must report for themselves.
 */
#include "game/triggers.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/render/components.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"
#include "game/keys.h"
#include "game/play_scene_code.h"
#include "game/shared_rules.h"

namespace game {

namespace {

constexpr const char* kCarTag = "Car";
constexpr const char* kCoinsTag = "Coins";

// False for null, so reactions that begin with this test may be handed no object.
bool isCar(const engine::Object* o) {
    return o && o->compareTag(kCarTag);
}

// Does nothing for a null object or one without a particle system, so sparkle fields may be left
// unset in a scene.
void emit(engine::Object* o, bool on) {
    if (!o) return;
    if (auto* p = o->getComponent<engine::ParticleSystem>()) p->emitting = on;
}

// The controller's operation, when a controller is published.
void onController(void (play_scene_code::*op)()) {
    if (auto* c = play_scene_code::instance) (c->*op)();
}

// The controller hears of the clear before the award changes "unlocked_levels". The event's flag
// is true only when coins were paid: a replay writes nothing and gives false, and UnlockOnly gives
// false even when it unlocks a level.
LevelEvent clearLevel(engine::Engine& e, Award award) {
    onController(&play_scene_code::LevelClear);
    engine::log("aa gya");
    const bool wrote = applyLevelAward(e.store(), award);
    return LevelEvent::cleared(award == Award::Full && wrote);
}

// Fails the level; the results tell the player why, in `by`'s words or the general ones.
LevelEvent failLevel(engine::Object& by, const char* general) {
    onController(&play_scene_code::LevelFailed);
    return LevelEvent::failed(&by, general);
}

}  // namespace

// ---- the one reaction of every trigger ------------------------------------------------------

void LevelTrigger::onTriggerEnter(const engine::TriggerInfo& info) {
    // Both callbacks lead to react, so this test and its twin in onContactStart keep one touch
    // from being handled as an entry and a contact as well.
    if (reacts_ == Reacts::OnEntry) report(react(info.other));
}

void LevelTrigger::onContactStart(const engine::ContactInfo& info) {
    if (reacts_ == Reacts::OnContact) report(react(info.other));
}

// None means there is nothing to tell, as when something other than the vehicle touches a finish,
// and it goes no further.
void LevelTrigger::report(const LevelEvent& event) {
    if (event.kind != LevelEvent::Kind::None) reportLevelEvent(engine(), event);
}

// ---- finishing ------------------------------------------------------------------------------

LevelEvent FinishPoint::react(engine::Object* other) {
    return isCar(other) ? clearLevel(engine(), Award::Full) : LevelEvent::none();
}

LevelEvent levelclear::react(engine::Object* other) {
    return isCar(other) ? clearLevel(engine(), Award::Full) : LevelEvent::none();
}

// ---- ScoreScript ----------------------------------------------------------------------------

void ScoreScript::start() {
    // Counting starts from zero whatever value the registered field held before.
    ScoreNum = 0;
    if (MyScoreText) MyScoreText->text = "Score:0";
}

// Here the component rides on the vehicle, so `other` is the pickup and is tested for the coins
// tag instead of the car tag.
LevelEvent ScoreScript::react(engine::Object* other) {
    if (!other || !other->compareTag(kCoinsTag)) return LevelEvent::none();
    ++ScoreNum;
    // The pickup is removed as it is counted, and `other` is not used after this.
    engine().destroy(other);
    if (MyScoreText) MyScoreText->text = "WORK DONE" + std::to_string(ScoreNum);
    // The pickup counts before the clear, so the cleared card sees it gathered.
    report(LevelEvent::pickupCollected());
    // Equality makes the clear happen once: the 180th pickup gives it, and a 181st would only
    // raise the count.
    if (ScoreNum == kPickupsToClear) return clearLevel(engine(), Award::Full);
    return LevelEvent::none();
}

void ScoreScript::describe(engine::ComponentType<ScoreScript>& t) {
    t.field("MyScoreText", &ScoreScript::MyScoreText).field("ScoreNum", &ScoreScript::ScoreNum);
}

// ---- sparkles -------------------------------------------------------------------------------

void particle2::start() {
    // Both effects are silenced at the start, so they show only after the vehicle enters.
    emit(castle, false);
    emit(sparkle, false);
}

LevelEvent particle2::react(engine::Object* other) {
    if (!isCar(other)) return LevelEvent::none();
    emit(castle, true);
    emit(sparkle, true);
    startRoutine(stopsparkles());
    // The clear is still 10.2 seconds away, so there is nothing to report yet; stopsparkles
    // reports it.
    return LevelEvent::none();
}

// By the time the wait ends react has long returned, so the clear's event has to be handed to
// report here or it would be lost.
engine::Routine particle2::stopsparkles() {
    co_await engine::WaitSeconds{kDelay};
    emit(castle, false);
    emit(sparkle, false);
    report(clearLevel(engine(), Award::UnlockOnly));
}

void particle2::describe(engine::ComponentType<particle2>& t) {
    t.field("castle", &particle2::castle).field("sparkle", &particle2::sparkle);
}

void particle::start() {
    emit(sparkle, false);
}

// The object is ignored, so any entering body starts the sparkle, not just the vehicle. This is
// decoration and yields no level event.
LevelEvent particle::react(engine::Object*) {
    emit(sparkle, true);
    startRoutine(stopsparkles());
    return LevelEvent::none();
}

engine::Routine particle::stopsparkles() {
    co_await engine::WaitSeconds{kDelay};
    emit(sparkle, false);
}

void particle::describe(engine::ComponentType<particle>& t) {
    t.field("sparkle", &particle::sparkle);
}

// ---- failing and the rate-us sign -----------------------------------------------------------

LevelEvent DeathPoint::react(engine::Object* other) {
    return isCar(other) ? failLevel(object(), "Crashed!") : LevelEvent::none();
}

LevelEvent death::react(engine::Object* other) {
    return isCar(other) ? failLevel(object(), "Crashed!") : LevelEvent::none();
}

// The vehicle test comes first, so other bodies hitting the water neither rumble nor fail the
// level.
LevelEvent waterhit::react(engine::Object* other) {
    if (!isCar(other)) return LevelEvent::none();
    engine::log("aa gya");
    engine().input().rumble(1.0f, 0.8f, 450);  // the splash, in the player's hands
    return failLevel(object(), "Into the water!");
}

// Showing the panel neither clears nor fails the level, so the event is none.
LevelEvent rateuslora::react(engine::Object* other) {
    if (isCar(other)) onController(&play_scene_code::rateuson);
    return LevelEvent::none();
}

// ---- rings ----------------------------------------------------------------------------------

LevelEvent ring1::react(engine::Object* other) {
    if (!isCar(other)) return LevelEvent::none();
    // Switching the ring off first also takes it out of play, so one ring is meant to pay once.
    object().setActive(false);  // the rest still runs
    engine::Store& store = engine().store();
    // Ring coins are paid at once and do not depend on the level being the newest one, unlike the
    // clear award.
    store.addInt(keys::coins, kRingCoins);
    if (Yellow) Yellow->setActive(true);
    if (Next.size() == 1 && Next[0]) Next[0]->setActive(true);
    if (previousYellow.size() == 1 && previousYellow[0]) previousYellow[0]->setActive(false);
    // The event carries this ring itself, so the listener can tell which one was passed.
    return LevelEvent::ringPassed(object());
}

void ring1::describe(engine::ComponentType<ring1>& t) {
    t.field("Yellow", &ring1::Yellow)
        .field("Next", &ring1::Next)
        .field("previousYellow", &ring1::previousYellow);
}

// ---- loading areas --------------------------------------------------------------------------

LevelEvent LoadingTrigger::react(engine::Object* other) {
    if (!other) return LevelEvent::none();
    // The number in a loading tag is one lower than the variant's array names.
    static const char* const kTags[] = {"change", "tractor1", "tractor2"};
    // The tag's position picks the operation: "tractor1" is at 1, so a TriggerBarrels area calls
    // bbarrels. The first match returns, so one entry runs at most one operation. The loaded event
    // is returned even when no controller is published.
    for (int i = 0; i < 3; ++i) {
        if (!other->compareTag(kTags[i])) continue;
        onController(operations_[i]);
        return LevelEvent::loaded(object());
    }
    return LevelEvent::none();
}

using P = play_scene_code;
// The three operations must stand in variant order, matching "change", "tractor1" and "tractor2";
// the repeated first letter in the names counts the variant. Swapping two would load cargo on the
// wrong vehicle. This area and TriggerObjChange share the same trio.
load::load() : LoadingTrigger(&P::change, &P::cchange, &P::ccchange) {}
TriggerObjChange::TriggerObjChange() : LoadingTrigger(&P::change, &P::cchange, &P::ccchange) {}
TriggerBarrels::TriggerBarrels() : LoadingTrigger(&P::barrels, &P::bbarrels, &P::bbbarrels) {}
TriggerRocks::TriggerRocks() : LoadingTrigger(&P::rock, &P::rrock, &P::rrrock) {}
Triggeroils::Triggeroils() : LoadingTrigger(&P::oils, &P::ooils, &P::oooils) {}
TriggerWood::TriggerWood() : LoadingTrigger(&P::wood, &P::wwood, &P::wwwood) {}
Triggerspice::Triggerspice() : LoadingTrigger(&P::spice, &P::sspice, &P::ssspice) {}
Firewoods::Firewoods() : LoadingTrigger(&P::firewood, &P::ffirewood, &P::fffirewood) {}

}  // namespace game
