// Two headless runs of the same drive end in the same place.
#include <gtest/gtest.h>

#include "app/game.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/scene/scene_file.h"
#include "vehicle/autopilot.h"
#include "vehicle/register.h"
#include "vehicle/vehicle.h"

namespace {

// Each call builds and tears down its own engine, so nothing held by the first can reach the
// second. The position is returned by value because the car dies with the engine.
engine::Vec3 drive() {
    engine::Engine e;
    app::registerAll();
    e.addSystem(std::make_unique<engine::PhysicsSystem>(e));
    engine::SceneFiles files(FT_CONTENT_DIR);
    files.loadInto(e, "scenes/test_track.json");
    auto* car = e.findPath("/Vehicles/Tractor_Red");
    auto* pilot = e.findPath("/Autopilot")->getComponent<vehicle::Autopilot>();
    pilot->Engage();
    // A constant time step, not the clock, drives the run: 1000 frames are about 16.7 s.
    for (int i = 0; i < 1000; ++i)
        e.frame(1.0f / 60.0f);  // over ramp and bumps
    return car->transform().position();
}

TEST(Determinism, TwoRunsEndWithinAMillimetre) {
    engine::Log::clearSinks();
    engine::Vec3 a = drive(), b = drive();
    // Guards against two runs that agree only because the car never left its start.
    EXPECT_GT(glm::length(a - engine::Vec3{0, 0.3f, -100}), 20.0f);  // it did go somewhere
    EXPECT_LT(glm::length(a - b), 0.001f);
}

}  // namespace
