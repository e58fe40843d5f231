// Two headless runs of the same drive end in the same place, and in the same whole state.
#include <gtest/gtest.h>

#include "app/game.h"
#include "engine/audio/audio_source.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/state_hash.h"
#include "engine/physics/physics.h"
#include "engine/render/components.h"
#include "engine/scene/scene_file.h"
#include "vehicle/autopilot.h"
#include "vehicle/register.h"
#include "vehicle/vehicle.h"

namespace {

struct End {
    engine::Vec3 position;
    std::uint64_t hash;
};

End drive() {
    engine::Engine e;
    app::registerAll();
    e.addSystem(std::make_unique<engine::PhysicsSystem>(e));
    engine::SceneFiles files(FT_CONTENT_DIR);
    files.loadInto(e, "scenes/test_track.json");
    auto* car = e.findPath("/Vehicles/Tractor_Red");
    auto* pilot = e.findPath("/Autopilot")->getComponent<vehicle::Autopilot>();
    pilot->Engage();
    for (int i = 0; i < 1000; ++i)
        e.frame(1.0f / 60.0f);  // over ramp and bumps
    return {car->transform().position(), engine::stateHash(e)};
}

TEST(Determinism, TwoRunsEndWithinAMillimetre) {
    engine::Log::clearSinks();
    End a = drive(), b = drive();
    EXPECT_GT(glm::length(a.position - engine::Vec3{0, 0.3f, -100}), 20.0f);  // it did go somewhere
    EXPECT_LT(glm::length(a.position - b.position), 0.001f);
    // Not near: every body, field, store value and the clock, bit for bit.
    EXPECT_EQ(engine::hashText(a.hash), engine::hashText(b.hash));
}

}  // namespace
