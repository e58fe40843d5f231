// Long play keeps its memory flat: the game as it runs headless (store, physics, audio on the
// null device, the ad SDKs, the in-memory log), switched through its four scenes over and
// over, a few frames in each. Reports how much the resident set grew per thousand scene
// switches, after a warm-up that fills the caches a run keeps for good.
//   build/release/bench/bench_memory_soak [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/game.h"
#include "app/options.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace {

namespace fs = std::filesystem;

// The resident set in kilobytes, from /proc.
long residentKb() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

// Bytes the allocator has handed out and not had back: a leak shows here even while the
// resident set still has room for it.
double heapInUseKb() {
    return static_cast<double>(mallinfo2().uordblks) / 1024.0;
}

void SceneSwitches(benchmark::State& state) {
    const fs::path data = fs::temp_directory_path() / ("ft-soak-" + std::to_string(::getpid()));
    app::Options o;
    o.headless = true;
    o.dataDir = data.string();
    o.freshData = true;
    app::Session session(o);
    if (session.start()) {
        state.SkipWithError("the game did not start");
        return;
    }
    engine::Log::removeSink("console");  // the log still goes to memory, as in every run
    const int scenes = static_cast<int>(session.engine().scenes().buildList().size());
    const int framesEach = static_cast<int>(state.range(0));
    long switches = 0;
    auto play = [&](long n) {
        for (long i = 0; i < n; ++i, ++switches) {
            // The four scenes of the game's road (the test drive is not on it).
            session.engine().loadSceneNow(static_cast<int>(switches % std::min(scenes, 4)));
            for (int f = 0; f < framesEach; ++f)
                session.step(false);
        }
    };
    // Warm-up: until the in-memory log is full (it keeps its last lines only) and the
    // scenes have each been built a good many times.
    play(200);
    while (engine::Log::memorySize() < engine::Log::kMemoryLines)
        play(100);
    double grownKb = 0, heapGrownKb = 0;
    long measured = 0;
    for (auto _ : state) {
        const long before = residentKb();
        const double heapBefore = heapInUseKb();
        play(1000);
        grownKb += static_cast<double>(residentKb() - before);
        heapGrownKb += heapInUseKb() - heapBefore;
        measured += 1000;
    }
    state.counters["heap_growth_kB_per_1000_switches"] =
        heapGrownKb * 1000.0 / static_cast<double>(measured);
    state.counters["rss_kB"] = static_cast<double>(residentKb());
    state.counters["rss_growth_kB_per_1000_switches"] =
        grownKb * 1000.0 / static_cast<double>(measured);
    state.counters["log_lines_kept"] = static_cast<double>(engine::Log::memoryLines().size());
    session.finish();
    std::error_code ec;
    fs::remove_all(data, ec);
}
BENCHMARK(SceneSwitches)->Arg(10)->Iterations(3)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
