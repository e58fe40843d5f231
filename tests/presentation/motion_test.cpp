// Fish wandering round their start and mouse look in its three modes.
#include <gtest/gtest.h>

#include <glm/geometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/ui/ui.h"
#include "presentation/fish_movements.h"
#include "presentation/mouse_look.h"
#include "presentation/register.h"

using engine::Vec3;
using presentation::FishMovements;
using presentation::MouseLook_2;
using presentation::RotationAxes;

namespace {

// At one unit a second this is also the distance a fish covers in one frame, about 0.0167.
constexpr float kFrame = 1.0f / 60.0f;

class Motion : public ::testing::Test {
protected:
    void SetUp() override {
        engine::registerCoreComponents();
        engine::registerPhysicsComponents();
        presentation::registerComponents();
        // Log lines go to memory so that the contact test can compare them; TearDown removes the
        // sink again so that it does not outlive the test.
        engine::Log::toMemory();
        engine::Log::clearMemory();
    }
    void TearDown() override { engine::Log::removeSink("memory"); }

    // maxDist is set before the first frame because that frame picks a target with it. The same
    // frame records the start point and may already move and turn the fish, so place and rotation
    // are put back to make the later distances exact.
    FishMovements* fish(Vec3 at, float maxDist) {
        engine::Object* o = e.createObject("Fish");
        o->transform().setPosition(at);
        auto* f =
            static_cast<FishMovements*>(o->addComponent(engine::componentInfo<FishMovements>()));
        f->maxDist = maxDist;
        e.frame(kFrame);  // start, and a first step towards its first target
        o->transform().setPosition(at);
        o->transform().setRotation({1, 0, 0, 0});
        return f;
    }
    // Distance on the ground plane, leaving height out.
    static float flat(Vec3 a, Vec3 b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

    engine::Engine e;
};

TEST_F(Motion, TargetsLieAtTheStartHeightWithinTheRadius) {
    FishMovements* f = fish({10, 2, 10}, 4);
    EXPECT_EQ(f->startingPoint, Vec3(10, 2, 10));
    float farthest = 0;
    for (int i = 0; i < 300; ++i) {
        // A target equal to the position is a gap of 0, below the tenth at which the fish counts
        // as arrived, so each pass yields a new sample.
        f->rndShift = f->transform().position();  // arrived: the next frame picks anew
        e.frame(kFrame);
        ASSERT_FLOAT_EQ(f->rndShift.y, 2.0f);
        ASSERT_LE(flat(f->rndShift, f->startingPoint), 4.0f + 1e-4f);
        // The upper bound alone would pass if the target were the start point each time; the
        // farthest sample must therefore exceed 2.5 of the allowed 4.
        farthest = std::max(farthest, flat(f->rndShift, f->startingPoint));
    }
    EXPECT_GT(farthest, 2.5f) << "spread over the ball, not bunched at the centre";
}

TEST_F(Motion, AFishMovesOnlyWhenFartherThanATenth) {
    struct Case {
        float gap;
        bool moves;
    };
    // The limit itself does not move the fish, so the comparison is strict: 0.1 stays, 0.11 goes.
    // The step is the same for gaps of 0.11 and 3, which shows the speed does not depend on
    // distance.
    for (auto c : {Case{0.1f, false}, Case{0.11f, true}, Case{3.0f, true}}) {
        SCOPED_TRACE(c.gap);
        FishMovements* f = fish({0, -1, 0}, 5);
        const Vec3 target{c.gap, -1, 0};
        f->rndShift = target;
        e.frame(kFrame);
        const Vec3 now = f->transform().position();
        if (c.moves) {
            EXPECT_NEAR(now.x, kFrame, 1e-5f) << "one unit a second towards the old target";
            EXPECT_EQ(f->rndShift, target);
            // One frame gives only part of a turn, so the test asks for a heading on the target's
            // side, not for exact alignment.
            EXPECT_GT(glm::dot(f->transform().forward(), Vec3(1, 0, 0)), 0.0f)
                << "turning towards it";
        } else {
            EXPECT_EQ(now, Vec3(0, -1, 0)) << "picks a new target without moving";
            EXPECT_NE(f->rndShift, target);
        }
        e.destroy(&f->object());
        e.frame(kFrame);
    }
}

// With a radius of 0 each pick falls back on the start point. The paused fish has a target 4 away,
// well beyond the tenth, so nothing but the stopped clock can hold it.
TEST_F(Motion, AFishWithNoRadiusStaysPutAndAPausedOneStandsStill) {
    FishMovements* still = fish({3, 1, 3}, 0);
    EXPECT_EQ(still->rndShift, Vec3(3, 1, 3));
    for (int i = 0; i < 30; ++i)
        e.frame(kFrame);
    EXPECT_EQ(still->transform().position(), Vec3(3, 1, 3));
    EXPECT_EQ(still->rndShift, Vec3(3, 1, 3));

    FishMovements* f = fish({0, 0, 0}, 5);
    f->rndShift = {4, 0, 0};
    e.time().setScale(0);
    for (int i = 0; i < 30; ++i)
        e.frame(kFrame);
    EXPECT_EQ(f->transform().position(), Vec3(0, 0, 0));
}

TEST_F(Motion, AContactSendsTheFishAwayRoundItsOwnCentre) {
    struct Case {
        const char* what;
        std::vector<engine::ContactPoint> points;
        Vec3 target;
    };
    // The target is the centre plus the last point's normal times maxDist, with the height kept:
    // (0, -0.6, -0.8) times 4 takes z from 10 to 6.8 while y stays 2. The contact positions are
    // all at the origin, far from the fish, so they evidently play no part.
    const Case cases[] = {
        {"one point", {{{0, 0, 0}, {1, 0, 0}}}, {14, 2, 10}},
        {"the last of three decides",
         {{{0, 0, 0}, {1, 0, 0}}, {{0, 0, 0}, {0, 0, 1}}, {{0, 0, 0}, {0, -0.6f, -0.8f}}},
         {10, 2, 10 - 3.2f}},
        {"an upward normal keeps the start height", {{{0, 0, 0}, {0, 1, 0}}}, {10, 2, 10}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FishMovements* f = fish({10, 2, 10}, 4);
        engine::Object* rock = e.createObject("Rock");
        // Cleared for each row so that exactly one "Collision" line is expected, even when the
        // contact has three points.
        engine::Log::clearMemory();
        e.deliverContact(f->object(), *rock, c.points);
        EXPECT_NEAR(f->rndShift.x, c.target.x, 1e-5f);
        EXPECT_FLOAT_EQ(f->rndShift.y, c.target.y);
        EXPECT_NEAR(f->rndShift.z, c.target.z, 1e-5f);
        EXPECT_EQ(engine::Log::memoryLines(), std::vector<std::string>{"Collision"});
        e.destroy(&f->object());
        e.frame(kFrame);
    }
}

class Look : public Motion {
protected:
    // The starting angles and the mode are set before any frame runs, so the component's first
    // update already sees them.
    MouseLook_2* look(RotationAxes axes, Vec3 euler = {0, 0, 0}) {
        engine::Object* o = e.createObject("Eye");
        o->transform().setLocalEulerAngles(euler);
        auto* m = static_cast<MouseLook_2*>(o->addComponent(engine::componentInfo<MouseLook_2>()));
        m->axes = axes;
        return m;
    }
    // The overrides stay in force, so the same movement is read again on each frame until mouse is
    // called anew.
    void mouse(float x, float y) {
        e.input().setAxisOverride("Mouse X", x);
        e.input().setAxisOverride("Mouse Y", y);
    }
    // Brings angles from 0 to 360 into -180 to 180, so 330 compares as -30.
    static float signedAngle(float degrees) { return degrees > 180 ? degrees - 360 : degrees; }
};

TEST_F(Look, EachModeTurnsAndClampsAsItShould) {
    struct Case {
        const char* what;
        RotationAxes axes;
        Vec3 startEuler;
        float mouseX, mouseY;
        int frames;
        // Angles in degrees. The accumulated value has the opposite sign to the pitch: moving the
        // mouse up raises it and makes the pitch negative.
        float pitch, yaw, accumulated;
    };
    // One mouse unit turns 15 degrees a frame. In the first row the yaw goes from 10 to 25 and two
    // vertical units give 30. Three units over five frames would be 225 and stop at 60; 10 over
    // three frames is 450, which wraps to 90; 100 in one frame is 1500, four full turns and 60.
    const Case cases[] = {
        {"both: a pitched start is replaced",
         RotationAxes::MouseXAndY,
         {30, 10, 20},
         1,
         2,
         1,
         -30,
         25,
         30},
        {"both: the vertical angle stops at 60",
         RotationAxes::MouseXAndY,
         {0, 0, 0},
         0,
         3,
         5,
         -60,
         0,
         60},
        {"both: and at -60", RotationAxes::MouseXAndY, {0, 0, 0}, 0, -3, 5, 60, 0, -60},
        {"both: horizontal is never clamped",
         RotationAxes::MouseXAndY,
         {0, 0, 0},
         10,
         0,
         3,
         0,
         90,
         0},
        {"x: turns about its own up only", RotationAxes::MouseX, {0, 0, 0}, 2, 9, 2, 0, 60, 0},
        {"x: a large turn is not clamped", RotationAxes::MouseX, {0, 0, 0}, 100, 0, 1, 0, 60, 0},
        {"y: keeps the yaw and drops the roll",
         RotationAxes::MouseY,
         {0, 40, 15},
         7,
         -1,
         2,
         30,
         40,
         -30},
        {"y: clamped", RotationAxes::MouseY, {0, 0, 0}, 0, 2, 4, -60, 0, 60},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MouseLook_2* m = look(c.axes, c.startEuler);
        mouse(c.mouseX, c.mouseY);
        for (int i = 0; i < c.frames; ++i)
            e.frame(kFrame);
        const Vec3 euler = m->transform().localEulerAngles();
        EXPECT_NEAR(signedAngle(euler.x), c.pitch, 1e-3f);
        // The expected yaw is wrapped the same way as the measured one, so both sides of the
        // comparison share one range.
        EXPECT_NEAR(signedAngle(euler.y), signedAngle(std::fmod(c.yaw + 360.0f, 360.0f)), 1e-3f);
        EXPECT_NEAR(signedAngle(euler.z), 0.0f, 1e-3f);
        EXPECT_FLOAT_EQ(m->accumulatedPitch(), c.accumulated);
        mouse(0, 0);
        e.destroy(&m->object());
        e.frame(kFrame);
    }
}

// Unclamped, five frames of 10 units would store 750 and the first move back would change nothing
// visible. The stored angle itself stops at 60, so one unit down gives 45 at once.
TEST_F(Look, BackFromTheLimitAtOnce) {
    MouseLook_2* m = look(RotationAxes::MouseXAndY);
    mouse(0, 10);
    for (int i = 0; i < 5; ++i)
        e.frame(kFrame);
    mouse(0, -1);
    e.frame(kFrame);
    EXPECT_FLOAT_EQ(m->accumulatedPitch(), 45);
}

TEST_F(Look, ABodyUnderTheMouseHasItsRotationLocked) {
    engine::Object* o = e.createObject("Eye");
    auto* body = static_cast<engine::RigidBody*>(
        o->addComponent(engine::componentInfo<engine::RigidBody>()));
    o->addComponent(engine::componentInfo<MouseLook_2>());
    // Adding the component does not lock the body yet; the first frame does.
    EXPECT_FALSE(body->freezeRotation);
    e.frame(kFrame);
    EXPECT_TRUE(body->freezeRotation);
}

}  // namespace
