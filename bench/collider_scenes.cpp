// Loading and unloading a scene of many boxes: each a static collider of its own. Unload
// used to scan every other collider per removed one; both ways should grow linearly.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "app/game.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/scene/scene_file.h"

namespace {

namespace fs = std::filesystem;

// A content folder with "Boxes" (n colliders on a grid) and "Empty".
fs::path writeScenes(long n) {
    fs::path dir = fs::temp_directory_path() /
                   ("ft-bench-colliders-" + std::to_string(::getpid()) + "-" + std::to_string(n));
    fs::create_directories(dir);
    std::ofstream boxes(dir / "boxes.json");
    boxes << R"({"objects": [)";
    for (long i = 0; i < n; ++i)
        boxes << (i ? "," : "") << R"({"name": "B)" << i << R"(", "position": [)" << (i % 300) * 3
              << ", 0, " << (i / 300) * 3 << R"(], "components": [{"type": "BoxCollider"}]})";
    boxes << "]}";
    std::ofstream(dir / "empty.json") << R"({"objects": []})";
    return dir;
}

struct Scenes {
    explicit Scenes(long n) : dir(writeScenes(n)), files(dir.string()) {
        engine::Log::clearSinks();
        app::registerAll();
        e.addSystem(std::make_unique<engine::PhysicsSystem>(e));
        e.scenes().setBuildList({{"Empty", "empty.json"}, {"Boxes", "boxes.json"}});
        e.scenes().setLoader(files.loader());
        e.loadSceneNow(0);
        e.frame(0.02f);
    }
    ~Scenes() { fs::remove_all(dir); }
    double seconds(int scene) {
        auto t0 = std::chrono::steady_clock::now();
        e.loadSceneNow(scene);
        auto t1 = std::chrono::steady_clock::now();
        e.frame(0.02f);  // the physics world takes the change in its first step
        auto t2 = std::chrono::steady_clock::now();
        change = std::chrono::duration<double>(t1 - t0).count();
        step = std::chrono::duration<double>(t2 - t1).count();
        // The steps after: Bullet moves the new boxes to its still tree over them.
        settle = 0;
        for (int i = 0; i < 5; ++i) {
            auto a = std::chrono::steady_clock::now();
            e.frame(0.02f);
            settle = std::max(
                settle,
                std::chrono::duration<double>(std::chrono::steady_clock::now() - a).count());
        }
        return change + step;
    }
    double change = 0, step = 0, settle = 0;
    fs::path dir;
    engine::Engine e;
    engine::SceneFiles files;
};

void BM_LoadColliders(benchmark::State& state) {
    Scenes s(state.range(0));
    for (auto _ : state) {
        state.SetIterationTime(s.seconds(1));
        state.counters["change_ms"] = s.change * 1e3;
        state.counters["step_ms"] = s.step * 1e3;
        state.counters["next_steps_max_ms"] = s.settle * 1e3;
        s.seconds(0);
    }
    state.counters["colliders"] = static_cast<double>(state.range(0));
}

void BM_UnloadColliders(benchmark::State& state) {
    Scenes s(state.range(0));
    for (auto _ : state) {
        s.seconds(1);
        for (int i = 0; i < 10; ++i)
            s.e.frame(0.02f);  // the scene is played a moment before it goes
        state.SetIterationTime(s.seconds(0));
    }
    state.counters["change_ms"] = s.change * 1e3;
    state.counters["step_ms"] = s.step * 1e3;
    state.counters["colliders"] = static_cast<double>(state.range(0));
}

BENCHMARK(BM_LoadColliders)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnloadColliders)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
