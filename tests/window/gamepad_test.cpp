// Gamepads through a real window: SDL's virtual gamepad stands in for a device, so the whole
// path is tested, from the device opening (after the window's first frame) to the engine's
// axes and actions. Runs only where a display exists (xvfb-run); skipped otherwise.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/window/window.h"

namespace engine {
namespace {

// What one control of the pad does to the engine's input.
struct Control {
    const char* name;
    int axis;    // SDL_GameControllerAxis, or -1 for a button
    int button;  // SDL_GameControllerButton when axis is -1
    Sint16 value;
    const char* action;  // the action it holds, or null
    const char* input;   // the axis it moves, or null
    float expected = 0;  // that axis's value
};

void PrintTo(const Control& c, std::ostream* os) {
    *os << c.name;
}

class Gamepad : public ::testing::TestWithParam<Control> {
public:
    Engine engine;
    std::unique_ptr<Window> window;
    bool joysticks = false;
    int device = -1;
    SDL_Joystick* pad = nullptr;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
        // SDL drops pad events while none of its windows has the focus, and without a window
        // manager (Xvfb) nothing gives it to ours.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        WindowOptions o;
        o.width = 160;
        o.height = 90;
        o.vsync = false;
        o.visible = false;
        window = std::make_unique<Window>(o);
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        // The virtual device needs joysticks; the window adds the rest.
        joysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        ASSERT_TRUE(joysticks) << SDL_GetError();
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(device);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        // A virtual trigger spans the whole axis range: it rests at its lowest value.
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    }
    void TearDown() override {
        if (pad) SDL_JoystickClose(pad);
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        if (joysticks) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        window.reset();
    }
    void pump(int times) {
        for (int i = 0; i < times; ++i) {
            SDL_JoystickUpdate();
            window->pump(engine);
        }
    }
};

TEST_P(Gamepad, MovesItsAxisOrHoldsItsAction) {
    const Control& c = GetParam();
    pump(3);  // the first pump opens nothing yet; the pad is there from the second
    EXPECT_TRUE(engine.input().padConnected());
    if (c.action) {
        ASSERT_FALSE(engine.input().action(c.action)) << c.action << " held before the press";
    }
    if (c.axis >= 0)
        SDL_JoystickSetVirtualAxis(pad, c.axis, c.value);
    else
        SDL_JoystickSetVirtualButton(pad, c.button, 1);
    pump(2);
    const Input& in = engine.input();
    if (c.action) {
        EXPECT_TRUE(in.action(c.action)) << c.action << " is not held";
    }
    EXPECT_FALSE(in.anyKeyDown()) << "a pad presses no keys of the keyboard";
    if (c.input) {
        EXPECT_NEAR(in.axis(c.input), c.expected, 0.01f) << c.input;
    }
    // Let go: the key comes up and the axis goes back to rest.
    const bool trigger =
        c.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || c.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT;
    if (c.axis >= 0)
        SDL_JoystickSetVirtualAxis(pad, c.axis, trigger ? -32768 : 0);
    else
        SDL_JoystickSetVirtualButton(pad, c.button, 0);
    pump(2);
    if (c.action) {
        EXPECT_FALSE(in.action(c.action)) << c.action << " stays held";
    }
    if (c.input) {
        EXPECT_NEAR(in.axis(c.input), 0, 0.01f) << c.input;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Mapping, Gamepad,
    ::testing::Values(
        Control{"StickRight", SDL_CONTROLLER_AXIS_LEFTX, 0, 32767, nullptr, "Horizontal", 1},
        Control{"StickUp", SDL_CONTROLLER_AXIS_LEFTY, 0, -32768, nullptr, "Vertical", 1},
        // Past the 0.2 dead zone the stick is rescaled: 0.6 of travel reads 0.5.
        Control{"StickHalfLeft", SDL_CONTROLLER_AXIS_LEFTX, 0, -19660, nullptr, "Horizontal",
                -0.5f},
        Control{"StickInDeadZone", SDL_CONTROLLER_AXIS_LEFTX, 0, 6000, nullptr, "Horizontal", 0},
        Control{"RightTriggerGas", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, 32767, "accelerate",
                "Vertical", 1},
        Control{"LeftTriggerBrake", SDL_CONTROLLER_AXIS_TRIGGERLEFT, 0, 32767, "brake", "Vertical",
                -1},
        // A trigger is as far as it is pressed: half of it is half the throttle.
        Control{"RightTriggerHalfway", SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 0, 0, nullptr, "Vertical",
                0.47f},
        Control{"DpadUpGas", -1, SDL_CONTROLLER_BUTTON_DPAD_UP, 0, "accelerate", "Vertical", 1},
        Control{"AConfirms", -1, SDL_CONTROLLER_BUTTON_A, 0, "confirm", nullptr},
        Control{"BGoesBack", -1, SDL_CONTROLLER_BUTTON_B, 0, "back", nullptr},
        Control{"StartGoesBack", -1, SDL_CONTROLLER_BUTTON_START, 0, "back", nullptr},
        Control{"XHandbrake", -1, SDL_CONTROLLER_BUTTON_X, 0, "handbrake", nullptr},
        Control{"YCamera", -1, SDL_CONTROLLER_BUTTON_Y, 0, "camera", nullptr}),
    [](const ::testing::TestParamInfo<Control>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace engine
