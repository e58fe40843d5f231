/*
 * Checks rules that work on the store, the sound listener and the steering buttons without any
 * level controller. The award tests need nothing but an engine::Store, so each case has its own
 * and no result leaks into the next. The sound and steering tests use the engine fixture, because
 * they touch objects and buttons, and reset the static steering settings first. Most are tables in
 * which a row gives the input and the full state expected after the call.
 */
#include <gtest/gtest.h>

#include <limits>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "game/keys.h"
#include "game/shared_rules.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/steering_settings.h"

namespace game_tests {
namespace {

// level is the level just cleared and unlocked the highest one open before the award; the want
// fields are what the store must hold afterwards.
struct AwardCase {
    int level, unlocked;
    game::Award award;
    int wantUnlocked, wantCoins;  // coins start at 100
};

// An award is due only when the cleared level equals the unlocked count. With 3 and 3, a full
// award makes it 4 and adds 400 coins, 100 to 500; UnlockOnly makes it 4 and leaves 100. With 3
// and 7 the level is old, with 3 and 2 it lies ahead, and neither changes anything.
TEST(LevelAward, PaysOnlyForTheNewestLevel) {
    const AwardCase cases[] = {
        {3, 3, game::Award::Full, 4, 500},       {3, 7, game::Award::Full, 7, 100},
        {3, 3, game::Award::UnlockOnly, 4, 100}, {3, 2, game::Award::UnlockOnly, 2, 100},
        {0, 0, game::Award::Full, 1, 500},       {19, 19, game::Award::Full, 20, 500},
    };
    for (const AwardCase& c : cases) {
        engine::Store store;
        store.setInt(game::keys::levelNum, c.level);
        store.setInt(game::keys::unlockedLevels, c.unlocked);
        store.setInt(game::keys::coins, 100);
        const bool wrote = game::applyLevelAward(store, c.award);
        SCOPED_TRACE("level " + std::to_string(c.level) + " unlocked " +
                     std::to_string(c.unlocked));
        EXPECT_EQ(store.getInt(game::keys::unlockedLevels), c.wantUnlocked);
        EXPECT_EQ(store.getInt(game::keys::coins), c.wantCoins);
        // The return value tells whether an award was due, whichever kind it was.
        EXPECT_EQ(wrote, c.level == c.unlocked);
    }
}

// An edited save can hold any int: the award stops at the top instead of wrapping round.
TEST(LevelAward, StopsAtTheTopOfTheRange) {
    constexpr int kTop = std::numeric_limits<int>::max();
    engine::Store store;
    store.setInt(game::keys::levelNum, kTop);
    store.setInt(game::keys::unlockedLevels, kTop);
    // Only 10 below the limit, so adding 400 would overflow a signed int, which is undefined in
    // C++. Both values must end at the limit, and the call still reports an award although the
    // unlocked count could not rise.
    store.setInt(game::keys::coins, kTop - 10);
    EXPECT_TRUE(game::applyLevelAward(store, game::Award::Full));
    EXPECT_EQ(store.getInt(game::keys::coins), kTop);
    EXPECT_EQ(store.getInt(game::keys::unlockedLevels), kTop);
}

TEST(LevelAward, AnEmptyStoreClearsLevelZero) {
    engine::Store store;
    // Missing keys read as 0, so level 0 equals unlocked 0 and the award applies: 1 level and 0 +
    // 400 coins. The second call finds level 0 against unlocked 1 and pays nothing.
    EXPECT_TRUE(game::applyLevelAward(store, game::Award::Full));
    EXPECT_EQ(store.getInt(game::keys::unlockedLevels), 1);
    EXPECT_EQ(store.getInt(game::keys::coins), 400);
    EXPECT_FALSE(game::applyLevelAward(store, game::Award::Full)) << "never pays twice";
}

class SharedRules : public testing_support::EngineTest {
protected:
    // The flags are statics, so a mode set by an earlier test would otherwise show up in the
    // checks of default values.
    SharedRules() { vehicle::SteeringSettings::reset(); }
    engine::Button* button(const char* name) {
        return engine.createObject(name)->addComponent<engine::Button>();
    }
};

TEST_F(SharedRules, SoundRuleFollowsTheStoredValue) {
    struct Case {
        int audio;
        float startVolume, wantVolume;
        bool startOn, wantOn, wantOff;
    };
    // Rows 0 and 1 start from the opposite volume, so the rule has to write it. The last row
    // starts with half volume and both buttons shown, a state that neither valid value produces,
    // so any write would be noticed.
    const Case cases[] = {
        {0, 0.0f, 1.0f, false, true, false},
        {1, 1.0f, 0.0f, true, false, true},
        {2, 0.5f, 0.5f, true, true, true},  // unknown: nothing changes
    };
    auto* on = engine.createObject("On");
    auto* off = engine.createObject("Off");
    for (const Case& c : cases) {
        engine.store().setInt(game::keys::audio, c.audio);
        engine.listener().setVolume(c.startVolume);
        on->setActive(c.startOn);
        off->setActive(c.startOn);
        game::applySoundRule(engine, on, off);
        SCOPED_TRACE("audio " + std::to_string(c.audio));
        EXPECT_FLOAT_EQ(engine.listener().volume(), c.wantVolume);
        EXPECT_EQ(on->activeSelf(), c.wantOn);
        EXPECT_EQ(off->activeSelf(), c.wantOff);
    }
    engine.store().setInt(game::keys::audio, 1);
    // Both buttons may be null; the volume must still follow the stored value.
    game::applySoundRule(engine, nullptr, nullptr);  // scenes without the pair
    EXPECT_FLOAT_EQ(engine.listener().volume(), 0.0f);
}

TEST_F(SharedRules, SteeringModesSetKeyFlagsAndButtons) {
    struct Case {
        int mode;
        bool accelerometer, wheel;
        bool accInteractable, controlInteractable, steeringInteractable;
    };
    // Mode 2 turns on the wheel flag, mode 0 the accelerometer flag, and mode 1 neither. The
    // chosen mode's button is locked. The modes run one after another on the same buttons, so each
    // change also has to release the button locked before.
    const Case cases[] = {
        {2, false, true, true, true, false},
        {1, false, false, true, false, true},
        {0, true, false, false, true, true},
    };
    auto* acc = button("Acc");
    auto* ctl = button("Ctl");
    auto* str = button("Str");
    for (const Case& c : cases) {
        game::setSteeringMode(engine, c.mode, acc, ctl, str);
        SCOPED_TRACE("mode " + std::to_string(c.mode));
        EXPECT_EQ(engine.store().getInt(game::keys::controls), c.mode);
        EXPECT_EQ(vehicle::SteeringSettings::accelerometer, c.accelerometer);
        EXPECT_EQ(vehicle::SteeringSettings::steeringWheel, c.wheel);
        EXPECT_EQ(acc->interactable, c.accInteractable);
        EXPECT_EQ(ctl->interactable, c.controlInteractable);
        EXPECT_EQ(str->interactable, c.steeringInteractable);
    }
}

TEST_F(SharedRules, MarkingAtSceneStartLeavesTheFlagsAlone) {
    auto* acc = button("Acc");
    auto* ctl = button("Ctl");
    auto* str = button("Str");
    // The function gets only the mode and the buttons. Choosing mode 2 through setSteeringMode
    // would clear the accelerometer flag and set the wheel flag; marking must leave both at their
    // defaults.
    game::markSteeringButtons(2, acc, ctl, str);
    EXPECT_TRUE(acc->interactable);
    EXPECT_TRUE(ctl->interactable);
    EXPECT_FALSE(str->interactable);
    EXPECT_TRUE(vehicle::SteeringSettings::accelerometer) << "flags keep the run's default";
    EXPECT_FALSE(vehicle::SteeringSettings::steeringWheel);
    game::markSteeringButtons(7, acc, ctl, str);  // unknown: buttons stay
    // Still locked from the call with mode 2, which shows that an unknown mode does not release
    // buttons either.
    EXPECT_FALSE(str->interactable);
    EXPECT_TRUE(acc->interactable);
}

}  // namespace
}  // namespace game_tests
