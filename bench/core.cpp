// The engine's own costs: a frame of many trivial scripts, loading a large scene file, and
// the whole-state hash of a large world.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/state_hash.h"
#include "engine/scene/scene_file.h"
#include "engine/ui/ui.h"

namespace {

class Spinner final : public engine::Component {
public:
    float angle = 0;
    static void describe(engine::ComponentType<Spinner>& t) { t.field("angle", &Spinner::angle); }

private:
    void update() override { angle += 1.0f; }
};

void registerOnce() {
    engine::registerCoreComponents();
    engine::Registry::global().add<Spinner>("Spinner");
}

// One frame with 10,000 objects, each with a trivial update.
void FrameWithTenThousandObjects(benchmark::State& state) {
    registerOnce();
    engine::Log::clearSinks();
    engine::Engine e;
    for (int i = 0; i < 10000; ++i) {
        // Not "o" + to_string(i): GCC 12 at -O3 warns falsely (-Wrestrict) on char* + string&&.
        std::string name = "o";
        name += std::to_string(i);
        e.createObject(name)->addComponent<Spinner>();
    }
    e.frame(1.0f / 60);
    for (auto _ : state)
        e.frame(1.0f / 60);
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(FrameWithTenThousandObjects)->Unit(benchmark::kMicrosecond);

// Loading a scene file of 5,000 objects (JSON parsing, templates, components, references).
void LoadFiveThousandObjects(benchmark::State& state) {
    registerOnce();
    engine::Log::clearSinks();
    namespace fs = std::filesystem;
    fs::path dir = fs::temp_directory_path() / "ft-bench-scene";
    fs::create_directories(dir);
    {
        std::ofstream out(dir / "big.json");
        out << R"({"templates": {"Post": {"components": [{"type": "Spinner", "angle": 2},
                   {"type": "ObjectSwitch", "target": "Flag"}],
                   "children": [{"name": "Flag", "position": [0, 2, 0]}]}},
                   "objects": [)";
        for (int i = 0; i < 2500; ++i)
            out << (i ? "," : "") << R"({"template": "Post", "name": "P)" << i
                << R"(", "position": [)" << i << ", 0, 1]}";
        out << "]}";
    }
    engine::Engine e;
    e.scenes().setBuildList({{"big", "big.json"}});
    for (auto _ : state) {
        // A fresh reader each time: its cache would otherwise skip the parsing.
        engine::SceneFiles files(dir.string());
        e.scenes().setLoader(files.loader());
        e.loadSceneNow(0);
    }
    fs::remove_all(dir);
}
BENCHMARK(LoadFiveThousandObjects)->Unit(benchmark::kMillisecond);

// The state hash of 10,000 objects, each with a component of one field: what --state-hash
// and a replay's end cost (once a run), and a scenario's state-hash each time.
void StateHashOfTenThousandObjects(benchmark::State& state) {
    registerOnce();
    engine::Log::clearSinks();
    engine::Engine e;
    for (int i = 0; i < 10000; ++i) {
        std::string name = "o";
        name += std::to_string(i);
        e.createObject(name)->addComponent<Spinner>();
    }
    e.frame(1.0f / 60);
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::stateHash(e));
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(StateHashOfTenThousandObjects)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
