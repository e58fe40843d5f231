// Bodies, trigger entries, contact starts and ray casts on small scenes built in code.
#include <gtest/gtest.h>

#include "engine/core/state_hash.h"
#include "engine/physics/physics.h"
#include "engine/terrain/terrain.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Vec3;

// Counts what the engine delivers to its object.
class Recorder final : public engine::Component {
public:
    struct Entry {
        engine::Object* other;
        engine::Component* otherCollider;
    };
    std::vector<Entry> triggers;
    std::vector<engine::ContactInfo> contacts;
    std::vector<engine::TriggerInfo> exits;
    std::vector<engine::ContactInfo> ends;
    static void describe(engine::ComponentType<Recorder>&) {}

private:
    void onTriggerEnter(const engine::TriggerInfo& t) override {
        triggers.push_back({t.other, t.otherCollider});
    }
    void onTriggerExit(const engine::TriggerInfo& t) override { exits.push_back(t); }
    void onContactStart(const engine::ContactInfo& c) override { contacts.push_back(c); }
    void onContactEnd(const engine::ContactInfo& c) override { ends.push_back(c); }
};

// Takes what it meets, once: destroys the other side of each trigger entry (a pickup) or of
// each contact (a crate that breaks), and counts what it took.
class Taker final : public engine::Component {
public:
    int taken = 0;
    bool onContact = false;
    static void describe(engine::ComponentType<Taker>&) {}

private:
    void onTriggerEnter(const engine::TriggerInfo& t) override {
        if (onContact || !t.other->compareTag("Coins")) return;
        ++taken;
        engine().destroy(t.other);
    }
    void onContactStart(const engine::ContactInfo& c) override {
        if (!onContact) return;
        ++taken;
        engine().destroy(c.other);
    }
};

class PhysicsTest : public testing_support::EngineTest {
protected:
    PhysicsTest() {
        engine::registerPhysicsComponents();
        engine::Registry::global().add<Recorder>("PhysicsRecorder");
        engine::Registry::global().add<Taker>("PhysicsTaker");
        physics = engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
    }

    engine::Object* ground() {
        auto* g = engine.createObject("Ground");
        g->transform().setPosition({0, -0.5f, 0});
        g->addComponent<engine::BoxCollider>()->size = {100, 1, 100};
        return g;
    }

    engine::Object* crate(const std::string& name, Vec3 at, float mass = 10) {
        auto* o = engine.createObject(name);
        o->transform().setPosition(at);
        o->addComponent<engine::RigidBody>()->mass = mass;
        o->addComponent<engine::BoxCollider>();
        return o;
    }

    engine::Object* volume(const std::string& name, Vec3 at, Vec3 size) {
        auto* o = engine.createObject(name);
        o->transform().setPosition(at);
        auto* c = o->addComponent<engine::BoxCollider>();
        c->size = size;
        c->isTrigger = true;
        o->addComponent<Recorder>();
        return o;
    }

    engine::PhysicsSystem* physics = nullptr;
};

TEST_F(PhysicsTest, BoxDroppedOnGroundSettlesOnItsTopAndStays) {
    ground();
    auto* box = crate("Box", {0, 3, 0});
    frames(180);
    EXPECT_NEAR(box->transform().position().y, 0.5f, 0.02f);
    auto* rb = box->getComponent<engine::RigidBody>();
    EXPECT_LT(glm::length(rb->velocity()), 0.05f);
    float y = box->transform().position().y;
    frames(120);
    EXPECT_NEAR(box->transform().position().y, y, 0.002f);
}

// The world's pools hold a few hundred touching pairs; more than that must still collide
// (Bullet takes the rest from the heap), not fall through or crash.
TEST_F(PhysicsTest, MoreTouchingPairsThanThePoolsHoldAllStillCollide) {
    ground();
    std::vector<engine::Object*> crates;
    for (int i = 0; i < 600; ++i)
        crates.push_back(crate("Crate" + std::to_string(i),
                               {-18.0f + 1.5f * (i % 25), 1.0f, -18.0f + 1.5f * (i / 25)}));
    frames(60);
    for (auto* c : crates)
        ASSERT_NEAR(c->transform().position().y, 0.5f, 0.02f) << c->name();
}

TEST_F(PhysicsTest, SettingTheTransformTeleportsAndStopsADynamicBody) {
    ground();
    auto* box = crate("Box", {0, 0.5f, 0});
    frames(10);
    box->getComponent<engine::RigidBody>()->setVelocity({5, 0, 0});
    frames(5);
    box->transform().setPosition({20, 0.5f, 20});
    frames(1);
    EXPECT_NEAR(box->transform().position().x, 20.0f, 0.05f);
    EXPECT_LT(glm::length(box->getComponent<engine::RigidBody>()->velocity()), 0.5f);
}

TEST_F(PhysicsTest, DeactivatingTheGroundLetsABodyFall) {
    auto* g = ground();
    auto* box = crate("Box", {0, 0.5f, 0});
    frames(30);
    g->setActive(false);
    frames(60);
    EXPECT_LT(box->transform().position().y, -2.0f);
    EXPECT_EQ(physics->bodyCount(), 1u);
}

// A body with its own collider and a child collider (like a vehicle and its loading tag)
// drives through a volume: each collider enters once; leaving and coming back enters again.
TEST_F(PhysicsTest, TriggerEntriesComeOncePerColliderAndAgainAfterLeaving) {
    auto* zone = volume("Zone", {10, 0, 0}, {2, 4, 4});
    auto* car = crate("Car", {0, 0, 0});
    car->setTag("Car");
    car->getComponent<engine::RigidBody>()->useGravity = false;
    auto* tag = engine.createObject("LoadTag", car);
    tag->addComponent<engine::BoxCollider>()->size = {1.2f, 1.2f, 1.2f};
    car->addComponent<Recorder>();
    frames(2);
    car->getComponent<engine::RigidBody>()->setVelocity({10, 0, 0});
    frames(90);  // 1.5 s: through the zone and out the other side
    auto& got = zone->getComponent<Recorder>()->triggers;
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].other, car);
    EXPECT_EQ(got[1].other, tag);
    EXPECT_NE(got[0].otherCollider, got[1].otherCollider);
    EXPECT_EQ(car->getComponent<Recorder>()->triggers.size(), 1u);  // its own collider's entry
    EXPECT_EQ(car->getComponent<Recorder>()->triggers[0].other, zone);

    car->transform().setPosition({0, 0, 0});
    frames(2);
    car->getComponent<engine::RigidBody>()->setVelocity({10, 0, 0});
    frames(90);
    EXPECT_EQ(got.size(), 4u);
}

// A body of two colliders (like the truck, its bed and its cab) drives through a pickup that
// it takes on its first entry. The pickup goes at the end of the frame; the second collider's
// entry, in the same step or a later step of that frame (20 fps runs two or three), must not
// take it again.
TEST_F(PhysicsTest, APickupTakenInAFrameIsNotEnteredAgainThatFrame) {
    struct Case {
        const char* name;
        float fps;
        float tagAhead;  // how far the cab's front leads the bed's, metres
    };
    const Case cases[] = {
        {"60 fps, both enter in one step", 60, 0.0f},
        {"20 fps, both enter in one step", 20, 0.0f},
        {"20 fps, the cab a step ahead", 20, 0.1f},
        {"20 fps, the cab two steps ahead", 20, 0.2f},
    };
    float lane = 0;  // each case drives a lane of its own
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lane += 20;
        auto* pickup = volume("Sheaf", {6, 0, lane}, {1, 3, 3});
        pickup->setTag("Coins");
        auto* car = crate("Truck", {0, 0, lane});
        car->setTag("Car");
        car->getComponent<engine::RigidBody>()->useGravity = false;
        auto* cab = car->addComponent<engine::BoxCollider>();
        cab->size = {0.4f, 0.6f, 0.6f};
        cab->center = {0.3f + c.tagAhead, 0, 0};
        auto* taker = car->addComponent<Taker>();
        frames(1, 1.0f / c.fps);
        car->getComponent<engine::RigidBody>()->setVelocity({5, 0, 0});
        frames(static_cast<int>(c.fps * 2), 1.0f / c.fps);  // well past the pickup
        EXPECT_EQ(taker->taken, 1);
        EXPECT_GT(car->transform().position().x, 8.0f) << "the body went through";
    }
}

// A crate broken by its first contact starts no second one in that frame: it falls onto two
// boards side by side, touching both in the same step.
TEST_F(PhysicsTest, AnObjectBrokenByAContactStartsNoOtherThatFrame) {
    float lane = 0;
    for (float fps : {60.0f, 20.0f}) {
        SCOPED_TRACE(fps);
        lane += 20;
        std::vector<Taker*> boards;
        for (float x : {-0.6f, 0.6f}) {
            auto* b = engine.createObject("Board");
            b->transform().setPosition({x, -0.5f, lane});
            b->addComponent<engine::BoxCollider>()->size = {1.2f, 1, 4};
            boards.push_back(b->addComponent<Taker>());
            boards.back()->onContact = true;
        }
        crate("Crate", {0, 2, lane});
        frames(static_cast<int>(fps * 2), 1.0f / fps);
        EXPECT_EQ(boards[0]->taken + boards[1]->taken, 1);
    }
}

TEST_F(PhysicsTest, TriggersIgnoreStaticCollidersAndTheirOwnBody) {
    ground();  // overlaps the volume, but never enters it
    auto* zone = volume("Zone", {0, 0, 0}, {4, 4, 4});
    frames(30);
    EXPECT_TRUE(zone->getComponent<Recorder>()->triggers.empty());
}

TEST_F(PhysicsTest, ABodyRestingOnAnotherStartsOneContact) {
    auto* g = ground();
    g->addComponent<Recorder>();
    auto* box = crate("Box", {0, 1.0f, 0});
    auto* child = engine.createObject("Lid", box);
    child->transform().setLocalPosition({0, 0.6f, 0});
    child->addComponent<engine::BoxCollider>()->size = {0.8f, 0.2f, 0.8f};
    box->addComponent<Recorder>();
    frames(240);
    auto& onGround = g->getComponent<Recorder>()->contacts;
    auto& onBox = box->getComponent<Recorder>()->contacts;
    ASSERT_EQ(onGround.size(), 1u);
    ASSERT_EQ(onBox.size(), 1u);
    EXPECT_EQ(onGround[0].other, box);  // the object with the body, not the child collider
    EXPECT_EQ(onBox[0].other, g);
    ASSERT_FALSE(onBox[0].points.empty());
    EXPECT_NEAR(onBox[0].points[0].point.y, 0.0f, 0.05f);
}

TEST_F(PhysicsTest, RaycastFindsTheFirstSolidHitWithinMaskAndRange) {
    ground();
    auto* wall = engine.createObject("Wall");
    wall->transform().setPosition({0, 5, 0});
    auto* wc = wall->addComponent<engine::BoxCollider>();
    wc->size = {2, 2, 2};
    wc->layer = 3;
    volume("Fog", {0, 8, 0}, {2, 2, 2});
    struct Case {
        std::uint32_t mask;
        bool triggers;
        float maxDistance;
        const char* expect;  // null: no hit
        float distance;
    };
    const Case cases[] = {
        {~0u, false, 50, "Wall", 4},  // from y = 10 down to the wall's top at 6
        {~0u, true, 50, "Fog", 1},    // the volume's top at 9
        {~(1u << 3), false, 50, "Ground", 10},
        {~0u, false, 3, nullptr, 0},
    };
    for (const auto& c : cases) {
        auto hit = physics->raycast({0, 10, 0}, {0, -1, 0}, c.maxDistance, c.mask, c.triggers);
        if (!c.expect) {
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_TRUE(hit) << c.expect;
        EXPECT_EQ(hit->object->name(), c.expect);
        EXPECT_NEAR(hit->distance, c.distance, 0.02f) << c.expect;
        EXPECT_NEAR(hit->normal.y, 1.0f, 1e-3f);
    }
}

// A ball swept down a shaft meets what a ray down its middle would miss, stops with its centre
// a radius short of the thing it meets, and looks through trigger volumes; a ball that stands
// reaching into something solid is told what it is.
TEST_F(PhysicsTest, BallsSweptAndStandingFindWhatIsSolidAroundThem) {
    ground();
    auto* beam = engine.createObject("Beam");  // beside the shaft's middle, 0.3 m off it
    beam->transform().setPosition({0.8f, 5, 0});
    beam->addComponent<engine::BoxCollider>()->size = {1, 0.4f, 4};
    volume("Fog", {0, 8, 0}, {4, 1, 4});
    auto* car = crate("Car", {0, 2, 0});
    struct Sweep {
        float radius;
        std::uint32_t mask;
        const char* expect;
        float distance;
    };
    const Sweep sweeps[] = {
        {0.1f, ~0u, "Car", 7.4f},   // thin: past the beam, onto the crate's top at 2.5
        {0.5f, ~0u, "Beam", 4.4f},  // wide: on the beam's edge, 0.4 above its top at 5.2
        {0.5f, ~1u, nullptr, 0},    // every collider on layer 0: masked out
    };
    for (const auto& c : sweeps) {
        SCOPED_TRACE(std::to_string(c.radius));
        auto hit = physics->sphereCast({0, 10, 0}, {0, -1, 0}, c.radius, 20, c.mask);
        if (!c.expect) {
            EXPECT_FALSE(hit);
            continue;
        }
        ASSERT_TRUE(hit);
        EXPECT_EQ(hit->object->name(), c.expect);
        EXPECT_NEAR(hit->distance, c.distance, 0.05f);
    }
    auto past = physics->sphereCast({0, 10, 0}, {0, -1, 0}, 0.1f, 20, ~0u, car);
    ASSERT_TRUE(past);
    EXPECT_EQ(past->object->name(), "Ground") << "the ignored body is passed through";

    struct Stand {
        Vec3 at;
        float radius;
        const char* expect;
    };
    const Stand stands[] = {
        {{0, 5, 0}, 0.35f, "Beam"},  // its edge at x = 0.3
        {{0, 5, 0}, 0.25f, nullptr},
        {{0, 8, 0}, 0.4f, nullptr},  // in the fog: a trigger volume is not solid
        {{0, 2.3f, 0}, 0.1f, "Car"},
        {{3, 0.1f, 0}, 0.2f, "Ground"},
    };
    for (const auto& c : stands) {
        SCOPED_TRACE(std::to_string(c.at.x) + " " + std::to_string(c.at.y));
        engine::Object* o = physics->overlapSphere(c.at, c.radius);
        EXPECT_EQ(o ? o->name() : "nothing", c.expect ? c.expect : "nothing");
    }
    EXPECT_EQ(physics->overlapSphere({0, 2.3f, 0}, 0.1f, ~0u, car), nullptr);
}

TEST_F(PhysicsTest, TerrainColliderCarriesBodiesOnItsHeights) {
    auto* land = engine.createObject("Land");
    auto* t = land->addComponent<engine::Terrain>();
    t->size = 100;
    t->resolution = 51;
    t->bumps = {{0, 0, 30}};
    t->bumpHeights = {4};
    land->addComponent<engine::TerrainCollider>();
    auto hit = physics->raycast({10, 20, 5}, {0, -1, 0}, 50);
    ASSERT_TRUE(hit);
    EXPECT_NEAR(hit->point.y, t->heightAt(10, 5), 0.1f);
}

TEST_F(PhysicsTest, NothingMovesWhileTimeStands) {
    ground();
    auto* box = crate("Box", {0, 3, 0});
    engine.time().setScale(0);
    frames(60);
    EXPECT_FLOAT_EQ(box->transform().position().y, 3.0f);
}

// The state hash sees a body's motion, not only where it is: two runs that part only in a
// velocity would part in position a step later.
TEST_F(PhysicsTest, ABodysVelocitiesAreInTheStateHash) {
    ground();
    auto* box = crate("Box", {0, 3, 0});
    frames(1);
    auto* rb = box->getComponent<engine::RigidBody>();
    const std::uint64_t still = engine::stateHash(engine);
    rb->setVelocity(rb->velocity() + Vec3{0, 0, 1e-3f});
    const std::uint64_t moving = engine::stateHash(engine);
    EXPECT_NE(still, moving);
    rb->setAngularVelocity({0, 0.5f, 0});
    EXPECT_NE(moving, engine::stateHash(engine));
}

// Every entry has its exit and every contact start its end: when the body drives out, when it
// is lifted off, and when it is destroyed inside, told then by an id that a newcomer in the
// same slot never answers to.
TEST_F(PhysicsTest, EntriesAndStartsEndWhenTheBodyLeavesOrGoes) {
    auto* zone = volume("Zone", {10, 0, 0}, {2, 4, 4});
    auto* car = crate("Car", {0, 0, 0});
    car->getComponent<engine::RigidBody>()->useGravity = false;
    car->addComponent<Recorder>();
    frames(2);
    car->getComponent<engine::RigidBody>()->setVelocity({10, 0, 0});
    frames(57);  // 0.95 s: inside, not yet through
    auto& inZone = *zone->getComponent<Recorder>();
    ASSERT_EQ(inZone.triggers.size(), 1u);
    EXPECT_TRUE(inZone.exits.empty()) << "still inside";
    frames(60);  // out the other side
    ASSERT_EQ(inZone.exits.size(), 1u);
    EXPECT_EQ(inZone.exits[0].other, car);
    EXPECT_EQ(inZone.exits[0].otherId, car->id());
    ASSERT_EQ(car->getComponent<Recorder>()->exits.size(), 1u);
    EXPECT_EQ(car->getComponent<Recorder>()->exits[0].other, zone);

    // Back in, and destroyed there: the zone hears that it left, by its id alone.
    car->transform().setPosition({10, 0, 0});
    car->getComponent<engine::RigidBody>()->setVelocity({0, 0, 0});
    frames(3);
    ASSERT_EQ(inZone.triggers.size(), 2u);
    const engine::ObjectId gone = car->id();
    engine.destroy(car);
    frames(3);
    ASSERT_EQ(inZone.exits.size(), 2u);
    EXPECT_EQ(inZone.exits[1].other, nullptr);
    EXPECT_EQ(inZone.exits[1].otherId, gone);
    EXPECT_EQ(engine.object(gone), nullptr);
    auto* next = crate("Next", {40, 20, 0});  // may take the gone one's slot, never its id
    next->getComponent<engine::RigidBody>()->useGravity = false;
    EXPECT_NE(next->id(), gone);
    EXPECT_EQ(engine.object(gone), nullptr);
    EXPECT_EQ(engine.object(next->id()), next);

    // A box settles on the ground, then is lifted clear of it.
    auto* g = ground();
    g->addComponent<Recorder>();
    auto* box = crate("Box", {20, 1.0f, 0});
    frames(120);
    auto& onGround = *g->getComponent<Recorder>();
    ASSERT_EQ(onGround.contacts.size(), 1u);
    EXPECT_TRUE(onGround.ends.empty());
    box->transform().setPosition({20, 5, 0});
    frames(2);
    ASSERT_EQ(onGround.ends.size(), 1u);
    EXPECT_EQ(onGround.ends[0].other, box);
    EXPECT_EQ(onGround.ends[0].otherId, box->id());
    EXPECT_TRUE(onGround.ends[0].points.empty());
}

}  // namespace

// A scene load brings thousands of still colliders in one go, and they go into the world as a
// batch of their own: each must still carry what rests on it, answer rays and let a moving
// body enter the volumes among them, exactly as a handful would.
TEST_F(PhysicsTest, AThousandsStrongLoadOfStillCollidersActsAsFewWould) {
    constexpr int kSide = 40;  // 1600 boxes: well past what counts as a batch
    auto at = [](int i, int j) { return Vec3{3.0f * i, 0, 3.0f * j}; };
    for (int i = 0; i < kSide; ++i)
        for (int j = 0; j < kSide; ++j) {
            auto* b = engine.createObject("B" + std::to_string(i) + "_" + std::to_string(j));
            b->transform().setPosition(at(i, j));
            b->addComponent<engine::BoxCollider>();
        }
    std::vector<engine::Object*> zones;
    for (int i = 0; i < 5; ++i)  // volumes in a lane above the boxes of row 7
        zones.push_back(
            volume("Zone" + std::to_string(i), at(4 + 6 * i, 7) + Vec3{0, 3, 0}, {1, 1, 1}));
    auto* resting = crate("Resting", at(31, 17) + Vec3{0, 1.0f, 0});
    auto* car = crate("Car", at(0, 7) + Vec3{0, 3, 0});
    car->getComponent<engine::RigidBody>()->useGravity = false;
    frames(2);
    car->getComponent<engine::RigidBody>()->setVelocity({30, 0, 0});
    frames(210);  // 3.5 s: past the last volume

    ASSERT_GT(car->transform().position().x, 90.0f);
    EXPECT_NEAR(resting->transform().position().y, 1.0f, 0.02f) << "fell through its box";
    for (auto* z : zones)
        EXPECT_EQ(z->getComponent<Recorder>()->triggers.size(), 1u) << z->name();
    for (auto [i, j] : {std::pair{0, 0}, {39, 39}, {13, 29}, {26, 2}}) {
        auto hit = physics->raycast(at(i, j) + Vec3{0, 10, 0}, {0, -1, 0}, 20);
        ASSERT_TRUE(hit) << i << "," << j;
        EXPECT_EQ(hit->object->name(), "B" + std::to_string(i) + "_" + std::to_string(j));
        EXPECT_NEAR(hit->distance, 9.5f, 0.02f);
    }
}
