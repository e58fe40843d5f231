// The browser's start: the page calls main with the arguments of its address (?script=... is
// --script ...), after mounting the saved progress from IndexedDB at /saved. A scenario plays
// to its end inside main; play runs one frame per browser animation frame.
#include <emscripten.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/game.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/input/input.h"
#include "engine/platform/platform.h"
#include "engine/scenario/scenario.h"
#include "engine/scenario/selectors.h"
#include "engine/scene/scene_file.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"
#include "engine/window/browser.h"

namespace {

app::Session* gSession = nullptr;

// clang-format off (JavaScript)

// What the page's tests read: frames run, each one's work in milliseconds, and the scale the
// 3D picture is drawn at.
EM_JS(void, ft_frame_done, (double workMs, double scale), {
    Module.ftFrames = (Module.ftFrames || 0) + 1;
    Module.ftScale = scale;
    const times = Module.ftFrameTimes || (Module.ftFrameTimes = []);
    times.push(workMs);
    if (times.length > 600) times.shift();
    if (Module.ftFrames == 1) {
        Module.ftFirstFrame = performance.now();
        console.log("farm-tractor: first frame shown");
        if (Module.onFirstFrame) Module.onFirstFrame();
    }
    if (Module.ftOnFrame) Module.ftOnFrame();
});

// Quitting leaves the page for the one before it, where there is one (the history holds the
// page's own entry and the back button's guard above it); else the page plays on.
EM_JS(void, ft_leave_page, (), { history.go(history.state && history.state.ftGuard ? -2 : -1); });

EM_JS(void, ft_run_over, (int status), {
    console.log("farm-tractor: the run ended with status " + status);
    if (Module.onRunOver) Module.onRunOver(status);
});

// A test driver holds the game before frame Module.ftHoldAt while it reads where things are and
// puts its input in; with --steady-frames its drive then plays frame for frame the same on a
// busy machine as on a quiet one.
EM_JS(int, ft_held, (), {
    return typeof Module.ftHoldAt == "number" && (Module.ftFrames || 0) >= Module.ftHoldAt ? 1 : 0;
});

// clang-format on

void frame() {
    if (ft_held()) return;
    const auto began = std::chrono::steady_clock::now();
    if (gSession->step(false)) {
        ft_frame_done(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - began)
                .count(),
            gSession->resolutionScale());
        return;
    }
    engine::Engine& engine = gSession->engine();
    // A page cannot close its tab: "quit" leaves for the page before, or goes back to the
    // main menu when there is none.
    if (engine.platform().quitRequested()) {
        engine.platform().clearQuit();
        engine.scenes().loadScene(0);
        ft_leave_page();
        return;
    }
    emscripten_cancel_main_loop();
    ft_run_over(gSession->finish());
}

}  // namespace

// Hooks for the browser tests: where a UI element is on screen ("x y w h" in canvas pixels,
// empty when it is not shown).
extern "C" EMSCRIPTEN_KEEPALIVE const char* ft_ui_rect(const char* path) {
    static std::string out;
    out.clear();
    if (!gSession) return out.c_str();
    engine::Engine& engine = gSession->engine();
    engine::Object* o = engine.findPath(path);
    const engine::UIItem* item = o ? engine.ui().itemOf(*o) : nullptr;
    if (item) {
        char buf[96];
        std::snprintf(buf, sizeof buf, "%g %g %g %g", item->rect.x, item->rect.y, item->rect.w,
                      item->rect.h);
        out = buf;
    }
    return out.c_str();
}

// What a UI element's text says, for the browser tests' reports (empty when it has none).
extern "C" EMSCRIPTEN_KEEPALIVE const char* ft_text(const char* path) {
    static std::string out;
    out.clear();
    engine::Object* o = gSession ? gSession->engine().findPath(path) : nullptr;
    if (auto* t = o ? o->getComponent<engine::Text>() : nullptr) out = t->text;
    return out.c_str();
}

// Where an object is and where it faces, for the browser tests' drivers: "x y z heading"
// (heading in degrees from +z towards +x), empty when the selector (as in a scenario) names
// nothing.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ft_pose(const char* selector) {
    static std::string out;
    out.clear();
    if (!gSession) return out.c_str();
    engine::scenario::Selectors sel{gSession->engine(), [](const std::string&) {}};
    engine::Object* o = sel.object(selector, false);
    if (!o) return out.c_str();
    const engine::Vec3 p = o->transform().position();
    const engine::Vec3 f = o->transform().rotation() * engine::Vec3(0, 0, 1);
    char buf[128];
    std::snprintf(buf, sizeof buf, "%g %g %g %g", p.x, p.y, p.z,
                  glm::degrees(std::atan2(f.x, f.z)));
    out = buf;
    return out.c_str();
}

// The back button of the phone or the browser: the game's one back stack, as Escape and the
// pad's B reach it.
extern "C" EMSCRIPTEN_KEEPALIVE void ft_back() {
    if (gSession) gSession->engine().input().pressAction("back");
}

// The page is hidden or shown, or turned to portrait on a phone: a level in play pauses.
extern "C" EMSCRIPTEN_KEEPALIVE void ft_background(int paused) {
    if (gSession) gSession->engine().setApplicationPaused(paused != 0);
}

// Plays scenario lines (expectations, mostly) on the running game; returns the scenario's
// status: 0 when every check held.
extern "C" EMSCRIPTEN_KEEPALIVE int ft_check(const char* lines) {
    if (!gSession) return 2;
    engine::Engine& engine = gSession->engine();
    const bool live = engine.platform().live();
    // A scenario starts on its own 1280 x 720 screen; the page's stays what the page is.
    const engine::Vec2 screen = engine.input().screenSize();
    const float density = engine.ui().density();
    engine::ScenarioRunner runner(engine, gSession->files());
    const int status = runner.runText(lines, "check");
    engine.platform().setLive(live);  // the runner keeps its requests in the process
    engine.input().setScreenSize(screen);
    engine.ui().setDensity(density);
    return status;
}

// What the player can see to press and read, for the browser tests: one line per shown
// button ("button PATH W H", canvas pixels) and label ("text PATH FONT", its font size in
// canvas pixels), leaving out the ads and what a screen-wide layer covers.
extern "C" EMSCRIPTEN_KEEPALIVE const char* ft_ui_controls() {
    static std::string out;
    out.clear();
    if (!gSession) return out.c_str();
    engine::UI& ui = gSession->engine().ui();
    const auto& items = ui.layout();
    char buf[64];
    for (std::size_t i = ui.firstUncovered(); i < items.size(); ++i) {
        const engine::UIItem& it = items[i];
        const std::string path = it.object->path();
        if (path.rfind("/AdOverlay", 0) == 0) continue;  // the ads' own overlay
        if (auto* b = it.object->getComponent<engine::Button>(); b && b->live()) {
            std::snprintf(buf, sizeof buf, " %g %g\n", it.rect.w, it.rect.h);
            out += "button " + path + buf;
        }
        if (auto* t = it.object->getComponent<engine::Text>(); t && t->live() && !t->text.empty()) {
            std::snprintf(buf, sizeof buf, " %g\n", t->fontSize * it.scale);
            out += "text " + path + buf;
        }
    }
    return out.c_str();
}

int main(int argc, char** argv) {
    // The page always has Web Audio; SDL plays through it (started at the first gesture).
    setenv("SDL_AUDIODRIVER", "emscripten", 0);
    app::Options options;
    if (auto status = app::parseOptions(argc, argv, options)) return *status;
    // A scenario from the address plays on saved progress of its own, fresh each time, so a
    // link can never change the player's.
    options.dataDir = options.script.empty() ? "/saved" : "/saved/scenario";
    options.freshData = !options.script.empty();
    static app::Session session(options);  // lives as long as the page
    gSession = &session;
    session.onStoreOpened([](engine::Engine& e) { engine::syncStoreToBrowser(e.store()); });
    if (auto status = session.start()) {
        ft_run_over(*status);
        return *status;
    }
    engine::connectBrowser(session.engine());
    emscripten_set_main_loop(frame, 0, false);
    return 0;
}
