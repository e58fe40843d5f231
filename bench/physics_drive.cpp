// A headless frame of the test track: one vehicle on autopilot, 200 trigger volumes along the
// way, one physics step per frame.
#include <benchmark/benchmark.h>

#include <memory>

#include "app/game.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/scene/scene_file.h"
#include "vehicle/autopilot.h"
#include "vehicle/register.h"

namespace {

void BM_TrackFrameWith200Triggers(benchmark::State& state) {
    engine::Log::clearSinks();
    engine::Engine e;
    app::registerAll();
    e.addSystem(std::make_unique<engine::PhysicsSystem>(e));
    engine::SceneFiles files(FT_CONTENT_DIR);
    files.loadInto(e, "scenes/test_track.json");
    for (int i = 0; i < 200; ++i) {
        auto* o = e.createObject("Volume" + std::to_string(i));
        // A grid of 20 columns and 10 rows centred near the origin: x runs from -120 to 108 in
        // steps of 12, z from -110 to 106 in steps of 24. Volume 199 lands at (108, 1, 106).
        o->transform().setPosition(
            {static_cast<float>(i % 20) * 12 - 120, 1, static_cast<float>(i / 20) * 24 - 110});
        auto* c = o->addComponent<engine::BoxCollider>();
        c->size = {3, 2, 3};
        c->isTrigger = true;
    }
    // The scene must hold /Autopilot with this component, since both pointers are used directly.
    e.findPath("/Autopilot")->getComponent<vehicle::Autopilot>()->Engage();
    // 100 frames of 0.02 s are two simulated seconds, kept out of the timing.
    for (int i = 0; i < 100; ++i)
        e.frame(0.02f);  // rolling before the clock starts
    for (auto _ : state)
        e.frame(0.02f);
    // Read back from the physics system rather than written as 200, so the report shows what was
    // really registered.
    state.counters["triggers"] =
        static_cast<double>(e.system<engine::PhysicsSystem>()->triggerCount());
}
BENCHMARK(BM_TrackFrameWith200Triggers)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
