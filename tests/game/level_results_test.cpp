// The cleared card tells the truth about the task: the stars count the rings passed, the
// pickups gathered and the cargo loaded as well as the time left, and it says what was missed.
// It learns all of it from the triggers' reports alone.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <utility>

#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/registry.h"
#include "engine/input/input.h"
#include "game/keys.h"
#include "game/level_results.h"
#include "game/progress.h"
#include "game/triggers.h"
#include "game_fixture.h"

namespace game_tests {
namespace {

TEST(TaskStars, CountWhatWasDoneAndSayWhatWasMissed) {
    struct Case {
        game::TaskTally task;
        int stars;
        const char* missed;
    };
    const Case cases[] = {
        {{}, 3, ""},                                        // no task: the time decides
        {{8, 8, 0, 0, false, false}, 3, ""},                // every ring
        {{8, 2, 0, 0, false, false}, 1, "6 rings missed"},  // a quarter
        {{8, 4, 0, 0, false, false}, 2, "4 rings missed"},  // half
        {{8, 7, 0, 0, false, false}, 2, "1 ring missed"},
        {{0, 0, 200, 180, false, false}, 2, "20 sheaves missed"},
        {{0, 0, 180, 180, false, false}, 3, ""},
        {{0, 0, 0, 0, true, false}, 1, "cargo not loaded"},
        {{0, 0, 0, 0, true, true}, 3, ""},
        {{6, 6, 0, 0, true, false}, 2, "cargo not loaded"},  // six rings, no sacks
        {{6, 1, 0, 0, true, false}, 1, "5 rings missed, cargo not loaded"},
        {{3, 9, 0, 0, false, false}, 3, ""},  // a ring shown again and passed twice
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.task.ringsPassed) + "/" + std::to_string(c.task.rings) +
                     " rings, " + std::to_string(c.task.pickupsCollected) + "/" +
                     std::to_string(c.task.pickups) + " pickups, cargo " +
                     std::to_string(c.task.cargo) + std::to_string(c.task.loaded));
        EXPECT_EQ(game::taskStars(c.task), c.stars);
        EXPECT_EQ(game::missedWords(c.task), c.missed);
        for (int timeStars = 1; timeStars <= 3; ++timeStars)
            EXPECT_EQ(game::clearStars(timeStars, c.task), std::min(timeStars, c.stars));
    }
}

// Sets off a trigger from inside the next fixed step, where the physics sets off a real one:
// after the frame's time was taken and before its updates.
class TriggersInAStep final : public engine::Component {
public:
    engine::Object* trigger = nullptr;
    engine::Object* body = nullptr;
    static void describe(engine::ComponentType<TriggersInAStep>&) {}

private:
    void fixedUpdate() override {
        if (!trigger || !body) return;
        engine().deliverTrigger(*std::exchange(trigger, nullptr), *body);
    }
};

class ClearedCard : public GameTest {
protected:
    // Level 1 of the scene (40 s) with plenty of time left: the time alone earns three stars.
    void SetUp() override {
        engine.addSystem(
            std::make_unique<engine::AudioSystem>(engine, engine::AudioSystem::Device::Null));
        engine.store().setInt(game::keys::levelNum, 1);
        engine.store().setInt(game::keys::unlockedLevels, 1);
        controller = buildLevelScene();
        level = controller->levels_objects[1];
        results = attach<game::LevelResults>("Results");
        results->missedText = attach<engine::Text>("Missed");
        results->awardText = attach<engine::Text>("Award");
        results->outcomeSound = attach<engine::AudioSource>("OutcomeSound");
        results->outcomeSound->playOnAwake = false;
        for (int i = 0; i < 3; ++i)
            results->stars.push_back(make("Star" + std::to_string(i + 1), false));
        finish = make("Gate", true, level)->addComponent<game::levelclear>();
    }

    void start() {
        frames(1);
        car = controller->cars[0];
    }

    void clear() {
        controller->remainingtime = 35;
        engine.deliverTrigger(finish->object(), *car);
    }

    bool starShown(int i) { return results->stars[static_cast<std::size_t>(i)]->activeSelf(); }

    play_scene_code* controller = nullptr;
    engine::Object* level = nullptr;
    engine::Object* car = nullptr;
    game::LevelResults* results = nullptr;
    game::levelclear* finish = nullptr;
};

TEST_F(ClearedCard, ARingLevelClearedAfterTwoOfEightRingsEarnsOneStar) {
    std::vector<game::ring1*> rings;
    for (int i = 0; i < 8; ++i)
        rings.push_back(make("Ring" + std::to_string(i), true, level)->addComponent<game::ring1>());
    start();
    engine.deliverTrigger(rings[0]->object(), *car);
    engine.deliverTrigger(rings[1]->object(), *car);
    clear();
    EXPECT_EQ(results->earnedStars, 1);
    EXPECT_EQ(results->missedText->text, "6 rings missed");
    EXPECT_EQ(engine.store().getInt(game::bestStarsKey(1)), 1);
}

TEST_F(ClearedCard, EveryRingPassedLeavesTheTimeToDecide) {
    std::vector<game::ring1*> rings;
    for (int i = 0; i < 8; ++i)
        rings.push_back(make("Ring" + std::to_string(i), true, level)->addComponent<game::ring1>());
    start();
    for (auto* r : rings)
        engine.deliverTrigger(r->object(), *car);
    clear();
    EXPECT_EQ(results->earnedStars, 3);
    EXPECT_EQ(results->missedText->text, "");
}

TEST_F(ClearedCard, APickupLevelCountsThePickupsGathered) {
    // More pickups lie in the field than the clear needs: the ones left are missed.
    std::vector<engine::Object*> pickups;
    for (int i = 0; i < 200; ++i) {
        auto* p = make("Sheaf" + std::to_string(i), true, level);
        p->setTag("Coins");
        pickups.push_back(p);
    }
    controller->cars[0]->addComponent<game::ScoreScript>();
    start();
    for (int i = 0; i < game::ScoreScript::kPickupsToClear; ++i) {
        if (i == game::ScoreScript::kPickupsToClear - 1) controller->remainingtime = 35;
        engine.deliverTrigger(*pickups[static_cast<std::size_t>(i)], *car);
    }
    ASSERT_TRUE(controller->LevelClearPanel->activeSelf());
    EXPECT_EQ(results->earnedStars, 2);
    EXPECT_EQ(results->missedText->text, "20 sheaves missed");
}

TEST_F(ClearedCard, ACargoLevelClearedWithoutItsCargoEarnsOneStar) {
    auto* area = make("Depot", true, level)->addComponent<game::TriggerBarrels>();
    start();
    clear();
    EXPECT_EQ(results->earnedStars, 1);
    EXPECT_EQ(results->missedText->text, "cargo not loaded");
    (void)area;
}

TEST_F(ClearedCard, StarsComeOneByOneThenTheCoinsCountUpAndTheClearSounds) {
    start();
    clear();
    ASSERT_EQ(results->earnedStars, 3);
    frames(1);
    EXPECT_TRUE(results->outcomeSound->isPlaying());
    EXPECT_EQ(results->outcomeSound->clip, "clear");
    EXPECT_FALSE(starShown(0)) << "the card opens empty";
    EXPECT_EQ(results->awardText->text, "+0 coins");
    int shownBefore = 0;
    std::vector<int> coinsSeen;
    for (int f = 0; f < 180; ++f) {
        frames(1);
        int shownNow = 0;
        for (int i = 0; i < 3; ++i)
            shownNow += starShown(i);
        EXPECT_LE(shownNow, shownBefore + 1) << "one star at a time";
        for (int i = 0; i < shownNow; ++i)
            EXPECT_TRUE(starShown(i)) << "in order";
        shownBefore = shownNow;
        const std::string& t = results->awardText->text;
        coinsSeen.push_back(std::stoi(t.substr(1)));
    }
    EXPECT_EQ(shownBefore, 3);
    EXPECT_EQ(results->awardText->text, "+400 coins");
    EXPECT_TRUE(std::is_sorted(coinsSeen.begin(), coinsSeen.end()));
    EXPECT_GT(
        std::count_if(coinsSeen.begin(), coinsSeen.end(), [](int c) { return c > 0 && c < 400; }),
        5)
        << "the coins count up rather than jump";
}

// The clock stops in the step that clears the level: the card's time left is the last the
// player saw on the clock, and the best time is the same figure.
TEST_F(ClearedCard, TimeLeftIsTheClocksLastFigure) {
    engine::Registry::global().add<TriggersInAStep>("TriggersInAStep");
    results->timeLeftText = attach<engine::Text>("TimeLeft");
    start();
    controller->remainingtime = 35;
    frames(3);
    auto* step = attach<TriggersInAStep>("Step");
    step->trigger = &finish->object();
    step->body = car;
    frames(1);
    ASSERT_TRUE(controller->LevelClearPanel->activeSelf());
    const std::string clock = controller->RemainingTime->text;
    const float limit = controller->time.at(1);
    const float taken = game::readRecord(engine.store(), 1).bestTime;
    EXPECT_EQ(results->timeLeftText->text,
              "Time " + game::clockText(taken) + " (" + clock + " left)");
    frames(5);
    EXPECT_EQ(controller->RemainingTime->text, clock) << "the clock stands while the card shows";
    EXPECT_EQ(game::clockText(limit - taken), clock);
}

// The player need not wait for the stars and coins: any press shows them all at once, and the
// catcher over the card (which takes the tap) goes with the reveal.
TEST_F(ClearedCard, APressFinishesTheRevealAtOnce) {
    struct Press {
        const char* what;
        std::function<void(engine::Input&)> down;
    };
    const Press presses[] = {
        {"a key", [](engine::Input& in) { in.setKey("space", true); }},
        {"a pad button", [](engine::Input& in) { in.setPadButton("a", true); }},
        {"a tap",
         [](engine::Input& in) {
             in.pushPointer({engine::PointerEvent::Type::Down, {640, 360}, 1});
         }},
    };
    engine::Registry::global().add<TriggersInAStep>("TriggersInAStep");
    results->skipReveal = make("SkipReveal", false);
    const auto release = [this] {
        engine.input().setKey("space", false);
        engine.input().setPadButton("a", false);
        engine.input().pushPointer({engine::PointerEvent::Type::Up, {640, 360}, 1});
        frames(1);
    };
    start();
    auto* step = attach<TriggersInAStep>("Step");
    for (const Press& p : presses) {
        SCOPED_TRACE(p.what);
        controller->Resume();
        controller->remainingtime = 35;
        engine.store().setInt(game::keys::unlockedLevels, 1);  // a first clear: it pays
        // A press in the frame the finish is crossed was meant for the drive: it skips nothing.
        step->trigger = &finish->object();
        step->body = car;
        p.down(engine.input());
        frames(1);
        ASSERT_TRUE(controller->LevelClearPanel->activeSelf());
        ASSERT_EQ(results->earnedStars, 3);
        EXPECT_TRUE(results->skipReveal->activeSelf());
        EXPECT_EQ(results->awardText->text, "+0 coins");
        release();
        frames(2);
        p.down(engine.input());
        frames(1);
        for (int i = 0; i < 3; ++i)
            EXPECT_TRUE(starShown(i)) << "star " << i + 1;
        EXPECT_EQ(results->awardText->text, "+400 coins");
        EXPECT_FALSE(results->skipReveal->activeSelf());
        release();
    }
}

TEST_F(ClearedCard, TheFailedCardSoundsWhoeverOpensIt) {
    start();
    controller->remainingtime = 0.01f;  // the clock runs out
    frames(2);
    ASSERT_TRUE(controller->LevelFailedPanel->activeSelf());
    EXPECT_TRUE(results->outcomeSound->isPlaying());
    EXPECT_EQ(results->outcomeSound->clip, "fail");
}

// Every trigger kind reacts through the one reporting shape, so none can leave the route and
// the results behind.
TEST(TriggerKinds, EveryOneReportsThroughTheLevelHook) {
    app::registerAll();
    const char* kinds[] = {"FinishPoint",    "levelclear",   "ScoreScript", "particle2",
                           "DeathPoint",     "death",        "waterhit",    "rateuslora",
                           "ring1",          "particle",     "load",        "TriggerObjChange",
                           "TriggerBarrels", "TriggerRocks", "Triggeroils", "TriggerWood",
                           "Triggerspice",   "Firewoods"};
    engine::Engine e;
    auto* o = e.createObject("Holder");
    for (const char* kind : kinds) {
        SCOPED_TRACE(kind);
        const engine::ComponentInfo* info = engine::Registry::global().find(kind);
        ASSERT_NE(info, nullptr);
        EXPECT_NE(dynamic_cast<game::LevelTrigger*>(o->addComponent(*info)), nullptr);
    }
}

}  // namespace
}  // namespace game_tests
