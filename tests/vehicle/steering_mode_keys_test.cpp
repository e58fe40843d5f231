/*
 * Presses the number keys one after another and checks that each sets the shared steering mode and
 * that the label, a text on the same object, names it.
 */
#include <gtest/gtest.h>

#include "app/game.h"
#include "engine/input/input.h"
#include "tests/support/engine_fixture.h"
#include "vehicle/steering_mode_keys.h"
#include "vehicle/steering_settings.h"

namespace {

class ModeKeys : public testing_support::EngineTest {
protected:
    ModeKeys() {
        app::registerAll();
        // The settings are static and outlive the engine, so they are reset before and after each
        // test.
        vehicle::SteeringSettings::reset();
        auto* o = engine.createObject("Keys");
        label = o->addComponent<engine::Text>();
        keys = o->addComponent<vehicle::SteeringModeKeys>();
        keys->label = label;
    }
    ~ModeKeys() override { vehicle::SteeringSettings::reset(); }
    // The frame after the release lets the key be seen as up, so the next press starts afresh.
    void press(const char* key) {
        engine.input().setKey(key, true);
        frames(1);
        engine.input().setKey(key, false);
        frames(1);
    }
    engine::Text* label;
    vehicle::SteeringModeKeys* keys;
};

TEST_F(ModeKeys, NumberKeysPickTheModeAndTheLabelSaysWhich) {
    using Mode = vehicle::SteeringSettings::Mode;
    struct Case {
        const char* key;
        Mode mode;
        // Key 1 comes last, so tilt has to be picked from wheel mode and cannot pass by being set
        // already.
        const char* words;
    } cases[] = {{"2", Mode::Buttons, "on-screen buttons"},
                 {"3", Mode::Wheel, "on-screen wheel"},
                 {"1", Mode::Tilt, "tilt"}};
    for (const Case& c : cases) {
        press(c.key);
        EXPECT_EQ(vehicle::SteeringSettings::mode(), c.mode) << c.key;
        EXPECT_NE(label->text.find(std::string("Steering: ") + c.words), std::string::npos)
            << label->text;
    }
}

}  // namespace
