// A pad SDL's database does not know becomes a game pad through the mapping file in the data
// folder: without it the device is no pad, with it its buttons reach the actions by the names
// the file gives them. Runs only where a display exists (xvfb-run); skipped otherwise.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/input/input.h"
#include "engine/window/window.h"

namespace {

TEST(PadMappings, TheDataFoldersFileMakesAnUnknownStickAPad) {
    const char* display = std::getenv("DISPLAY");
    if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    for (bool withFile : {false, true}) {
        SCOPED_TRACE(withFile ? "with the mapping file" : "without it");
        engine::Engine engine;
        ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_JOYSTICK), 0) << SDL_GetError();
        // A plain stick of two buttons, of no kind SDL knows as a pad.
        SDL_VirtualJoystickDesc desc{};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_UNKNOWN;
        desc.nbuttons = 2;
        desc.vendor_id = 0x1209;
        desc.product_id = 0x7a11;
        desc.name = "farm stick";
        const int device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        char guid[64];
        SDL_JoystickGetGUIDString(SDL_JoystickGetDeviceGUID(device), guid, sizeof guid);

        const auto file = std::filesystem::path(testing::TempDir()) / "gamecontrollerdb.txt";
        std::filesystem::remove(file);
        if (withFile) std::ofstream(file) << guid << ",Farm Stick,a:b1,b:b0,platform:Linux,\n";
        engine::WindowOptions o;
        o.width = 160;
        o.height = 90;
        o.vsync = false;
        o.visible = false;
        o.padMappings = file;
        auto window = std::make_unique<engine::Window>(o);
        SDL_Joystick* stick = SDL_JoystickOpen(device);
        ASSERT_NE(stick, nullptr) << SDL_GetError();
        for (int i = 0; i < 3; ++i) {
            SDL_JoystickUpdate();
            window->pump(engine);
        }
        EXPECT_EQ(engine.input().padConnected(), withFile);
        SDL_JoystickSetVirtualButton(stick, 1, 1);
        SDL_JoystickUpdate();
        window->pump(engine);
        EXPECT_EQ(engine.input().action("confirm"), withFile) << "button 1 is the file's A";
        EXPECT_FALSE(engine.input().action("back"));

        SDL_JoystickClose(stick);
        SDL_JoystickDetachVirtual(device);
        window.reset();
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }
}

}  // namespace
