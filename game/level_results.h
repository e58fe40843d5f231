// What the player is told about a level as it goes: short cues for rings and loading areas,
// the task's progress, and on the result cards the time left, the coins paid, what of the task
// was missed, the best time and stars, or why the level failed; the sounds of a clear and a
// failure. Also the cleared card's "Next". It learns the level's course from the level events
// (level_events.h) through the published instance; with none in the scene they change nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "game/level_events.h"
#include "game/progress.h"

namespace engine {
class AudioSource;
class Text;
}  // namespace engine

namespace game {

// The words an object's event shows: why its failure failed the level, or what its loading
// area loaded. Objects without one show their trigger's general words.
class FeedbackText final : public engine::Component {
public:
    std::string text;
    static void describe(engine::ComponentType<FeedbackText>& t) {
        t.field("text", &FeedbackText::text);
    }
};

class LevelResults final : public engine::Component {
public:
    static inline LevelResults* instance = nullptr;

    // The cleared card.
    engine::Text* timeLeftText = nullptr;
    engine::Text* awardText = nullptr;
    engine::Text* bestTimeText = nullptr;
    engine::Text* missedText = nullptr;  // what of the task was missed; empty when nothing
    engine::Object* newBestMark = nullptr;
    // The filled stars, first to third: they come one by one, `starSeconds` apart, and then
    // the coins paid count up for `countSeconds` (real time: the card stops the clock).
    std::vector<engine::Object*> stars;
    float starSeconds = 0.35f;
    float countSeconds = 0.8f;
    // Shown over the card while it reveals: a tap on the card lands on it, not on a button
    // under it. A tap, click, key or pad press finishes the reveal at once (FinishReveal).
    engine::Object* skipReveal = nullptr;
    // Seconds left that earn two and three stars, by level number.
    std::vector<float> twoStars;
    std::vector<float> threeStars;
    // The failed card.
    engine::Text* failReasonText = nullptr;
    // The short cue over the driving screen.
    engine::Object* cuePanel = nullptr;
    engine::Text* cueText = nullptr;
    engine::AudioSource* cueSound = nullptr;
    float cueSeconds = 1.6f;
    // Plays "clear" as the cleared card opens and "fail" as the failed card does.
    engine::AudioSource* outcomeSound = nullptr;
    // The level's ring count: "Rings 3/9", counted from the rings of the level played; its
    // panel is hidden on levels without rings (the festival counts its sheaves on its own
    // score label).
    engine::Object* progressPanel = nullptr;
    engine::Text* progressText = nullptr;

    // While any of `cards` is shown, the objects of `coveredByCards` are hidden (and given
    // back as they were after), so nothing of the drive shows through a card.
    std::vector<engine::Object*> cards;
    std::vector<engine::Object*> coveredByCards;

    // The outcome of the last clear, for the card and for checks.
    int earnedStars = 0;
    bool newBest = false;

    // What happened in the level; does nothing when no instance is published.
    static void report(const LevelEvent& event);
    // The words of `o`'s FeedbackText, else `fallback`.
    static std::string wordsOf(const engine::Object* o, const std::string& fallback);

    // The next level, started the way Retry starts a level; after the last, level selection.
    void NextLevel();
    // Every star and the coins paid shown now, settled, without their blips.
    void FinishReveal();

    static void describe(engine::ComponentType<LevelResults>& t);

private:
    void start() override;
    void update() override;
    void onDestroy() override;

    void take(const LevelEvent& event);
    void countTask(const engine::Object& levelRoot);
    void showCleared(bool paid);
    void reveal(float dt);
    bool pressedAnything() const;
    void showCue(const std::string& text, const char* clip);
    void showProgress();
    void coverUnderCards();
    void soundOutcomes();

    float cueLeft_ = 0;
    bool recorded_ = false;
    TaskTally task_;
    bool covering_ = false;
    std::vector<bool> wasActive_;
    // The cleared card's reveal: seconds since it opened (negative: not revealing), the stars
    // and coins it shows at the end, and the stars' full sizes.
    float revealed_ = -1;
    long revealFrom_ = 0;  // the frame it opened in: a press of that frame does not skip it
    int coinsPaid_ = 0;
    std::vector<engine::Vec2> starSizes_;
    int starsShown_ = 0;
    bool clearShown_ = false;
    bool failShown_ = false;
};

}  // namespace game
