/*
 * Drives the trigger and contact components by delivering events by hand, the area first and the
 * entering object second. The tag of the entering object decides what happens: "Car" stands for
 * the vehicle, and three other tags load cargo. Effects reach panels and cargo through the
 * controller's static instance, and coins and unlocked levels through the store. The tests that
 * wait for delays or destruction step frames; the others see the effect as soon as the delivery
 * returns.
 */
#include <gtest/gtest.h>

#include <functional>

#include "game/keys.h"
#include "game/level_route.h"
#include "game/triggers.h"
#include "game_fixture.h"
#include "vehicle/followers.h"

namespace game_tests {
namespace {

class Triggers : public GameTest {
protected:
    // Stores level 3 with 3 unlocked and 100 coins before the scene starts, so a full award is due
    // and would lead to 4 and 500. The log and ad record are cleared after the first frame,
    // because the controller's start writes to both.
    Triggers() {
        engine.store().setInt(game::keys::levelNum, 3);
        engine.store().setInt(game::keys::unlockedLevels, 3);
        engine.store().setInt(game::keys::coins, 100);
        controller = buildLevelScene();
        frames(1);
        // No vehicle is stored, so vehicle 0 is the one that drives.
        car = controller->cars[0];
        engine::Log::clearMemory();
        ads::ADS::clearRecentCalls();
    }

    // Makes a new object on each call, for events from something that is not the vehicle.
    engine::Object* tagged(const std::string& tag) {
        auto* o = make("probe:" + tag);
        o->setTag(tag);
        return o;
    }
    engine::ParticleSystem* emitter(const std::string& name) {
        return attach<engine::ParticleSystem>(name);
    }
    int coins() { return engine.store().getInt(game::keys::coins); }
    int unlocked() { return engine.store().getInt(game::keys::unlockedLevels); }

    play_scene_code* controller = nullptr;
    engine::Object* car = nullptr;
};

// FinishPoint reacts to a contact and levelclear to a trigger, but the outcome has to be the same:
// clear panel, one log line and the full award.
TEST_F(Triggers, FinishingComponentsClearAndPayTheFullAward) {
    using Deliver = std::function<void(engine::Object&, engine::Object&)>;
    const Deliver enter = [&](engine::Object& t, engine::Object& o) {
        engine.deliverTrigger(t, o);
    };
    const Deliver contact = [&](engine::Object& t, engine::Object& o) {
        engine.deliverContact(t, o);
    };
    struct Case {
        const char* type;
        Deliver deliver;
    };
    const Case cases[] = {{"FinishPoint", contact}, {"levelclear", enter}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The case before has already raised the unlocked count to 4, and level 3 would no longer
        // be paid, so both values go back to their start.
        engine.store().setInt(game::keys::unlockedLevels, 3);
        engine.store().setInt(game::keys::coins, 100);
        controller->LevelClearPanel->setActive(false);
        auto* finish = make(c.type);
        // The component is added by its registered name. The result of find is dereferenced
        // without a check, so a name in the table must be registered.
        finish->addComponent(*engine::Registry::global().find(c.type));
        engine::Log::clearMemory();

        c.deliver(*finish, *tagged("Untagged"));
        EXPECT_FALSE(controller->LevelClearPanel->activeSelf()) << "only the vehicle counts";
        c.deliver(*finish, *car);
        EXPECT_TRUE(controller->LevelClearPanel->activeSelf());
        EXPECT_EQ(logLines(), std::vector<std::string>{"aa gya"});
        EXPECT_EQ(unlocked(), 4);
        EXPECT_EQ(coins(), 500);
        // Level 3 now stands against 4 unlocked, so the award rule finds it already cleared.
        c.deliver(*finish, *car);  // a level cleared before pays nothing
        EXPECT_EQ(unlocked(), 4);
        EXPECT_EQ(coins(), 500);
    }
}

TEST_F(Triggers, TheHundredAndEightiethPickupClears) {
    // The score sits on the vehicle, so here the pickup is the first object of the event and the
    // component belongs to the second.
    auto* score = car->addComponent<game::ScoreScript>();
    score->MyScoreText = attach<engine::Text>("Score");
    frames(1);
    EXPECT_EQ(score->MyScoreText->text, "Score:0");
    engine.deliverTrigger(*tagged("Untagged"), *car);
    EXPECT_EQ(score->ScoreNum, 0);
    // Goes one past the goal, to see that the clear happens at 180 exactly and not at 180 and
    // above.
    for (int i = 1; i <= 181; ++i) {
        auto* pickup = tagged("Coins");
        engine.deliverTrigger(*pickup, *car);
        // The frame is needed to carry out the pickup's destruction and to refresh the label.
        frames(1);
        EXPECT_TRUE(pickup->destroyed());
        if (i == 179) {
            EXPECT_EQ(score->MyScoreText->text, "WORK DONE179");
            EXPECT_FALSE(controller->LevelClearPanel->activeSelf());
            EXPECT_EQ(coins(), 100);
        }
        if (i == 180) {
            EXPECT_TRUE(controller->LevelClearPanel->activeSelf());
            EXPECT_EQ(coins(), 500);
            // The 180th pickup has moved the count to 4, which would hide a second award. Back at
            // 3, another clear on pickup 181 would raise the coins from 500 to 900.
            engine.store().setInt(game::keys::unlockedLevels, 3);  // would pay again
        }
    }
    EXPECT_EQ(score->MyScoreText->text, "WORK DONE181");
    EXPECT_EQ(coins(), 500) << "only the 180th clears";
    EXPECT_EQ(logCount("aa gya"), 1);
}

TEST_F(Triggers, CastleClearsAfterItsDelayOnlyUnlockingAndWaitsOutAPause) {
    auto* castle = emitter("Castle");
    auto* sparkle = emitter("Sparkle");
    auto* p = attach<game::particle2>("CastleGate");
    p->castle = &castle->object();
    p->sparkle = &sparkle->object();
    // The emitters are switched off when the component starts, so a scene may leave them on.
    frames(1);
    EXPECT_FALSE(castle->emitting);
    EXPECT_FALSE(sparkle->emitting);
    engine.deliverTrigger(*tagged("Untagged"), p->object());
    // Even a tag that loads cargo elsewhere does not start the castle.
    engine.deliverTrigger(p->object(), *tagged("change"));
    EXPECT_FALSE(castle->emitting) << "only the vehicle starts it";
    engine.deliverTrigger(p->object(), *car);
    EXPECT_TRUE(castle->emitting);
    EXPECT_TRUE(sparkle->emitting);
    // Level 3 allows 30 + 10 * 3 = 60 s, so the roughly 10 s of play here cannot run out the
    // countdown.
    frames(300);  // 5 s
    controller->LevelPause();
    frames(900);  // paused: the delay does not move
    EXPECT_TRUE(castle->emitting);
    controller->Resume();
    frames(5 * 60);  // 10 s of play so far
    EXPECT_EQ(unlocked(), 3);
    // 15 frames add 0.25 s and bring the play time to 10.25 s. The 900 paused frames do not count,
    // so the delay has to follow the scaled clock.
    frames(15);  // past 10.2 s
    EXPECT_FALSE(castle->emitting);
    EXPECT_FALSE(sparkle->emitting);
    EXPECT_TRUE(controller->LevelClearPanel->activeSelf());
    EXPECT_EQ(unlocked(), 4);
    // The castle uses the award that only unlocks: the count rises but the coins stay.
    EXPECT_EQ(coins(), 100);
    EXPECT_EQ(logCount("aa gya"), 1);
}

TEST_F(Triggers, SparkleRunsSixtySecondsFromEachEntry) {
    auto* sparkle = emitter("Sparkle");
    auto* p = attach<game::particle>("Sparkler");
    p->sparkle = &sparkle->object();
    // Level 3 has only 60 s. Its failure would stop the clock, and the routine tested here would
    // then never reach its end.
    controller->remainingtime = 1000;  // the level must not time out meanwhile
    frames(1);
    EXPECT_FALSE(sparkle->emitting);
    engine.deliverTrigger(p->object(), *tagged("Anything"));
    EXPECT_TRUE(sparkle->emitting);
    frames(30 * 60);
    // A second entry after 30 s starts another wait but does not lengthen the first.
    engine.deliverTrigger(p->object(), *tagged("Other"));
    // 1800 + 1800 + 6 frames are 60.1 s since the first entry, and the sparkle is still on.
    frames(30 * 60 + 6);  // 60.1 s after the first entry
    EXPECT_TRUE(sparkle->emitting);
    frames(12);  // 60.3 s: the first routine switches it off
    EXPECT_FALSE(sparkle->emitting);
}

// Two of the components react to contacts and one to a trigger, and only waterhit writes the log
// line. Failing must not touch the coins.
TEST_F(Triggers, FailingComponentsFailTheLevelForTheVehicleOnly) {
    struct Case {
        const char* type;
        bool contact;
        bool logs;
    };
    const Case cases[] = {
        {"DeathPoint", false, false}, {"death", true, false}, {"waterhit", true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The panel stays open after a failure, so it is closed before the next component is
        // tried.
        controller->LevelFailedPanel->setActive(false);
        engine::Log::clearMemory();
        auto* hazard = make(c.type);
        hazard->addComponent(*engine::Registry::global().find(c.type));
        auto deliver = [&](engine::Object& other) {
            c.contact ? engine.deliverContact(*hazard, other)
                      : engine.deliverTrigger(*hazard, other);
        };
        deliver(*tagged("tractor1"));
        EXPECT_FALSE(controller->LevelFailedPanel->activeSelf());
        deliver(*car);
        EXPECT_TRUE(controller->LevelFailedPanel->activeSelf());
        EXPECT_EQ(logCount("aa gya"), c.logs ? 1 : 0);
        EXPECT_EQ(coins(), 100);
    }
}

TEST_F(Triggers, WaterLogsBeforeTheFailedPanelShows) {
    auto* water = attach<game::waterhit>("Pond");
    // Starts as true so that the test also fails when the line is never logged.
    bool panelWhenLogged = true;
    // The sink runs while the line is being written, so it sees the panel as it is at that moment.
    // This is how the order of the two effects can be tested.
    engine::Log::addSink("order", [&](std::string_view line) {
        if (line == "aa gya") panelWhenLogged = controller->LevelFailedPanel->activeSelf();
    });
    engine.deliverContact(water->object(), *car);
    // The sink refers to a local variable and must be gone before the test returns.
    engine::Log::removeSink("order");
    EXPECT_FALSE(panelWhenLogged);
    EXPECT_TRUE(controller->LevelFailedPanel->activeSelf());
}

TEST_F(Triggers, RateUsSignShowsThePanel) {
    auto* sign = attach<game::rateuslora>("Sign");
    // The sign sits in the same scene as pickups, but their tag must not open the panel.
    engine.deliverContact(sign->object(), *tagged("Coins"));
    EXPECT_FALSE(controller->rateuspanel->activeSelf());
    engine.deliverContact(sign->object(), *car);
    EXPECT_TRUE(controller->rateuspanel->activeSelf());
}

TEST_F(Triggers, LoadingTagsPickTheirVariantsCargo) {
    struct Row {
        const char* type;
        const char* arrays[3];
    };
    // Column v holds the array for tags[v]. The numbers are shifted: "change" loads the first
    // array, tag "tractor1" the tractor2 array and tag "tractor2" the tractor3 array. load and
    // TriggerObjChange share the same cargo.
    const Row rows[] = {
        {"load", {"AssetsLoad", "tractor2AssetsLoad", "tractor3AssetsLoad"}},
        {"TriggerObjChange", {"AssetsLoad", "tractor2AssetsLoad", "tractor3AssetsLoad"}},
        {"TriggerBarrels", {"drums", "tractor2drums", "tractor3drums"}},
        {"TriggerRocks", {"rocks", "tractor2rocks", "tractor3rocks"}},
        {"Triggeroils", {"oil", "tractor2oil", "tractor3oil"}},
        {"TriggerWood", {"woods", "tractor2woods", "tractor3woods"}},
        {"Triggerspice", {"spices", "tractor2spices", "tractor3spices"}},
        {"Firewoods", {"fireswoods", "tractor2fireswoods", "tractor3fireswoods"}},
    };
    const char* tags[] = {"change", "tractor1", "tractor2"};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.type);
        engine::Object* cargo[3];
        for (int v = 0; v < 3; ++v) {
            // Each array gets one hidden object, set through the field registry. The set replaces
            // the list, so the second row for AssetsLoad works with new objects.
            cargo[v] = make(r.arrays[v], false);
            ASSERT_EQ(controller->info()
                          .field(r.arrays[v])
                          ->set(*controller,
                                engine::FieldValue::list({engine::FieldValue::Scalar{cargo[v]}})),
                      "");
        }
        auto* area = make(r.type);
        area->addComponent(*engine::Registry::global().find(r.type));
        engine.deliverTrigger(*area, *car);  // "Car" is not a loading tag
        // Differs from a loading tag only in its capital letter: tags are compared with case.
        engine.deliverTrigger(*area, *tagged("Tractor1"));
        for (auto* o : cargo)
            EXPECT_FALSE(o->activeSelf());
        for (int v = 0; v < 3; ++v) {
            engine.deliverTrigger(*area, *tagged(tags[v]));
            // Cargo shown for an earlier tag stays visible, so the expected set grows: after v =
            // 1, variants 0 and 1 are shown and 2 is still hidden.
            for (int k = 0; k < 3; ++k)
                EXPECT_EQ(cargo[k]->activeSelf(), k <= v) << tags[v] << " variant " << k;
        }
    }
}

// A ring pays 10 coins, hides itself and shows its Yellow object whatever its lists hold. The next
// ring appears and the previous one's marker disappears only when the lists have one element each;
// with two or none they are left as they are.
TEST_F(Triggers, RingsPayAndAdvanceAChainOfSingleLinks) {
    struct Case {
        int next, previous;  // elements in Next and previousYellow
        bool nextShown, previousHidden;
    };
    const Case cases[] = {{1, 1, true, true}, {2, 2, false, false}, {0, 0, false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE("Next " + std::to_string(c.next));
        // Coins add up over the cases, 100 to 110 to 120 to 130, so each case measures from its
        // own start.
        const int before = coins();
        auto* ring = attach<game::ring1>("Ring");
        ring->Yellow = make("Yellow", false);
        std::vector<engine::Object*> nexts, prevs;
        for (int i = 0; i < c.next; ++i)
            ring->Next.push_back(make("NextRing", false));
        for (int i = 0; i < c.previous; ++i)
            ring->previousYellow.push_back(make("PrevYellow", true));
        engine.deliverTrigger(ring->object(), *tagged("change"));
        EXPECT_TRUE(ring->object().activeSelf()) << "only the vehicle passes a ring";
        engine.deliverTrigger(ring->object(), *car);
        EXPECT_FALSE(ring->object().activeSelf());
        EXPECT_EQ(coins(), before + 10);
        EXPECT_TRUE(ring->Yellow->activeSelf());
        for (auto* n : ring->Next)
            EXPECT_EQ(n->activeSelf(), c.nextShown);
        for (auto* p : ring->previousYellow)
            EXPECT_EQ(p->activeSelf(), !c.previousHidden);
    }
}

TEST_F(Triggers, WithoutAControllerNothingBreaks) {
    engine.destroy(&controller->object());
    // The instance becomes null only after this frame. The vehicle is a separate object and stays
    // usable.
    frames(1);
    ASSERT_EQ(play_scene_code::instance, nullptr);
    auto* finish = attach<game::levelclear>("Finish");
    auto* hazard = attach<game::DeathPoint>("Edge");
    auto* area = attach<game::TriggerRocks>("Quarry");
    // The hazard and the cargo area work through the controller and must do nothing without one.
    // The finish writes its award to the store directly, so the unlocked count still goes from 3
    // to 4.
    engine.deliverTrigger(hazard->object(), *car);
    engine.deliverTrigger(area->object(), *tagged("change"));
    engine.deliverTrigger(finish->object(), *car);
    EXPECT_EQ(unlocked(), 4) << "the award still applies";
    EXPECT_EQ(logCount("aa gya"), 1);
}

// The route tells the arrow where to point: at the loading area until cargo has been loaded there,
// then at the finish. The arrow follows on the next frame, so a frame runs before each check of
// its goal.
TEST_F(Triggers, RoutePointsAtTheLoadingAreaThenTheFinish) {
    auto* arrow = attach<vehicle::GoalArrow>("Arrow");
    // Level 3 is the one the controller activated, so the components added under it are live.
    auto* level = controller->levels_objects[3];
    auto* area = make("Depot", true, level);
    area->addComponent<game::TriggerBarrels>();
    auto* finish = make("Gate", true, level);
    auto* route = level->addComponent<game::LevelRoute>();
    route->loadingArea = area;
    route->finish = finish;
    frames(1);
    EXPECT_EQ(arrow->goal, area);
    engine.deliverTrigger(*area, *car);  // no loading tag: still the depot
    frames(1);
    EXPECT_EQ(arrow->goal, area);
    // A loading tag entering the depot counts as loaded, although the cargo arrays are empty here.
    engine.deliverTrigger(*area, *tagged("tractor2"));
    frames(1);
    EXPECT_EQ(arrow->goal, finish);
    EXPECT_TRUE(route->loaded());
}

TEST_F(Triggers, APassedRingOpensTheRouteToTheFinish) {
    auto* arrow = attach<vehicle::GoalArrow>("Arrow");
    auto* level = controller->levels_objects[3];
    auto* ring = make("Ring0", true, level)->addComponent<game::ring1>();
    auto* finish = make("Post", true, level);
    auto* route = level->addComponent<game::LevelRoute>();
    // A ring can stand in for the loading area. Here the vehicle itself completes the step,
    // without a loading tag.
    route->loadingArea = &ring->object();
    route->finish = finish;
    frames(1);
    EXPECT_EQ(arrow->goal, &ring->object());
    // The ring switches itself off when passed, and the route has to move on to the finish all the
    // same.
    engine.deliverTrigger(ring->object(), *car);
    frames(1);
    EXPECT_EQ(arrow->goal, finish);
}

}  // namespace
}  // namespace game_tests
