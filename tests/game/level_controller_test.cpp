/*
 * Runs the gameplay controller in the fixture's scene and checks what a player would meet: level
 * set-up, the countdown, panels, the back key, leaving, cargo, hints, sound and links. A test
 * writes the chosen level and vehicle to the store, runs a first frame in which the controller
 * sets itself up, then calls operations directly or by their registered names. Results are read
 * from active flags, the clock's scale, log lines and the recorded ad calls. That record also
 * holds the calls made during set-up, so tests clear it before the step they look at.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "game/keys.h"
#include "game_fixture.h"

namespace game_tests {
namespace {

using Calls = std::vector<std::string>;

class LevelController : public GameTest {
protected:
    // The keys must be in the store before the first frame, as set-up reads them there. Neither
    // index is checked, so a test can ask for a level or vehicle that does not exist. The frame
    // run here also counts down: level 0 returns with 1/60 s less than its 30 seconds.
    play_scene_code* startLevel(int level, int car = 0, int levels = 4) {
        engine.store().setInt(game::keys::levelNum, level);
        engine.store().setInt(game::keys::selectedCar, car);
        auto* c = buildLevelScene(levels);
        frames(1);
        return c;
    }
};

TEST_F(LevelController, SetUpActivatesOnlyTheChosenLevelAndPlacesTheVehicle) {
    engine.time().setScale(0.0f);  // the scene starts the clock itself
    engine.store().setInt(game::keys::coins, 730);
    engine.store().setInt(game::keys::controls, 1);
    // Level and vehicle differ, so mixing up the two indices would show.
    auto* c = startLevel(2, 3);
    EXPECT_EQ(play_scene_code::instance, c);
    EXPECT_FALSE(c->gameIn_canvas->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().scale(), 1.0f);
    EXPECT_EQ(c->coins_text->text, "730");
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c->levels_objects[i]->activeSelf(), i == 2) << "level " << i;
        EXPECT_EQ(c->cars[i]->activeSelf(), i == 3) << "vehicle " << i;
    }
    // Marker 2 stands at (20, 0, 5) facing 90 degrees, while the vehicle was built at (-50, 1,
    // -50).
    const engine::Vec3 at = c->cars[3]->transform().position();
    EXPECT_NEAR(at.x, 20.0f, 1e-4f);
    EXPECT_NEAR(at.z, 5.0f, 1e-4f);
    EXPECT_NEAR(c->cars[3]->transform().eulerAngles().y, 90.0f, 1e-3f);
    // Level 2 has 30 + 10 * 2 seconds. None has gone yet, because this frame's step was taken at
    // scale 0, before set-up put the scale back to 1.
    EXPECT_FLOAT_EQ(c->remainingtime, 50.0f) << "the first frame began with the clock paused";
    EXPECT_EQ(logCount("2getvalue"), 4) << "one line per level in the list";
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(hints[i]->activeSelf(), i == 2) << "hint " << i;
    // The button of the control scheme in use is the one that cannot be pressed; the stored value
    // 1 stands for the middle one of these three.
    EXPECT_TRUE(c->accelerometer_btn->interactable);
    EXPECT_FALSE(c->control_btn->interactable);
    EXPECT_TRUE(c->steering_btn->interactable);
    EXPECT_EQ(adCalls(), Calls{"RequestBanner"});
}

TEST_F(LevelController, LevelsBeyondTheHintsShowNone) {
    // Thirteen levels make index 12 valid, while the twelve hints end at index 11.
    auto* c = startLevel(12, 0, 13);
    EXPECT_TRUE(c->levels_objects[12]->activeSelf());
    for (auto* h : hints)
        EXPECT_FALSE(h->activeSelf());
}

TEST_F(LevelController, AVehicleOutsideTheListIsReportedAndVehicleZeroDrives) {
    auto* c = startLevel(1, 9);
    EXPECT_TRUE(c->cars[0]->activeSelf());
    // Vehicle 0 is not just switched on but also placed, at level 1's marker.
    EXPECT_NEAR(c->cars[0]->transform().position().x, 10.0f, 1e-4f);
    EXPECT_EQ(logCount("selectedCar 9 is not one of the 4 vehicles in cars: driving vehicle 0 "
                       "instead"),
              1);
}

TEST_F(LevelController, AMissingStartMarkerLeavesTheVehicleWhereItStands) {
    engine.store().setInt(game::keys::levelNum, 1);
    // Built by hand and not through startLevel(), because the marker must be renamed before the
    // first frame looks for it by name.
    auto* c = buildLevelScene();
    c->levels_objects[1]->children()[0]->setName("elsewhere");
    frames(1);
    EXPECT_TRUE(c->levels_objects[1]->activeSelf());
    EXPECT_NEAR(c->cars[0]->transform().position().x, -50.0f, 1e-4f);
    EXPECT_EQ(logCount("startingPoint1 not found: the vehicle stays where the scene put it"), 1);
    // Level 1 has 40 seconds and one frame has passed, so about 39.98 remain.
    EXPECT_GT(c->remainingtime, 39.0f) << "the level is still timed";
}

TEST_F(LevelController, ALevelOutsideTheListFailsOnceAtOnce) {
    // Index 7 is past the four levels, so there is no root to show and no time to count down; the
    // controller ends the level during the first frame.
    auto* c = startLevel(7);
    for (auto* l : c->levels_objects)
        EXPECT_FALSE(l->activeSelf());
    EXPECT_EQ(logCount("7getvalue"), 4);
    EXPECT_TRUE(c->LevelFailedPanel->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().scale(), 0.0f);
    EXPECT_EQ(c->RemainingTime->text, "00:00:00");
    // More frames with no time left would repeat the failure, and its ads, if it were not
    // remembered.
    frames(3);
    EXPECT_EQ(adCalls(), (Calls{"RequestBanner", "ShowFullScreenAd", "HideBanner", "showads"}))
        << "the failure happens once";
}

TEST_F(LevelController, CountdownStandsStillWhilePaused) {
    auto* c = startLevel(0);
    // With the frame already run by startLevel() this makes sixty.
    frames(59);  // one second in all
    EXPECT_NEAR(c->remainingtime, 29.0f, 1e-3f);
    EXPECT_EQ(c->RemainingTime->text, c->timer_label(c->remainingtime));
    c->LevelPause();
    // Ten seconds of real frames, none of which may reach the countdown at scale 0.
    frames(600);
    EXPECT_NEAR(c->remainingtime, 29.0f, 1e-3f);
    c->Resume();
    frames(60);
    EXPECT_NEAR(c->remainingtime, 28.0f, 1e-3f);
}

TEST_F(LevelController, RunningOutFailsOnceAndResumeFailsAgain) {
    auto* c = startLevel(0);
    ads::ADS::clearRecentCalls();
    // Thirty seconds of frames and a few to spare, so that rounding in the summed steps cannot
    // leave a sliver of time.
    frames(30 * 60 + 5);
    EXPECT_TRUE(c->LevelFailedPanel->activeSelf());
    EXPECT_FALSE(c->ControllerCanvas->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().scale(), 0.0f);
    // Exactly zero: the time is held there and does not go below it.
    EXPECT_EQ(c->remainingtime, 0.0f);
    EXPECT_EQ(c->RemainingTime->text, "00:00:00");
    EXPECT_EQ(adCalls(), (Calls{"ShowFullScreenAd", "HideBanner", "showads"}));
    ads::ADS::clearRecentCalls();
    // Resuming first does its usual work, closing panels and starting the clock. With no time left
    // it then fails the level again within the same call, so no frame is needed before the checks.
    c->Resume();
    EXPECT_TRUE(c->LevelFailedPanel->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().scale(), 0.0f);
    // The first two calls belong to resuming, the last three to the new failure.
    EXPECT_EQ(adCalls(),
              (Calls{"hideads", "HideBanner", "ShowFullScreenAd", "HideBanner", "showads"}));
    frames(2);
    EXPECT_EQ(c->RemainingTime->text, "00:00:00");
}

TEST_F(LevelController, PanelsPauseTheClockAndCallTheAdsInOrder) {
    struct Case {
        void (play_scene_code::*op)();
        int panel;  // 0 clear, 1 failed, 2 pause
    };
    // The three operations share one pattern and differ in the panel they open. One controller
    // serves all of them, so each round relies on the resume of the round before to have closed
    // its panel.
    const Case cases[] = {{&play_scene_code::LevelClear, 0},
                          {&play_scene_code::LevelFailed, 1},
                          {&play_scene_code::LevelPause, 2}};
    auto* c = startLevel(0);
    for (const Case& k : cases) {
        ads::ADS::clearRecentCalls();
        // Switched off first, so the check below proves that the operation itself turns it on.
        c->gameIn_canvas->setActive(false);
        (c->*k.op)();
        engine::Object* panels[] = {c->LevelClearPanel, c->LevelFailedPanel, c->PausePanel};
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(panels[i]->activeSelf(), i == k.panel) << "panel " << i;
        EXPECT_FALSE(c->ControllerCanvas->activeSelf());
        EXPECT_TRUE(c->gameIn_canvas->activeSelf());
        EXPECT_FLOAT_EQ(engine.time().scale(), 0.0f);
        EXPECT_EQ(adCalls(), (Calls{"ShowFullScreenAd", "HideBanner", "showads"}));

        ads::ADS::clearRecentCalls();
        c->Resume();
        for (auto* p : panels)
            EXPECT_FALSE(p->activeSelf());
        EXPECT_TRUE(c->ControllerCanvas->activeSelf());
        EXPECT_TRUE(c->gameIn_canvas->activeSelf()) << "the overlay stays";
        EXPECT_FLOAT_EQ(engine.time().scale(), 1.0f);
        EXPECT_EQ(adCalls(), (Calls{"hideads", "HideBanner"}));
    }
}

TEST_F(LevelController, EscapePausesAndResumesButLeavesOutcomesAlone) {
    auto* c = startLevel(0);
    auto escape = [&] {
        // The key is down for one frame and up for the next, so a second escape counts as a new
        // press.
        engine.input().setKey("escape", true);
        frames(1);
        engine.input().setKey("escape", false);
        frames(1);
    };
    escape();
    EXPECT_TRUE(c->PausePanel->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().scale(), 0.0f);
    // The clock stands at scale 0 here, so the key has to be read in frames that advance no game
    // time.
    escape();
    EXPECT_FALSE(c->PausePanel->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().scale(), 1.0f);
    c->LevelClear();
    // The clear panel's back action has no operation: the key is used up there, and neither the
    // pause nor a resume follows.
    escape();
    EXPECT_TRUE(c->LevelClearPanel->activeSelf());
    EXPECT_FALSE(c->PausePanel->activeSelf());
}

TEST_F(LevelController, LeavingRequestsTheRightSceneAndAds) {
    struct Case {
        const char* op;
        // An index into the build list set below; Restart and Retry both ask for index 3, level1.
        int scene;
        Calls ads;
        float scale;  // -1: untouched
    };
    const Case cases[] = {
        {"Restart", 3, {"ShowFullScreenAd", "hideads", "HideBanner"}, 1.0f},
        {"Retry", 3, {"hideads"}, -1.0f},
        {"MainMenu", 1, {"ShowFullScreenAd", "HideBanner", "hideads"}, -1.0f},
        {"level_selection", 2, {"ShowFullScreenAd", "HideBanner", "hideads"}, -1.0f},
    };
    engine.scenes().setBuildList(
        {{"MainMenu", "a"}, {"CarSelection", "b"}, {"LevelSelection", "c"}, {"level1", "d"}});
    auto* c = startLevel(0);
    for (const Case& k : cases) {
        SCOPED_TRACE(k.op);
        ads::ADS::clearRecentCalls();
        // Starting from 0 tells an operation that sets the scale to 1 from one that leaves it
        // alone.
        engine.time().setScale(0.0f);
        c->ControllerCanvas->setActive(true);
        call(*c, k.op);
        // The load is only asked for. No frame runs inside this loop, so the scene stays and the
        // controller can be used for the next case.
        EXPECT_EQ(engine.scenes().pendingLoad(), k.scene);
        EXPECT_EQ(adCalls(), k.ads);
        EXPECT_FLOAT_EQ(engine.time().scale(), k.scale < 0 ? 0.0f : k.scale);
        // Going to the main menu is the one case here that hides the driving controls.
        EXPECT_EQ(c->ControllerCanvas->activeSelf(), std::string(k.op) != "MainMenu");
        engine.scenes().clearPending();
    }
    call(*c, "QuitYes");
    EXPECT_TRUE(engine.platform().quitRequested());
}

TEST_F(LevelController, CargoOperationsShowExactlyTheirArray) {
    // Each row holds two pairs of operation and array, for the first and second tractor. The third
    // tractor's names follow in two lists of the same order, and together they make 21 pairs.
    const char* rows[][4] = {
        {"change", "AssetsLoad", "cchange", "tractor2AssetsLoad"},
        {"barrels", "drums", "bbarrels", "tractor2drums"},
        {"rock", "rocks", "rrock", "tractor2rocks"},
        {"oils", "oil", "ooils", "tractor2oil"},
        {"wood", "woods", "wwood", "tractor2woods"},
        {"spice", "spices", "sspice", "tractor2spices"},
        {"firewood", "fireswoods", "ffirewood", "tractor2fireswoods"},
    };
    const char* third[] = {"ccchange", "bbbarrels", "rrrock",    "oooils",
                           "wwwood",   "ssspice",   "fffirewood"};
    const char* thirdArrays[] = {"tractor3AssetsLoad", "tractor3drums", "tractor3rocks",
                                 "tractor3oil",        "tractor3woods", "tractor3spices",
                                 "tractor3fireswoods"};
    std::vector<std::pair<std::string, std::string>> ops;
    for (int i = 0; i < 7; ++i) {
        ops.emplace_back(rows[i][0], rows[i][1]);
        ops.emplace_back(rows[i][2], rows[i][3]);
        ops.emplace_back(third[i], thirdArrays[i]);
    }
    auto* c = startLevel(0);
    // Two inactive objects in every array (one array stays empty: valid, nothing happens).
    std::map<std::string, std::vector<engine::Object*>> arrays;
    for (auto& [op, field] : ops) {
        const engine::FieldInfo* f = c->info().field(field);
        ASSERT_NE(f, nullptr) << field;
        // This array gets no objects and no entry in the map, so its operation must leave all the
        // others inactive and must not fail on the empty list.
        if (field == "tractor3fireswoods") continue;
        // Filled in place: a temporary variant here trips GCC 12's -Wmaybe-uninitialized
        // (a false positive) in the optimised thread-sanitizer build.
        std::vector<engine::FieldValue> items(2);
        for (int k = 0; k < 2; ++k) {
            auto* o = make(field + std::to_string(k), false);
            arrays[field].push_back(o);
            items[k].scalar = o;
        }
        // The field is filled through its registered name, and an empty text back means that the
        // value was accepted.
        ASSERT_EQ(f->set(*c, engine::FieldValue::list(items)), "");
    }
    for (auto& [op, field] : ops) {
        SCOPED_TRACE(op);
        call(*c, op);
        // A toggle would switch the objects off again here, so the second call tells turning on
        // from toggling.
        call(*c, op);  // again: no further effect
        for (auto& [name, objects] : arrays)
            for (auto* o : objects)
                EXPECT_EQ(o->activeSelf(), name == field) << o->name();
        // Everything goes back to inactive, or the next operation would seem to show this one's
        // objects too.
        for (auto& [name, objects] : arrays)
            for (auto* o : objects)
                o->setActive(false);
    }
}

TEST_F(LevelController, HintDismissalsHideTheirHintAndRunTheClock) {
    // Entry i must dismiss hints[i], so this order has to match the fixture's table of hint
    // fields.
    const char* ops[] = {"harvester",       "plow",         "pesticides",    "pestcideland",
                         "waterdrooperfun", "waterinfield", "cropcutter",    "cropcutting",
                         "attach_Trolley",  "Drop_Trolley", "cut_Sunflower", "dropOil"};
    auto* c = startLevel(0);
    // Opens the pause panel, so that the last check can show that dismissing a hint starts the
    // clock without closing it.
    c->LevelPause();
    for (int i = 0; i < 12; ++i) {
        SCOPED_TRACE(ops[i]);
        // All hints are on before each call, so one that hid a wrong or a second hint would be
        // noticed.
        for (auto* h : hints)
            h->setActive(true);
        engine.time().setScale(0.0f);
        call(*c, ops[i]);
        for (int k = 0; k < 12; ++k)
            EXPECT_EQ(hints[k]->activeSelf(), k != i) << "hint " << k;
        EXPECT_FLOAT_EQ(engine.time().scale(), 1.0f);
    }
    EXPECT_TRUE(c->PausePanel->activeSelf()) << "panels are not touched";
}

TEST_F(LevelController, SoundButtonsWriteTheKeyAndTheNextFrameFollowsIt) {
    auto* c = startLevel(0);
    call(*c, "soundon");
    // The stored value reads the other way round from the operation's name: 1 mutes and 0 plays.
    // The button shown tells the present state, so pressing the sound-on button turns the sound
    // off.
    EXPECT_EQ(engine.store().getInt(game::keys::audio), 1);
    EXPECT_FLOAT_EQ(engine.listener().volume(), 1.0f) << "the volume follows next frame";
    // The operation only writes the key; the controller reads it in its next frame and then sets
    // the volume and swaps the buttons.
    frames(1);
    EXPECT_FLOAT_EQ(engine.listener().volume(), 0.0f);
    EXPECT_FALSE(c->soundon_btn->activeSelf());
    EXPECT_TRUE(c->soundoff_btn->activeSelf());
    call(*c, "soundoff");
    frames(1);
    EXPECT_EQ(engine.store().getInt(game::keys::audio), 0);
    EXPECT_FLOAT_EQ(engine.listener().volume(), 1.0f);
    EXPECT_TRUE(c->soundon_btn->activeSelf());
    EXPECT_FALSE(c->soundoff_btn->activeSelf());
}

TEST_F(LevelController, LinksOpenTheirSettings) {
    engine.settings().set(nlohmann::json::parse(R"({"links": {"developerPage": "https://dev",
        "gameplay": {"rate": "https://rate", "game1": "https://g1", "game2": "https://g2",
                     "game3": "https://g3"}}})"));
    auto* c = startLevel(0);
    // rateusme comes last because it also closes the panel opened below, which is checked after
    // the loop.
    const std::pair<const char*, const char*> cases[] = {{"more", "https://dev"},
                                                         {"game1", "https://g1"},
                                                         {"game2", "https://g2"},
                                                         {"game3", "https://g3"},
                                                         {"rateusme", "https://rate"}};
    call(*c, "rateuson");
    EXPECT_TRUE(c->rateuspanel->activeSelf());
    for (auto& [op, url] : cases) {
        call(*c, op);
        EXPECT_EQ(engine.platform().lastOpened(), url) << op;
    }
    EXPECT_FALSE(c->rateuspanel->activeSelf()) << "rateusme closes the panel";
}

TEST_F(LevelController, TheInstanceGoesWithItsScene) {
    auto* c = startLevel(0);
    EXPECT_EQ(play_scene_code::instance, c);
    engine.destroy(&c->object());
    // The object lasts until the end of this frame. The static pointer must be cleared when it
    // goes, or code that asks for the instance later would reach a controller that is gone.
    frames(1);
    EXPECT_EQ(play_scene_code::instance, nullptr);
}

}  // namespace
}  // namespace game_tests
