// Actions over keys and pad controls: what each default binding does, rebinding with its
// conflicts, and the bindings kept in the store.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/store/store.h"

namespace {

using engine::Binding;
using engine::Bindings;
using engine::Input;

// One row of the control table. A row whose axis is null leaves axisValue at 0, and the loop never
// reads it.
struct Feed {
    const char* what;
    std::function<void(Input&)> apply;
    const char* action;
    float value;       // the action's value
    bool held;         // held as a button (a pad axis past half its travel)
    const char* axis;  // a named axis it moves, or null
    float axisValue = 0;
};

TEST(Actions, EachDefaultControlReachesItsAction) {
    // On the pad sticks up is negative, while Vertical counts accelerating as positive: lefty at
    // -0.8 must give accelerate 0.8 and Vertical +0.8. The leftx row at 0.3 stays under half
    // travel, so it steers by 0.3 without counting as held.
    const Feed feeds[] = {
        {"W", [](Input& in) { in.setKey("w", true); }, "accelerate", 1, true, "Vertical", 1},
        {"Down", [](Input& in) { in.setKey("down", true); }, "brake", 1, true, "Vertical", -1},
        {"A key", [](Input& in) { in.setKey("a", true); }, "steer_left", 1, true, "Horizontal", -1},
        {"Space", [](Input& in) { in.setKey("space", true); }, "handbrake", 1, true, nullptr},
        {"Escape", [](Input& in) { in.setKey("escape", true); }, "back", 1, true, nullptr},
        {"pad X", [](Input& in) { in.setPadButton("x", true); }, "handbrake", 1, true, nullptr},
        {"pad B", [](Input& in) { in.setPadButton("b", true); }, "back", 1, true, nullptr},
        {"pad A", [](Input& in) { in.setPadButton("a", true); }, "confirm", 1, true, nullptr},
        {"stick pushed up", [](Input& in) { in.setPadAxis("lefty", -0.8f); }, "accelerate", 0.8f,
         true, "Vertical", 0.8f},
        {"stick a little right", [](Input& in) { in.setPadAxis("leftx", 0.3f); }, "steer_right",
         0.3f, false, "Horizontal", 0.3f},
        {"left trigger", [](Input& in) { in.setPadAxis("lefttrigger", 1.0f); }, "brake", 1, true,
         "Vertical", -1},
        {"right stick left", [](Input& in) { in.setPadAxis("rightx", -1.0f); }, "orbit_left", 1,
         true, nullptr},
    };
    for (const Feed& f : feeds) {
        SCOPED_TRACE(f.what);
        // A fresh Input for each row, so a control left down by one row can't feed the next.
        Input in;
        f.apply(in);
        EXPECT_FLOAT_EQ(in.actionValue(f.action), f.value);
        EXPECT_EQ(in.action(f.action), f.held);
        // No frame has ended yet, so whatever is held is also newly pressed. The 0.3 stick is
        // neither.
        EXPECT_EQ(in.actionDown(f.action), f.held);
        if (f.axis) {
            EXPECT_FLOAT_EQ(in.axis(f.axis), f.axisValue);
        }
        // Nothing else of the driving reads it.
        for (const char* other : {"handbrake", "camera", "back", "confirm"}) {
            // Wrapping one side in std::string compares the text; two const char pointers would
            // compare addresses.
            if (std::string(other) != f.action) {
                EXPECT_FALSE(in.action(other)) << other;
            }
        }
        // The control is still down here: only the frame has moved on, so a press that lingered
        // would show up as a second one.
        in.endFrame();
        EXPECT_FALSE(in.actionDown(f.action)) << "a press is new for one frame only";
    }
}

// The right key stays down throughout, so every change in Horizontal comes from the layer above
// it: -0.25 under the override, 1 once that is cleared, 0 under the block.
TEST(Actions, HeldInputAndOverridesWinOverBindings) {
    Input in;
    in.setKey("right", true);
    in.setAxisOverride("Horizontal", -0.25f);
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), -0.25f) << "a scenario's axis wins";
    in.clearAxisOverride("Horizontal");
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 1.0f);
    in.setBlocked(true);
    EXPECT_FALSE(in.action("steer_right"));
    EXPECT_FLOAT_EQ(in.axis("Horizontal"), 0.0f);
    EXPECT_TRUE(in.rawAction("steer_right")) << "the holder reads past the block";
}

// An assigned control replaces the action's whole list of that kind. If another action that
// clashes with it held the control, that action loses it, and when this would leave it with none
// it gets the old control of the action being bound.
TEST(Actions, RebindingMovesAControlAndNamesWhatItTookFrom) {
    struct Case {
        const char* action;
        Binding control;
        const char* tookFrom;     // "" none
        const char* otherNowHas;  // the taken action's first key (or pad control) afterwards
    };
    const Case cases[] = {
        // Unused key: nothing is taken.
        {"handbrake", Binding::key("k"), "", ""},
        // W leaves accelerate, which still has Up.
        {"handbrake", Binding::key("w"), "accelerate", "up"},
        // Space was the handbrake's only key: it gets the camera's old C.
        {"camera", Binding::key("space"), "handbrake", "c"},
        // Menus and driving never clash: Return stays Confirm's too.
        {"handbrake", Binding::key("return"), "", ""},
        // Back is wanted everywhere: it clashes with a driving action.
        {"camera", Binding::key("escape"), "back", "c"},
        // Pad controls clash with pad controls only.
        {"handbrake", Binding::button("y"), "camera", "x"},
        {"camera", Binding::axis("righttrigger", 1), "accelerate", "lefty-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + " <- " + c.control.text());
        // Each case starts from the default bindings, so the swaps don't build up from one case to
        // the next.
        Bindings b;
        const auto change = b.assign(c.action, c.control);
        EXPECT_TRUE(change.changed);
        EXPECT_EQ(change.tookFrom, c.tookFrom);
        // The control's own kind picks the list to look at; one entry means the old keys or pad
        // controls were replaced, not added to.
        const auto& mine = c.control.onPad() ? b.pad(c.action) : b.keys(c.action);
        ASSERT_EQ(mine.size(), 1u);
        EXPECT_EQ(mine.front(), c.control);
        // An empty text starts with the terminating zero, so cases that take from nobody skip
        // these checks.
        if (*c.tookFrom) {
            const auto& theirs = c.control.onPad() ? b.pad(c.tookFrom) : b.keys(c.tookFrom);
            EXPECT_EQ(std::find(theirs.begin(), theirs.end(), c.control), theirs.end());
            if (*c.otherNowHas) {
                // Must stop the test here, because front() on an empty list is undefined.
                ASSERT_FALSE(theirs.empty());
                EXPECT_EQ(theirs.front().text(), c.otherNowHas);
            }
        }
        // The other kind of control is untouched.
        const auto& other = c.control.onPad() ? b.keys(c.action) : b.pad(c.action);
        // The bindings began as defaults, so the list of the other kind must still equal the
        // action's standard entry.
        const engine::ActionInfo* info = engine::findAction(c.action);
        EXPECT_EQ(other, c.control.onPad() ? info->keys : info->pad);
    }
}

// The mouse axes follow the mouse, and without one the pad's right stick by the frame's time.
TEST(Actions, TheRightStickLooksRoundLikeTheMouse) {
    // Mouse motion counts a tenth per unit with Y turned over: (20, -10) reads as 2 and 1.
    Input in;
    in.addMouseMotion({20, -10});
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 2.0f);
    EXPECT_FLOAT_EQ(in.axis("Mouse Y"), 1.0f);
    in.endFrame();
    in.setPadAxis("rightx", 1.0f);
    in.setPadAxis("righty", -0.5f);  // pushed up
    // The stick turns at 8 a second at full push: 8 x 1.0 x 0.5 s is 4, and half a push up gives
    // 2. Scaling by the frame's time keeps the turn the same at any frame rate.
    in.beginFrame(0.5f);
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 4.0f);
    EXPECT_FLOAT_EQ(in.axis("Mouse Y"), 2.0f);
    in.beginFrame(0.25f);
    EXPECT_FLOAT_EQ(in.axis("Mouse X"), 2.0f) << "half the time, half the turn";
}

TEST(Actions, ARemappedKeyDrivesAndTheOldOneNoLonger) {
    Input in;
    // Only the key list changes. W stays held to show that it no longer counts, and the pad list
    // is still the default, which is why the label can turn to RT below.
    in.bindings().assign("accelerate", Binding::key("i"));
    in.setKey("w", true);
    EXPECT_FLOAT_EQ(in.axis("Vertical"), 0.0f);
    in.setKey("i", true);
    EXPECT_FLOAT_EQ(in.axis("Vertical"), 1.0f);
    EXPECT_EQ(in.actionLabel("accelerate"), "I");
    // This press is there to make the pad the device in use; the label follows the last device
    // touched.
    in.setPadButton("dpup", true);
    EXPECT_EQ(in.actionLabel("accelerate"), "RT") << "the pad in use names its own control";
}

// Catches the log in memory so tests can compare exact lines. The log is shared by the whole
// program, so lines from earlier tests are dropped first; the store is new for each test.
class StoredBindings : public ::testing::Test {
protected:
    StoredBindings() {
        engine::Log::clearSinks();
        engine::Log::toMemory();
        engine::Log::clearMemory();
    }
    engine::Store store;
};

TEST_F(StoredBindings, SurviveAReadBackAndGoOnReset) {
    Bindings b;
    // Given a store, assign also writes the action that lost the control: handbrake takes W, so
    // accelerate is saved as "up" alone.
    b.assign("handbrake", Binding::key("w"), &store);
    b.assign("back", Binding::button("y"), &store);
    EXPECT_EQ(store.getString("binding.handbrake.keys"), "w");
    EXPECT_EQ(store.getString("binding.accelerate.keys"), "up");
    EXPECT_EQ(store.getString("binding.back.pad"), "y");
    EXPECT_FALSE(store.has("binding.steer_left.keys")) << "defaults are not written";

    // A second object stands in for the next run of the game: it knows only what the store holds.
    Bindings read;
    read.load(store);
    for (const auto& a : engine::standardActions()) {
        SCOPED_TRACE(a.id);
        EXPECT_EQ(read.keys(a.id), b.keys(a.id));
        EXPECT_EQ(read.pad(a.id), b.pad(a.id));
    }
    EXPECT_TRUE(engine::Log::memoryLines().empty());

    read.resetAll(&store);
    EXPECT_TRUE(read.isDefault());
    // rfind with position 0 looks only at the start of the key, so this checks for the prefix and
    // not for the word anywhere inside.
    for (const auto& [key, value] : store.values())
        EXPECT_NE(key.rfind("binding.", 0), 0u) << key << " stays in the store";
}

TEST_F(StoredBindings, AnUnknownControlIsDroppedWithOneLineAndTheDefaultUsed) {
    struct Case {
        const char* key;
        const char* stored;  // null: an int instead of a text
        const char* line;
    };
    const Case cases[] = {
        {"binding.accelerate.keys", "i,warp",
         "binding binding.accelerate.keys names an unknown key \"warp\": the default is used"},
        {"binding.accelerate.pad", "a,righttrigger*",
         "binding binding.accelerate.pad names an unknown pad control \"righttrigger*\": the "
         "default is used"},
        {"binding.accelerate.keys", nullptr,
         "binding binding.accelerate.keys names an unknown key \"(not a text)\": the default is "
         "used"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        // The lines are compared as a whole list, so those of the previous case must go first.
        engine::Log::clearMemory();
        engine::Store s;
        if (c.stored)
            s.setString(c.key, c.stored);
        else
            s.setInt(c.key, 7);
        s.setString("binding.handbrake.keys", "k");
        Bindings b;
        b.load(s);
        EXPECT_EQ(engine::Log::memoryLines(), std::vector<std::string>{c.line});
        EXPECT_EQ(b.all("accelerate"), Bindings().all("accelerate"));
        EXPECT_EQ(b.keys("handbrake"), std::vector<Binding>{Binding::key("k")})
            << "a good binding beside it is kept";
    }
}

TEST_F(StoredBindings, ATakenControlStaysMovedAfterARestart) {
    // Q ends up on both focus_previous and handbrake, which don't clash, while awd gets
    // handbrake's old Space. Loading has to keep that sharing and must not give awd its default Q
    // back.
    Bindings b;
    b.assign("focus_previous", Binding::key("q"), &store);  // takes Q from nothing it clashes
    b.assign("handbrake", Binding::key("q"), &store);       // driving: awd loses Q
    EXPECT_EQ(b.keys("awd"), std::vector<Binding>{Binding::key("space")});
    Bindings read;
    read.load(store);
    EXPECT_EQ(read.keys("awd"), b.keys("awd"));
    EXPECT_EQ(read.keys("focus_previous"), std::vector<Binding>{Binding::key("q")});
}

}  // namespace
