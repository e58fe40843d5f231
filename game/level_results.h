// What the player is told about a level as it goes: short cues for rings and loading areas,
// and on the result cards the time left, the coins paid, the best time and stars, or why the
// level failed. Also the cleared card's "Next". The triggers and the level controller report
// to the published instance; with none in the scene, the reports change nothing.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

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
    engine::Object* newBestMark = nullptr;
    std::vector<engine::Object*> stars;  // the filled stars, first to third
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
    // The level's task progress: "Rings 3/9", counted from the rings of the level played, or
    // "Sheaves 12/180" on a level of pickups; its panel is hidden on levels with neither.
    engine::Object* progressPanel = nullptr;
    engine::Text* progressText = nullptr;

    // While any of `cards` is shown, the objects of `coveredByCards` are hidden (and given
    // back as they were after), so nothing of the drive shows through a card.
    std::vector<engine::Object*> cards;
    std::vector<engine::Object*> coveredByCards;

    // The outcome of the last clear, for the card and for checks.
    int earnedStars = 0;
    bool newBest = false;

    // Reports; each does nothing when no instance is published.
    static void cleared(bool paid);
    static void noteFailure(const std::string& why);
    static void cue(const std::string& text, const char* clip);
    static void ringPassed();
    // The words of `o`'s FeedbackText, else `fallback`.
    static std::string wordsOf(const engine::Object* o, const std::string& fallback);

    // The next level, started the way Retry starts a level; after the last, level selection.
    void NextLevel();

    static void describe(engine::ComponentType<LevelResults>& t);

private:
    void start() override;
    void update() override;
    void onDestroy() override;

    void showCleared(bool paid);
    void showCue(const std::string& text, const char* clip);
    void showProgress();
    void coverUnderCards();

    float cueLeft_ = 0;
    bool recorded_ = false;
    int ringsTotal_ = 0;
    bool hasPickups_ = false;  // the level has pickups that count towards its clear
    int ringsPassed_ = 0;
    bool covering_ = false;
    std::vector<bool> wasActive_;
};

}  // namespace game
