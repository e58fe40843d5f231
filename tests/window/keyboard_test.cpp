// Keys through a real window: SDL key events pushed onto its queue reach the engine under the
// names the window gives them, and Shift+Tab walks the UI focus backwards. Runs only where a
// display exists (xvfb-run); skipped otherwise.
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/core/engine.h"
#include "engine/ui/ui.h"
#include "engine/window/window.h"

namespace engine {
namespace {

// Owns an engine and a hidden window. key() puts an event on SDL's queue, and the engine learns of
// it when frame() pumps that queue and steps the engine once.
class Keyboard : public ::testing::Test {
public:
    Engine engine;
    std::unique_ptr<Window> window;

    void SetUp() override {
        const char* display = std::getenv("DISPLAY");
        // A skip returns before the window is made, so TearDown then resets a null pointer, which
        // does nothing.
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
        registerCoreComponents();
        WindowOptions o;
        o.width = 160;
        o.height = 90;
        o.vsync = false;
        o.visible = false;
        window = std::make_unique<Window>(o);
    }
    void TearDown() override { window.reset(); }

    void key(SDL_Keycode k, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.sym = k;
        e.key.keysym.scancode = SDL_GetScancodeFromKey(k);
        SDL_PushEvent(&e);
    }
    void frame() {
        window->pump(engine);
        engine.frame(1.0f / 60.0f);
    }
    Button* button(const char* name, Object* canvas, Vec2 at) {
        auto* o = engine.createObject(name, canvas);
        auto* r = o->addComponent<UIRect>();
        r->anchorMin = r->anchorMax = {0, 0};
        r->position = at;
        r->size = {100, 50};
        o->addComponent<Image>();
        return o->addComponent<Button>();
    }
};

TEST_F(Keyboard, ShiftTabFromTheWindowMovesTheFocusBack) {
    auto* canvas = engine.createObject("Canvas");
    canvas->addComponent<Canvas>();
    button("A", canvas, {200, 100});
    button("B", canvas, {640, 360});
    button("C", canvas, {1000, 600});
    // Presses Tab, with Shift put down before it, then lets both go; the engine gets one frame for
    // the press and one for the release. A shift of 0 means a plain Tab. The focus is read after
    // the second frame.
    auto tab = [&](SDL_Keycode shift) {
        if (shift) key(shift, true);
        key(SDLK_TAB, true);
        frame();
        key(SDLK_TAB, false);
        if (shift) key(shift, false);
        frame();
        return engine.ui().focus();
    };
    const Button* first = tab(0);
    const Button* second = tab(0);
    ASSERT_NE(first, nullptr);
    // Two plain Tabs must land on different buttons, or a step back could not be told from
    // standing still.
    ASSERT_NE(first, second);
    for (SDL_Keycode shift : {SDLK_LSHIFT, SDLK_RSHIFT}) {
        SCOPED_TRACE(SDL_GetKeyName(shift));
        EXPECT_EQ(tab(shift), first) << "Shift+Tab went on instead of back";
        // Going on to the second button again gives the right Shift the same start as the left,
        // and shows that Shift was let go.
        EXPECT_EQ(tab(0), second);
    }
}

}  // namespace
}  // namespace engine
