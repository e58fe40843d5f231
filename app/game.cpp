#include "app/game.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/scenario/scenario.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/ui.h"

namespace app {

namespace fs = std::filesystem;

void registerAll() {
    engine::registerCoreComponents();
}

namespace {

std::string contentDir(const Options& o) {
    if (!o.contentDir.empty()) return o.contentDir;
    if (const char* env = std::getenv("FT_CONTENT"); env && *env) return env;
    return FT_CONTENT_DIR;
}

bool haveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int startScene(engine::Engine& engine, const std::string& which) {
    if (which.empty()) {
        engine.loadSceneNow(0);
        return 0;
    }
    int index = engine.scenes().indexOf(which);
    if (index < 0) {
        char* end = nullptr;
        long n = std::strtol(which.c_str(), &end, 10);
        if (end && *end == '\0' && n >= 0 &&
            n < static_cast<long>(engine.scenes().buildList().size()))
            index = static_cast<int>(n);
    }
    if (index < 0) {
        std::cerr << "farm-tractor: no scene \"" << which << "\" in the build list\n";
        return 2;
    }
    engine.loadSceneNow(index);
    return 0;
}

}  // namespace

int run(const Options& o) {
    const bool scenario = !o.script.empty();
    if (!o.headless && !scenario && !haveDisplay()) {
        std::cerr << "farm-tractor: no display found; run it as `xvfb-run ./play` or with "
                     "--headless\n";
        return 2;
    }
    engine::Log::clearSinks();
    engine::Log::toMemory();
    if (!scenario) engine::Log::toConsole();
    if (!o.log.empty() && !engine::Log::toFile(o.log)) {
        std::cerr << "farm-tractor: cannot write the log file " << o.log << "\n";
        return 2;
    }

    engine::Engine engine;
    registerAll();

    std::string data = o.dataDir.empty() ? engine::Store::defaultFolder() : o.dataDir;
    std::string storeFile = data + "/" + engine::Store::kFileName;
    if (o.freshData) {
        std::error_code ec;
        fs::remove(storeFile, ec);
    }
    engine.setStore(std::make_unique<engine::Store>(storeFile));

    engine::SceneFiles files(contentDir(o));
    try {
        engine.settings().loadFile(files.contentDir() + "/settings.json");
        engine.scenes().setBuildList(files.readBuildList());
        engine.scenes().setLoader(files.loader());
        if (scenario) {
            engine::ScenarioRunner runner(engine, files);
            return runner.run(o.script);
        }
        if (int status = startScene(engine, o.scene)) return status;

        const float dt = 1.0f / static_cast<float>(o.fps);
        for (long frame = 0; o.frames < 0 || frame < o.frames; ++frame) {
            engine.frame(dt);
            if (engine.platform().quitRequested()) break;
        }
    } catch (const engine::SceneFileError& e) {
        std::cerr << "farm-tractor: " << e.what() << "\n";
        return 2;
    } catch (const std::runtime_error& e) {
        std::cerr << "farm-tractor: " << e.what() << "\n";
        return 2;
    }
    engine.store().flush();
    return 0;
}

}  // namespace app
