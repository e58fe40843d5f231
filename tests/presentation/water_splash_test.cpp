// Spray where a vehicle meets the water: where they touched, on the water's surface, for a
// moment; and still playing while a card that opened at once holds the clock.
#include <gtest/gtest.h>

#include "app/game.h"
#include "engine/core/engine.h"
#include "engine/render/components.h"
#include "presentation/water/water_splash.h"
#include "presentation/water/water_surface.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Vec3;

// Checks that a contact with the water throws a short burst of drops at the right place. The
// constructor builds a pond, a wall carrying the splash and its spray, and a tagged car; each test
// then hands contacts straight to the wall and steps frames to watch the spray. No body has to
// move or collide.
class Splash : public testing_support::EngineTest {
protected:
    Splash() {
        app::registerAll();
        auto* pond = engine.createObject("Pond");
        pond->transform().setPosition({0, -0.6f, 0});
        pond->addComponent<presentation::WaterSurface>()->size = {20, 20};
        auto* wall = engine.createObject("Wall");
        spray = engine.createObject("Spray", wall)->addComponent<engine::ParticleSystem>();
        spray->rate = 600;
        spray->lifetime = 1;
        splash = wall->addComponent<presentation::WaterSplash>();
        splash->splash = &spray->object();
        car = engine.createObject("Car");
        car->setTag("Car");
        frames(1);
    }

    // One contact point with an upward normal, delivered as if the wall had been hit.
    void touch(engine::Object& other, Vec3 at) {
        engine.deliverContact(splash->object(), other, {{at, {0, 1, 0}}});
    }
    // Counts 60 frames to the second and drops any fraction, so 0.5 gives 30 frames.
    void seconds(float s) { frames(static_cast<int>(s * 60)); }

    // Set in the constructor and never deleted here, as the objects are made through the engine.
    engine::ParticleSystem* spray = nullptr;
    presentation::WaterSplash* splash = nullptr;
    engine::Object* car = nullptr;
};

TEST_F(Splash, GoesUpWhereTheVehicleTouchedOnTheSurfaceForAMoment) {
    EXPECT_FALSE(spray->isEmitting()) << "quiet until something meets the water";
    touch(*engine.createObject("Log"), {3, 0.4f, 2});
    EXPECT_FALSE(spray->isEmitting()) << "only the tagged body splashes";
    touch(*car, {3, 0.4f, 2});
    EXPECT_TRUE(spray->isEmitting());
    EXPECT_EQ(spray->transform().position(), Vec3(3, -0.6f, 2));
    seconds(0.5f);
    EXPECT_FALSE(spray->isEmitting()) << "a burst, not a fountain";
    touch(*car, {30, 0.4f, 2});  // outside the pond: the splash's own height
    EXPECT_EQ(spray->transform().position(), Vec3(30, -0.6f, 2));
}

// Twelve frames are 0.2 s, well inside the one-second lifetime, so the front drop is still the
// same one when its age is compared.
TEST_F(Splash, PlaysOnWhileTheClockStands) {
    engine.time().setScale(0);  // the failed card opens at the same moment
    touch(*car, {3, 0.4f, 2});
    frames(6);
    ASSERT_FALSE(spray->particles().empty()) << "the drops are thrown while the clock stands";
    const float age = spray->particles().front().age;
    frames(6);
    EXPECT_GT(spray->particles().front().age, age) << "and they fly and fall";
    seconds(3);
    EXPECT_TRUE(spray->particles().empty()) << "until the last has fallen";
}

}  // namespace
