/*
 * Follows a level's course from the events its triggers report and shows it on cues, the ring
 * count and the result cards. report hands each event to the one live instance, and take updates
 * the task's counts and the matching texts. A clear rates and records the run, then sets revealed_
 * going; update advances that timer frame by frame to bring in the stars and count up the coins.
 * update also hides what lies under an open card, sounds the cards as they open and times out
 * cues. start must run first, since it counts the task and saves the star sizes.
 */
#include "game/level_results.h"

#include <algorithm>
#include <cmath>

#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/store/store.h"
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

// The per-level lists may be shorter than the number of levels; a level without an entry gets the
// fallback.
float at(const std::vector<float>& v, int i, float fallback) {
    return i >= 0 && i < static_cast<int>(v.size()) ? v[i] : fallback;
}

// Objects of the subtree, its root included, that `is` picks.
template <class Pick>
int countIn(const engine::Object& o, const Pick& is) {
    // Inactive objects count too, so the total does not depend on what is shown when the level
    // starts.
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

bool isLoadingArea(const engine::Object& o) {
    return o.getComponent<LoadingTrigger>() != nullptr;
}

bool shown(const engine::Object* o) {
    return o && o->activeInHierarchy();
}

// A star pops in: it starts half as big again and settles within a fifth of a second.
constexpr float kPopSeconds = 0.2f;
float popScale(float secondsShown) {
    // Linear in between: 0.1 seconds after it appears a star stands at 1.5 - 0.5 * 0.1 / 0.2 =
    // 1.25 times its size.
    return secondsShown >= kPopSeconds ? 1.0f : 1.5f - 0.5f * secondsShown / kPopSeconds;
}

}  // namespace

void LevelResults::start() {
    instance = this;
    setActive(cuePanel, false);
    setActive(newBestMark, false);
    setText(missedText, "");
    // One entry per star, even for a null one, so the indices match. The sizes are taken before
    // any pop, because reveal overwrites the size with a scaled one.
    for (engine::Object* s : stars) {
        auto* r = s ? s->getComponent<engine::UIRect>() : nullptr;
        starSizes_.push_back(r ? r->size : engine::Vec2{0, 0});
    }
    auto* c = play_scene_code::instance;
    // Only the chosen level's own subtree is counted. With no such level the task stays at zero
    // and the ring panel stays hidden.
    const int level = engine().store().getInt(keys::levelNum);
    if (c && level >= 0 && level < static_cast<int>(c->levels_objects.size()) &&
        c->levels_objects[level])
        countTask(*c->levels_objects[level]);
    showProgress();
}

void LevelResults::countTask(const engine::Object& levelRoot) {
    task_.rings = countIn(levelRoot, isRing);
    task_.pickups = countIn(levelRoot, isPickup);
    task_.cargo = countIn(levelRoot, isLoadingArea) > 0;
}

void LevelResults::onDestroy() {
    // Another instance may have started before this one goes; clearing the pointer regardless
    // would cut that one off from its events.
    if (instance == this) instance = nullptr;
}

void LevelResults::update() {
    coverUnderCards();
    soundOutcomes();
    // Real time: the cards stop the clock, and a cue shown as one opens still goes away.
    const float dt = engine().time().unscaledDeltaTime();
    // The frame of the clear itself does not count, or a press made while still driving could skip
    // the whole reveal.
    if (revealed_ >= 0 && engine().time().frameCount() > revealFrom_ && pressedAnything())
        FinishReveal();
    reveal(dt);
    if (cueLeft_ <= 0) return;
    cueLeft_ -= dt;
    if (cueLeft_ <= 0) setActive(cuePanel, false);
}

void LevelResults::coverUnderCards() {
    bool anyCard = false;
    for (engine::Object* c : cards)
        anyCard = anyCard || (c && c->activeSelf());
    // Acts only when the first card opens or the last one closes. Running it every frame would
    // save the hidden state over the real one.
    if (anyCard == covering_) return;
    covering_ = anyCard;
    if (covering_) wasActive_.assign(coveredByCards.size(), false);
    for (std::size_t i = 0; i < coveredByCards.size(); ++i) {
        engine::Object* o = coveredByCards[i];
        if (!o) continue;
        // What was already hidden before the card opened stays hidden after it closes. An object
        // must be listed once only: a second entry would be saved as hidden, and closing the card
        // would leave it so.
        if (covering_) wasActive_[i] = o->activeSelf();
        o->setActive(covering_ ? false : wasActive_[i]);
    }
}

// Whoever opens a result card (a trigger, the clock, a scenario), it sounds as it opens.
void LevelResults::soundOutcomes() {
    auto* c = play_scene_code::instance;
    if (!c) return;
    const bool clear = shown(c->LevelClearPanel), fail = shown(c->LevelFailedPanel);
    const char* clip = nullptr;
    // Compared with the last frame, so the sound plays once per opening and not for as long as the
    // card is up. Should both open in one frame, "fail" wins.
    if (clear && !clearShown_) clip = "clear";
    if (fail && !failShown_) clip = "fail";
    clearShown_ = clear;
    failShown_ = fail;
    if (clip && outcomeSound) {
        outcomeSound->clip = clip;
        outcomeSound->Play();
    }
}

// ---- what happened --------------------------------------------------------------------------

void LevelResults::report(const LevelEvent& event) {
    // Events that come while no instance is alive are dropped.
    if (instance) instance->take(event);
}

void LevelResults::take(const LevelEvent& event) {
    using K = LevelEvent::Kind;
    switch (event.kind) {
        case K::None:
            return;
        case K::Loaded:
            task_.loaded = true;
            showCue(wordsOf(event.at, "Loaded!"), "ring");
            return;
        case K::RingPassed:
            ++task_.ringsPassed;
            showProgress();
            showCue("+" + std::to_string(kRingCoins), "coin");
            return;
        case K::PickupCollected:
            ++task_.pickupsCollected;
            showProgress();
            return;
        case K::Cleared:
            showCleared(event.paid);
            return;
        case K::Failed:
            // Only the words are set here; the sound follows from the panel opening, in
            // soundOutcomes.
            setText(failReasonText, wordsOf(event.at, event.words));
            return;
    }
}

// An object's own FeedbackText wins over the general words, unless it is empty.
std::string LevelResults::wordsOf(const engine::Object* o, const std::string& fallback) {
    if (o)
        if (auto* w = o->getComponent<FeedbackText>(); w && !w->text.empty()) return w->text;
    return fallback;
}

// ---- the cleared card -----------------------------------------------------------------------

void LevelResults::showCleared(bool paid) {
    coinsPaid_ = paid ? kLevelAward : 0;
    // reveal counts "+0 coins" up to the sum paid; with nothing paid it leaves "already cleared"
    // standing.
    setText(awardText, paid ? "+0 coins" : "already cleared");
    revealed_ = 0;
    revealFrom_ = engine().time().frameCount();
    setActive(skipReveal, true);
    starsShown_ = 0;
    for (engine::Object* s : stars)
        setActive(s, false);
    auto* c = play_scene_code::instance;
    // The reveal has been restarted above, so a repeated clear plays again with the stars earned
    // the first time.
    if (recorded_ || !c) return;  // a second clear of the same run changes no record
    recorded_ = true;
    engine::Store& store = engine().store();
    const int level = store.getInt(keys::levelNum);
    const float limit = at(c->time, level, 0.0f);
    const float left = c->remainingtime > 0 ? c->remainingtime : 0.0f;
    // Without entries of its own a level uses 30% and 50% of its limit: 36 and 60 seconds for a
    // limit of 120.
    const int timeStars =
        starsFor(left, at(twoStars, level, limit * 0.3f), at(threeStars, level, limit * 0.5f));
    earnedStars = clearStars(timeStars, task_);
    // Must come before readRecord below, so that the best time shown already takes this run into
    // account.
    newBest = recordClear(store, level, limit - left, earnedStars);
    // Both lines speak of time taken, so a best below this run's time reads as better.
    setText(timeLeftText, "Time " + clockText(limit - left) + " (" + clockText(left) + " left)");
    setText(missedText, missedWords(task_));
    setText(bestTimeText, "Best " + clockText(readRecord(store, level).bestTime));
    setActive(newBestMark, newBest);
}

// The stars one by one, each popping in with a blip, then the coins paid counting up.
void LevelResults::reveal(float dt) {
    if (revealed_ < 0) return;
    revealed_ += dt;
    const int total = std::min(earnedStars, static_cast<int>(stars.size()));
    for (int i = 0; i < total; ++i) {
        // Star i is due at starSeconds * (i + 1). If starSeconds were 0.5, three stars would come
        // at 0.5, 1.0 and 1.5 seconds, and the coins would start at 2.0.
        const float since = revealed_ - starSeconds * static_cast<float>(i + 1);
        // Later stars are due later still, so the first one not yet due ends the loop.
        if (since < 0 || !stars[i]) break;
        setActive(stars[i], true);
        if (auto* r = stars[i]->getComponent<engine::UIRect>())
            r->size = starSizes_[static_cast<std::size_t>(i)] * popScale(since);
        // The size above has to change on every frame of the pop, but the blip belongs to the
        // first frame alone; starsShown_ remembers which stars have had theirs.
        if (i < starsShown_) continue;
        starsShown_ = i + 1;
        if (cueSound) {
            cueSound->clip = "coin";
            cueSound->Play();
        }
    }
    const float counting = revealed_ - starSeconds * static_cast<float>(total + 1);
    if (counting < 0) return;
    if (coinsPaid_ > 0) {
        // With 400 coins and a one-second count, a quarter of a second in shows 100. A count of no
        // length pays all at once and avoids dividing by zero.
        const float share = countSeconds > 0 ? std::min(counting / countSeconds, 1.0f) : 1.0f;
        const int coins = static_cast<int>(std::lround(share * static_cast<float>(coinsPaid_)));
        setText(awardText, "+" + groupedNumber(coins) + " coins");
    }
    if (counting >= std::max(countSeconds, kPopSeconds)) {  // all shown, settled
        revealed_ = -1;
        setActive(skipReveal, false);
    }
}

void LevelResults::FinishReveal() {
    if (revealed_ < 0) return;
    // Marking the stars as shown first keeps reveal from sounding their blips; the call below then
    // sets full sizes and the full sum, and ends the reveal.
    starsShown_ = std::min(earnedStars, static_cast<int>(stars.size()));
    revealed_ = 1e6f;  // long past the last star and the count
    reveal(0);
}

bool LevelResults::pressedAnything() const {
    const engine::Input& in = engine().input();
    if (in.blocked()) return false;  // a press on a full-screen ad is the ad's
    for (const engine::PointerEvent& p : in.pointerEvents())
        if (p.type == engine::PointerEvent::Type::Down) return true;
    return in.anyKeyDown() || in.pressedControl(true).has_value();
}

void LevelResults::showCue(const std::string& text, const char* clip) {
    setText(cueText, text);
    setActive(cuePanel, true);
    // A new cue replaces the one on show and starts the time afresh; update counts it down and
    // hides the panel.
    cueLeft_ = cueSeconds;
    if (cueSound && clip) {
        cueSound->clip = clip;
        cueSound->Play();
    }
}

// Rings only: a level of pickups counts them on its own score label, and one count is enough.
void LevelResults::showProgress() {
    setActive(progressPanel, task_.rings > 0);
    if (task_.rings > 0)
        setText(progressText,
                "Rings " + std::to_string(task_.ringsPassed) + "/" + std::to_string(task_.rings));
}

// ---- next level -----------------------------------------------------------------------------

void LevelResults::NextLevel() {
    auto* c = play_scene_code::instance;
    if (!c) return;
    engine::Store& store = engine().store();
    const int next = store.getInt(keys::levelNum) + 1;
    const bool exists = next < static_cast<int>(c->levels_objects.size());
    // With ten levels the last index is 9, so after it next is 10 and does not exist. That case,
    // like a level still locked, leads to the level selection.
    if (!exists || next > store.getInt(keys::unlockedLevels)) {
        c->level_selection();
        return;
    }
    // Stored before Retry, because a starting level reads its number from the store.
    store.setInt(keys::levelNum, next);
    c->Retry();
}

void LevelResults::describe(engine::ComponentType<LevelResults>& t) {
    using R = LevelResults;
    // earnedStars and newBest are results: showCleared overwrites both at the first clear of a
    // run, so values set beforehand do not last.
    t.field("timeLeftText", &R::timeLeftText)
        .field("awardText", &R::awardText)
        .field("bestTimeText", &R::bestTimeText)
        .field("missedText", &R::missedText)
        .field("newBestMark", &R::newBestMark)
        .field("stars", &R::stars)
        .field("starSeconds", &R::starSeconds)
        .field("countSeconds", &R::countSeconds)
        .field("twoStars", &R::twoStars)
        .field("threeStars", &R::threeStars)
        .field("failReasonText", &R::failReasonText)
        .field("cuePanel", &R::cuePanel)
        .field("cueText", &R::cueText)
        .field("cueSound", &R::cueSound)
        .field("cueSeconds", &R::cueSeconds)
        .field("outcomeSound", &R::outcomeSound)
        .field("progressPanel", &R::progressPanel)
        .field("progressText", &R::progressText)
        .field("cards", &R::cards)
        .field("coveredByCards", &R::coveredByCards)
        .field("earnedStars", &R::earnedStars)
        .field("newBest", &R::newBest)
        .field("skipReveal", &R::skipReveal)
        .operation("NextLevel", &R::NextLevel)
        .operation("FinishReveal", &R::FinishReveal);
}

}  // namespace game
