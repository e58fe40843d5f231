/*
 * Shows how a level is going and how it ended: ring or sheaf progress, short cues, the reason for
 * a failure, and the stars and best time of a clear. Static reports reach the live component
 * through `instance`, which start() sets and onDestroy() clears, and are dropped while it is null.
 * start() counts the chosen level's rings and pickups; update() then runs the cue timer and hides
 * what the cards cover. The level number comes from the store, its objects, time limit and vehicle
 * from play_scene_code.
 */
#include "game/level_results.h"

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/ui/ui.h"
#include "game/keys.h"
#include "game/play_scene_code.h"
#include "game/progress.h"
#include "game/triggers.h"

namespace game {

namespace {

void setText(engine::Text* t, const std::string& s) {
    if (t) t->text = s;
}

void setActive(engine::Object* o, bool on) {
    if (o) o->setActive(on);
}

// A negative index or one past the end gives the fallback, so a level without an entry of its own
// still gets a value.
float at(const std::vector<float>& v, int i, float fallback) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[i] : fallback;
}

// Objects of the subtree, its root included, that `is` picks.
template <class Pick>
int countIn(const engine::Object& o, const Pick& is) {
    int n = is(o) ? 1 : 0;
    for (const auto& c : o.children())
        n += countIn(*c, is);
    return n;
}

bool isRing(const engine::Object& o) {
    return o.getComponent<ring1>() != nullptr;
}

// Pickups that count towards a clear (the festival's sheaves) carry this tag.
bool isPickup(const engine::Object& o) {
    return o.compareTag("Coins");
}

}  // namespace

void LevelResults::start() {
    instance = this;
    setActive(cuePanel, false);
    setActive(newBestMark, false);
    auto* c = play_scene_code::instance;
    const int level = engine().store().getInt(keys::levelNum);
    if (c && level >= 0 && level < static_cast<int>(c->levels_objects.size()) &&
        c->levels_objects[level]) {
        // The total is taken once, so rings that switch off as they are passed do not lower it.
        ringsTotal_ = countIn(*c->levels_objects[level], isRing);
        hasPickups_ = countIn(*c->levels_objects[level], isPickup) > 0;
    }
    showProgress();
}

void LevelResults::onDestroy() {
    // Clears the pointer only if it is still this object's, so a newer component that has already
    // started keeps its place.
    if (instance == this) instance = nullptr;
}

void LevelResults::update() {
    coverUnderCards();
    // Pickups send no report here, so their count is read again each frame; rings refresh the text
    // in ringPassed().
    if (hasPickups_) showProgress();
    if (cueLeft_ <= 0) return;
    // Real time, so a cue shown as a card stops the clock still goes away.
    cueLeft_ -= engine().time().unscaledDeltaTime();
    if (cueLeft_ <= 0) setActive(cuePanel, false);
}

void LevelResults::coverUnderCards() {
    bool anyCard = false;
    for (engine::Object* c : cards)
        anyCard = anyCard || (c && c->activeSelf());
    // Acts only when the first card opens or the last one closes. Saving again while a card is up
    // would record the hidden state, and nothing would come back afterwards.
    if (anyCard == covering_) return;
    covering_ = anyCard;
    if (covering_) wasActive_.assign(coveredByCards.size(), false);
    for (std::size_t i = 0; i < coveredByCards.size(); ++i) {
        engine::Object* o = coveredByCards[i];
        if (!o) continue;
        // Each object's own state is kept by index: one that was already off before the card
        // opened stays off when it closes.
        if (covering_) wasActive_[i] = o->activeSelf();
        o->setActive(covering_ ? false : wasActive_[i]);
    }
}

// ---- reports --------------------------------------------------------------------------------

void LevelResults::cleared(bool paid) {
    if (instance) instance->showCleared(paid);
}

void LevelResults::noteFailure(const std::string& why) {
    if (instance) setText(instance->failReasonText, why);
}

void LevelResults::cue(const std::string& text, const char* clip) {
    if (instance) instance->showCue(text, clip);
}

void LevelResults::ringPassed() {
    if (!instance) return;
    ++instance->ringsPassed_;
    instance->showProgress();
    instance->showCue("+" + std::to_string(kRingCoins), "coin");
}

std::string LevelResults::wordsOf(const engine::Object* o, const std::string& fallback) {
    // The fallback serves for a null object, one without FeedbackText, and one whose text is
    // empty.
    if (o)
        if (auto* w = o->getComponent<FeedbackText>(); w && !w->text.empty()) return w->text;
    return fallback;
}

void LevelResults::showCleared(bool paid) {
    // Set before the check below, so a repeated clear still updates the award line though its
    // stars and record stay as they were.
    setText(awardText, paid ? "+" + groupedNumber(kLevelAward) + " coins" : "already cleared");
    auto* c = play_scene_code::instance;
    if (recorded_ || !c) return;  // a second clear of the same run changes no record
    recorded_ = true;
    engine::Store& store = engine().store();
    const int level = store.getInt(keys::levelNum);
    const float limit = at(c->time, level, 0.0f);
    const float left = c->remainingtime > 0 ? c->remainingtime : 0.0f;
    // Thresholds are seconds left, by default 30% and 50% of the limit. With a limit of 100 and 40
    // left they are 30 and 50, and the time recorded is 100 - 40 = 60.
    earnedStars =
        starsFor(left, at(twoStars, level, limit * 0.3f), at(threeStars, level, limit * 0.5f));
    newBest = recordClear(store, level, limit - left, earnedStars);
    setText(timeLeftText, "Time left " + clockText(left));
    // Read back after recordClear(), so the line shows what the store holds once this run has been
    // handed in.
    setText(bestTimeText, "Best " + clockText(readRecord(store, level).bestTime));
    setActive(newBestMark, newBest);
    for (std::size_t i = 0; i < stars.size(); ++i)
        setActive(stars[i], static_cast<int>(i) < earnedStars);
}

void LevelResults::showCue(const std::string& text, const char* clip) {
    setText(cueText, text);
    setActive(cuePanel, true);
    // A new cue replaces the one on show and starts the full time again; cues do not queue.
    cueLeft_ = cueSeconds;
    if (cueSound && clip) {
        cueSound->clip = clip;
        cueSound->Play();
    }
}

void LevelResults::showProgress() {
    setActive(progressPanel, ringsTotal_ > 0 || hasPickups_);
    // Rings take precedence: a level with both rings and pickups shows only the ring count, and
    // one with neither hides the panel.
    if (ringsTotal_ > 0) {
        setText(progressText,
                "Rings " + std::to_string(ringsPassed_) + "/" + std::to_string(ringsTotal_));
        return;
    }
    if (!hasPickups_) return;
    // The count is the player's vehicle's own, the one that clears the level at 180.
    int picked = 0;
    auto* c = play_scene_code::instance;
    // Without a play_scene_code, a chosen car or a ScoreScript on it, the count shows 0.
    if (engine::Object* car = c ? c->chosenCar() : nullptr)
        if (auto* score = car->getComponent<ScoreScript>()) picked = score->ScoreNum;
    setText(progressText, "Sheaves " + std::to_string(picked) + "/" +
                              std::to_string(ScoreScript::kPickupsToClear));
}

// ---- next level -----------------------------------------------------------------------------

void LevelResults::NextLevel() {
    auto* c = play_scene_code::instance;
    if (!c) return;
    engine::Store& store = engine().store();
    const int next = store.getInt(keys::levelNum) + 1;
    const bool exists = next < static_cast<int>(c->levels_objects.size());
    // `unlockedLevels` is compared as the highest level index open to play. With five levels,
    // clearing index 4 makes next 5, which does not exist, so the level selection opens instead.
    if (!exists || next > store.getInt(keys::unlockedLevels)) {
        c->level_selection();
        return;
    }
    // Stored before Retry(), because start() takes the level to show from this key.
    store.setInt(keys::levelNum, next);
    c->Retry();
}

void LevelResults::describe(engine::ComponentType<LevelResults>& t) {
    using R = LevelResults;
    // `earnedStars` and `newBest` are results written by showCleared(), listed here beside the
    // fields a scene fills in.
    t.field("timeLeftText", &R::timeLeftText)
        .field("awardText", &R::awardText)
        .field("bestTimeText", &R::bestTimeText)
        .field("newBestMark", &R::newBestMark)
        .field("stars", &R::stars)
        .field("twoStars", &R::twoStars)
        .field("threeStars", &R::threeStars)
        .field("failReasonText", &R::failReasonText)
        .field("cuePanel", &R::cuePanel)
        .field("cueText", &R::cueText)
        .field("cueSound", &R::cueSound)
        .field("cueSeconds", &R::cueSeconds)
        .field("progressPanel", &R::progressPanel)
        .field("progressText", &R::progressText)
        .field("cards", &R::cards)
        .field("coveredByCards", &R::coveredByCards)
        .field("earnedStars", &R::earnedStars)
        .field("newBest", &R::newBest)
        .operation("NextLevel", &R::NextLevel);
}

}  // namespace game
