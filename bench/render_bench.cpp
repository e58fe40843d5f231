// The renderer's CPU work: building meshes, laying out UI text, stepping particles.
#include <benchmark/benchmark.h>

#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "engine/render/mesh.h"
#include "engine/render/ui_painter.h"
#include "engine/terrain/terrain.h"

namespace {

void TerrainChunks(benchmark::State& state) {
    engine::Terrain t;
    t.bumps = {{60, 120, 70}, {-90, 140, 60}, {30, 40, 12}};
    t.bumpHeights = {22, 30, -3};
    // DoNotOptimize keeps the compiler from dropping a result that nothing else reads.
    for (auto _ : state)
        benchmark::DoNotOptimize(engine::makeTerrainChunks(t));
}
BENCHMARK(TerrainChunks)->Unit(benchmark::kMillisecond);

// One iteration builds the whole set, so the time is a total for all names and grows when a mesh
// is added.
void AllBuiltInMeshes(benchmark::State& state) {
    for (auto _ : state)
        for (const auto& name : engine::meshNames())
            benchmark::DoNotOptimize(engine::makeMesh(name));
}
BENCHMARK(AllBuiltInMeshes)->Unit(benchmark::kMicrosecond);

// A busy menu's worth of UI: panels, icons and 40 labels, every frame.
void UiFrame(benchmark::State& state) {
    // Static, so the atlas is built once even though the benchmark library may call this function
    // several times while it settles on an iteration count.
    static engine::FontAtlas font;
    engine::UIPainter painter(font);
    for (auto _ : state) {
        // Without the clear the vertices of earlier iterations would pile up and each pass would
        // cost more than the last.
        painter.clear();
        for (int i = 0; i < 40; ++i) {
            // Eight columns, five rows: label 39 sits in column 7, row 4, at (1060, 490).
            engine::Rect r{10.0f + (i % 8) * 150, 10.0f + (i / 8) * 120, 140, 100};
            painter.roundRect(r, 16, {0.2f, 0.5f, 0.9f, 1});
            painter.icon(engine::UIPainter::iconNames()[i % 24], r.center(), 40, {1, 1, 1, 1});
            painter.text("Level 12 - Harvest", r, 22, {1, 1, 1, 1}, engine::Text::Align::Center,
                         true, true);
        }
        benchmark::DoNotOptimize(painter.vertices().data());
    }
}
BENCHMARK(UiFrame)->Unit(benchmark::kMicrosecond);

void Particles(benchmark::State& state) {
    engine::Engine engine;
    engine::registerCoreComponents();
    engine::registerRenderComponents();
    // This overload takes the type's registered info and returns the base type, hence the cast;
    // registration has to come first.
    auto* ps = static_cast<engine::ParticleSystem*>(engine.createObject("Smoke")->addComponent(
        engine::componentInfo<engine::ParticleSystem>()));
    ps->rate = 200;
    ps->maxParticles = 500;
    for (int i = 0; i < 200; ++i)
        ps->simulate(1 / 60.0f);  // fill to steady state
    for (auto _ : state)
        ps->simulate(1 / 60.0f);
}
BENCHMARK(Particles)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
