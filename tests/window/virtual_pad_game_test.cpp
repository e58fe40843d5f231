// The game with a pad and nothing else: SDL's virtual gamepad, plugged in while the window
// runs, drives a level, finds its way round the main menu and rebinds a button on the controls
// screen, every press passing through SDL's events and the window as a real pad's would.
// Runs only where a display exists (xvfb-run); skipped otherwise.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "app/game.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_file.h"
#include "engine/store/store.h"
#include "engine/ui/controls_screen.h"
#include "engine/ui/ui.h"
#include "engine/window/window.h"
#include "game/play_scene_code.h"
#include "menus/main_menu_script.h"
#include "vehicle/steering_settings.h"

namespace {

class PadAlone : public ::testing::Test {
public:
    engine::Engine engine;
    engine::SceneFiles files{FT_CONTENT_DIR};
    std::unique_ptr<engine::Window> window;
    bool joysticks = false;
    int device = -1;
    SDL_Joystick* pad = nullptr;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
        engine::Log::clearSinks();
        engine::Log::toMemory();
        engine::Log::clearMemory();
        vehicle::SteeringSettings::reset();
        app::registerAll();
        const auto store = std::filesystem::path(testing::TempDir()) / "pad_alone.json";
        std::filesystem::remove(store);
        engine.setStore(std::make_unique<engine::Store>(store.string()));
        engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
        engine.addSystem(
            std::make_unique<engine::AudioSystem>(engine, engine::AudioSystem::Device::Null));
        engine.settings().loadFile(files.contentDir() + "/settings.json");
        engine.scenes().setBuildList(files.readBuildList());
        engine.scenes().setLoader(files.loader());

        // SDL drops pad events while none of its windows has the focus, and without a window
        // manager (Xvfb) nothing gives it to ours.
        SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
        engine::WindowOptions o;
        o.width = 320;
        o.height = 180;
        o.vsync = false;
        o.visible = false;
        window = std::make_unique<engine::Window>(o);
        joysticks = SDL_InitSubSystem(SDL_INIT_JOYSTICK) == 0;
        ASSERT_TRUE(joysticks) << SDL_GetError();
        frames(3);  // the window opens its pads after its first frame: this one comes later
        ASSERT_FALSE(engine.input().padConnected());
        plugIn();
    }
    void TearDown() override {
        unplug();
        if (joysticks) SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
        window.reset();
    }

    void plugIn() {
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "test pad";
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        pad = SDL_JoystickOpen(device);
        ASSERT_NE(pad, nullptr) << SDL_GetError();
        // A virtual trigger spans the whole axis range: it rests at its lowest value.
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        frames(2);
    }
    void unplug() {
        if (pad) SDL_JoystickClose(pad);
        pad = nullptr;
        if (device >= 0) SDL_JoystickDetachVirtual(device);
        device = -1;
    }

    // Frames as the game runs them: the window's events first.
    void frames(int n) {
        for (int i = 0; i < n; ++i) {
            SDL_JoystickUpdate();
            window->pump(engine);
            engine.frame(1.0f / 60.0f);
        }
    }
    void tap(SDL_GameControllerButton b) {
        SDL_JoystickSetVirtualButton(pad, b, 1);
        frames(1);
        SDL_JoystickSetVirtualButton(pad, b, 0);
        frames(1);
    }
    void load(const char* scene) {
        engine.loadSceneNow(engine.scenes().indexOf(scene));
        frames(2);
    }
};

TEST_F(PadAlone, PluggedInAndOutWhileTheGameRuns) {
    EXPECT_TRUE(engine.input().padConnected());
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_X, 1);
    frames(1);
    EXPECT_TRUE(engine.input().action("handbrake"));
    unplug();
    frames(2);
    EXPECT_FALSE(engine.input().padConnected());
    EXPECT_FALSE(engine.input().action("handbrake")) << "a pad pulled out lets go";
    plugIn();
    EXPECT_TRUE(engine.input().padConnected());
}

TEST_F(PadAlone, TheRightTriggerDrivesALevel) {
    engine.store().setInt("level_num", 0);
    load("level1");
    auto* controller = game::play_scene_code::instance;
    ASSERT_NE(controller, nullptr);
    engine::Object* car = controller->cars[0];
    const engine::Vec3 start = car->transform().position();
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767);
    frames(180);
    SDL_JoystickSetVirtualAxis(pad, SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
    const engine::Vec3 moved = car->transform().position() - start;
    EXPECT_GT(glm::length(engine::Vec2{moved.x, moved.z}), 5.0f) << "three seconds of throttle";
    // B pauses the level, B again resumes it.
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(controller->PausePanel->activeSelf());
    EXPECT_FLOAT_EQ(engine.time().scale(), 0.0f);
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(controller->PausePanel->activeSelf());
}

TEST_F(PadAlone, FindsItsWayRoundTheMainMenu) {
    load("MainMenu");
    auto* menu = engine.firstLive<menus::Main_Menu_Script>();
    ASSERT_NE(menu, nullptr);
    // A shows where the focus is, the shoulders move it, A presses.
    tap(SDL_CONTROLLER_BUTTON_A);
    ASSERT_NE(engine.ui().focus(), nullptr);
    for (int i = 0; i < 12 && engine.ui().focus()->object().name() != "SettingsButton"; ++i)
        tap(SDL_CONTROLLER_BUTTON_RIGHTSHOULDER);
    ASSERT_EQ(engine.ui().focus()->object().name(), "SettingsButton");
    tap(SDL_CONTROLLER_BUTTON_A);
    EXPECT_TRUE(menu->settingpanel->activeSelf());
    // B closes the settings, then asks to quit, then takes the question back.
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(menu->settingpanel->activeSelf());
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_TRUE(menu->quit_canvas->activeSelf());
    tap(SDL_CONTROLLER_BUTTON_B);
    EXPECT_FALSE(menu->quit_canvas->activeSelf());
}

TEST_F(PadAlone, RebindsAButtonOnTheControlsScreen) {
    load("MainMenu");
    engine::Object* panel = engine.findPath("/Canvas/ControlsPanel");
    ASSERT_NE(panel, nullptr);
    // Any press makes the pad the device in use: the screen opens with the focus on the first
    // row's pad cell (steer left).
    tap(SDL_CONTROLLER_BUTTON_X);
    panel->getComponent<engine::ControlsScreen>()->Open();
    frames(1);
    ASSERT_NE(engine.ui().focus(), nullptr);
    EXPECT_EQ(engine.ui().focus()->object().path(), "/Canvas/ControlsPanel/Card/List/Row0/Pad");
    tap(SDL_CONTROLLER_BUTTON_A);
    tap(SDL_CONTROLLER_BUTTON_Y);
    EXPECT_EQ(engine.store().getString("binding.steer_left.pad"), "y");
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_Y, 1);
    frames(1);
    EXPECT_FLOAT_EQ(engine.input().axis("Horizontal"), -1.0f) << "Y steers left now";
    SDL_JoystickSetVirtualButton(pad, SDL_CONTROLLER_BUTTON_Y, 0);
    frames(1);
}

}  // namespace
