/*
 * Turns contacts and trigger entries into level events. Apart from particle, the handlers first
 * check the tag of what touched them, then act through shared helpers: clearLevel and failLevel
 * reach the published controller and also inform LevelResults, while rings and loading areas tell
 * LevelRoute as well. Sparkles that stop later use a routine, so the handler itself returns at
 * once. Repeated clears are left to applyLevelAward, whose store check keeps one level from being
 * paid twice.
 */
#include "game/triggers.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/render/components.h"
#include "engine/ui/ui.h"
#include "game/keys.h"
#include "game/level_results.h"
#include "game/level_route.h"
#include "game/play_scene_code.h"
#include "game/shared_rules.h"

namespace game {

namespace {

constexpr const char* kCarTag = "Car";
constexpr const char* kCoinsTag = "Coins";

// A missing object counts as no car, so handlers can pass info.other unchecked.
bool isCar(const engine::Object* o) {
    return o && o->compareTag(kCarTag);
}

// An unassigned object or one without a particle system is skipped, so sparkle fields may stay
// empty.
void emit(engine::Object* o, bool on) {
    if (!o) return;
    if (auto* p = o->getComponent<engine::ParticleSystem>()) p->emitting = on;
}

// The controller's operation, when a controller is published.
void onController(void (play_scene_code::*op)()) {
    if (auto* c = play_scene_code::instance) (c->*op)();
}

// LevelClear runs before the store changes, and LevelResults hears last, since it is told whether
// the award was written.
void clearLevel(engine::Engine& e, Award award) {
    onController(&play_scene_code::LevelClear);
    engine::log("aa gya");
    const bool wrote = applyLevelAward(e.store(), award);
    // True only when coins were paid: an UnlockOnly clear, or a replay of an older level, reports
    // false.
    LevelResults::cleared(award == Award::Full && wrote);
}

// Fails the level, telling the player why in `by`'s words or the general ones.
void failLevel(const engine::Object& by, const char* general) {
    // Noted before LevelFailed runs, so the reason is already in place when the controller handles
    // the failure.
    LevelResults::noteFailure(LevelResults::wordsOf(&by, general));
    onController(&play_scene_code::LevelFailed);
}

}  // namespace

void FinishPoint::onContactStart(const engine::ContactInfo& info) {
    if (isCar(info.other)) clearLevel(engine(), Award::Full);
}

void levelclear::onTriggerEnter(const engine::TriggerInfo& info) {
    if (isCar(info.other)) clearLevel(engine(), Award::Full);
}

// ---- ScoreScript ----------------------------------------------------------------------------

void ScoreScript::start() {
    ScoreNum = 0;
    if (MyScoreText) MyScoreText->text = "Score:0";
}

void ScoreScript::onTriggerEnter(const engine::TriggerInfo& info) {
    if (!info.other || !info.other->compareTag(kCoinsTag)) return;
    ++ScoreNum;
    engine().destroy(info.other);
    if (MyScoreText) MyScoreText->text = "WORK DONE" + std::to_string(ScoreNum);
    // Equality, not at least: pickup 181 and later ones still count but do not clear the level
    // again.
    if (ScoreNum == kPickupsToClear) clearLevel(engine(), Award::Full);
}

void ScoreScript::describe(engine::ComponentType<ScoreScript>& t) {
    t.field("MyScoreText", &ScoreScript::MyScoreText).field("ScoreNum", &ScoreScript::ScoreNum);
}

// ---- sparkles -------------------------------------------------------------------------------

void particle2::start() {
    emit(castle, false);
    emit(sparkle, false);
}

void particle2::onTriggerEnter(const engine::TriggerInfo& info) {
    if (!isCar(info.other)) return;
    emit(castle, true);
    emit(sparkle, true);
    startRoutine(stopsparkles());
}

// Suspends for kDelay without blocking the frame, then switches both sparkles off before the level
// is cleared. UnlockOnly means this clear can open the next level but adds no coins.
engine::Routine particle2::stopsparkles() {
    co_await engine::WaitSeconds{kDelay};
    emit(castle, false);
    emit(sparkle, false);
    clearLevel(engine(), Award::UnlockOnly);
}

void particle2::describe(engine::ComponentType<particle2>& t) {
    t.field("castle", &particle2::castle).field("sparkle", &particle2::sparkle);
}

void particle::start() {
    emit(sparkle, false);
}

// No tag check, unlike particle2, and the routine only stops the sparkle; no level is cleared.
void particle::onTriggerEnter(const engine::TriggerInfo&) {
    emit(sparkle, true);
    startRoutine(stopsparkles());
}

engine::Routine particle::stopsparkles() {
    co_await engine::WaitSeconds{kDelay};
    emit(sparkle, false);
}

void particle::describe(engine::ComponentType<particle>& t) {
    t.field("sparkle", &particle::sparkle);
}

// ---- failing and the rate-us sign -----------------------------------------------------------

void DeathPoint::onTriggerEnter(const engine::TriggerInfo& info) {
    if (isCar(info.other)) failLevel(object(), "Crashed!");
}

void death::onContactStart(const engine::ContactInfo& info) {
    if (isCar(info.other)) failLevel(object(), "Crashed!");
}

void waterhit::onContactStart(const engine::ContactInfo& info) {
    if (!isCar(info.other)) return;
    engine::log("aa gya");
    failLevel(object(), "Into the water!");
}

void rateuslora::onContactStart(const engine::ContactInfo& info) {
    if (isCar(info.other)) onController(&play_scene_code::rateuson);
}

// ---- rings ----------------------------------------------------------------------------------

void ring1::onTriggerEnter(const engine::TriggerInfo& info) {
    if (!isCar(info.other)) return;
    object().setActive(false);  // the rest still runs
    engine::Store& store = engine().store();
    store.addInt(keys::coins, kRingCoins);
    if (Yellow) Yellow->setActive(true);
    // The size is checked before the element is read, so an empty list is fine; with two entries
    // nothing is shown.
    if (Next.size() == 1 && Next[0]) Next[0]->setActive(true);
    if (previousYellow.size() == 1 && previousYellow[0]) previousYellow[0]->setActive(false);
    LevelRoute::loadingReached(engine(), object());  // a ring may open a level's route
    LevelResults::ringPassed();
}

void ring1::describe(engine::ComponentType<ring1>& t) {
    t.field("Yellow", &ring1::Yellow)
        .field("Next", &ring1::Next)
        .field("previousYellow", &ring1::previousYellow);
}

// ---- loading areas --------------------------------------------------------------------------

void LoadingTrigger::onTriggerEnter(const engine::TriggerInfo& info) {
    if (!info.other) return;
    // The number in a loading tag is one lower than the variant's array names.
    static const char* const kTags[] = {"change", "tractor1", "tractor2"};
    // The tag's position picks the operation: for TriggerBarrels, "tractor1" is index 1 and calls
    // bbarrels. The first match ends the search, and an object with none of the tags changes
    // nothing.
    for (int i = 0; i < 3; ++i) {
        if (!info.other->compareTag(kTags[i])) continue;
        onController(operations_[i]);
        LevelRoute::loadingReached(engine(), object());
        LevelResults::cue(LevelResults::wordsOf(&object(), "Loaded!"), "ring");
        return;
    }
}

using P = play_scene_code;
// Argument order must follow kTags: change, tractor1, tractor2. A swapped pair would still
// compile, since the operations share one type, but would run another variant's operation.
load::load() : LoadingTrigger(&P::change, &P::cchange, &P::ccchange) {}
TriggerObjChange::TriggerObjChange() : LoadingTrigger(&P::change, &P::cchange, &P::ccchange) {}
TriggerBarrels::TriggerBarrels() : LoadingTrigger(&P::barrels, &P::bbarrels, &P::bbbarrels) {}
TriggerRocks::TriggerRocks() : LoadingTrigger(&P::rock, &P::rrock, &P::rrrock) {}
Triggeroils::Triggeroils() : LoadingTrigger(&P::oils, &P::ooils, &P::oooils) {}
TriggerWood::TriggerWood() : LoadingTrigger(&P::wood, &P::wwood, &P::wwwood) {}
Triggerspice::Triggerspice() : LoadingTrigger(&P::spice, &P::sspice, &P::ssspice) {}
Firewoods::Firewoods() : LoadingTrigger(&P::firewood, &P::ffirewood, &P::fffirewood) {}

}  // namespace game
