// A load of thousands of still colliders: they share a few world objects, one per cell of
// the ground, yet each must answer for itself when it goes, moves, is touched or entered.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/state_hash.h"
#include "engine/physics/physics.h"
#include "tests/support/engine_fixture.h"

namespace {

using engine::Vec3;

class Heard final : public engine::Component {
public:
    std::vector<engine::TriggerInfo> entries, exits;
    std::vector<engine::ContactInfo> starts, ends;
    static void describe(engine::ComponentType<Heard>&) {}

private:
    void onTriggerEnter(const engine::TriggerInfo& t) override { entries.push_back(t); }
    void onTriggerExit(const engine::TriggerInfo& t) override { exits.push_back(t); }
    void onContactStart(const engine::ContactInfo& c) override { starts.push_back(c); }
    void onContactEnd(const engine::ContactInfo& c) override { ends.push_back(c); }
};

class StillBatchTest : public testing_support::EngineTest {
protected:
    static constexpr int kSide = 40;  // 1600 boxes in one load: far more than a batch's worth

    StillBatchTest() {
        engine::registerPhysicsComponents();
        engine::Registry::global().add<Heard>("BatchHeard");
        physics = engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
        for (int i = 0; i < kSide; ++i)
            for (int j = 0; j < kSide; ++j) {
                auto* b = engine.createObject(name(i, j));
                b->transform().setPosition(at(i, j));
                b->addComponent<engine::BoxCollider>();
            }
    }

    static Vec3 at(int i, int j) { return {3.0f * i, 0, 3.0f * j}; }
    static std::string name(int i, int j) {
        return "B" + std::to_string(i) + "_" + std::to_string(j);
    }
    engine::Object* box(int i, int j) { return engine.find(name(i, j)); }

    engine::Object* crate(const std::string& n, Vec3 p) {
        auto* o = engine.createObject(n);
        o->transform().setPosition(p);
        o->addComponent<engine::RigidBody>()->mass = 10;
        o->addComponent<engine::BoxCollider>();
        o->addComponent<Heard>();
        return o;
    }

    // The name of the box whose top a ray straight down from 10 m above `p` meets, or "".
    std::string topAt(Vec3 p, const engine::Object* ignore = nullptr) {
        auto hit = physics->raycast(p + Vec3{0, 10, 0}, {0, -1, 0}, 9.6f, ~0u, false, ignore);
        return hit ? hit->object->name() : "";
    }

    engine::PhysicsSystem* physics = nullptr;
};

// Boxes that go (destroyed, switched off, moved away) leave their neighbours in the same
// cells as they were: rays name the right ones, and what rests on a neighbour stays at rest
// with its one contact, asleep or not, while what rested on a gone box falls.
TEST_F(StillBatchTest, CollidersThatGoOrMoveLeaveTheirNeighboursAsTheyWere) {
    auto* onKept = crate("OnKept", at(10, 10) + Vec3{0, 1, 0});
    auto* onGone = crate("OnGone", at(10, 11) + Vec3{0, 1, 0});
    box(10, 10)->addComponent<Heard>();
    frames(200);  // past the time a still body falls asleep
    auto& kept = *box(10, 10)->getComponent<Heard>();
    ASSERT_EQ(kept.starts.size(), 1u);
    EXPECT_EQ(kept.starts[0].other, onKept);

    engine.destroy(box(10, 11));
    box(12, 12)->getComponent<engine::BoxCollider>()->setEnabled(false);
    box(20, 20)->transform().setPosition(at(20, 20) + Vec3{1.5f, 0, 0});
    for (int i = 0; i < kSide; ++i)  // whole rows gone, across many cells
        if (i != 10) engine.destroy(box(i, 10));
    frames(60);

    EXPECT_NEAR(onKept->transform().position().y, 1.0f, 0.02f);
    EXPECT_EQ(kept.starts.size(), 1u) << "contact started again";
    EXPECT_TRUE(kept.ends.empty()) << "contact ended with nothing moved";
    EXPECT_LT(onGone->transform().position().y, -1.0f);
    EXPECT_EQ(topAt(at(10, 11)), "");
    EXPECT_EQ(topAt(at(3, 10)), "");
    EXPECT_EQ(topAt(at(12, 12)), "");
    EXPECT_EQ(topAt(at(20, 20) + Vec3{-0.8f, 0, 0}), "") << "still hit where it was";
    EXPECT_EQ(topAt(at(20, 20) + Vec3{1.5f, 0, 0}), name(20, 20));
    EXPECT_EQ(topAt(at(10, 10), onKept), name(10, 10));
    for (auto [i, j] : {std::pair{0, 0}, {39, 39}, {12, 13}, {20, 21}, {5, 9}, {10, 9}})
        EXPECT_EQ(topAt(at(i, j)), name(i, j));

    box(12, 12)->getComponent<engine::BoxCollider>()->setEnabled(true);
    box(20, 20)->transform().setPosition(at(20, 20));
    frames(1);
    EXPECT_EQ(topAt(at(12, 12)), name(12, 12));
    EXPECT_EQ(topAt(at(20, 20) + Vec3{-0.4f, 0, 0}), name(20, 20));
}

// With nothing else in the world moving, a script's move of one box still takes it out of
// its batch to where it was put.
TEST_F(StillBatchTest, ABoxMovedWhereNothingElseMovesGoesWhereItWasPut) {
    frames(10);
    box(3, 4)->transform().setPosition(at(3, 4) + Vec3{0, 0, 1.5f});
    frames(2);
    EXPECT_EQ(topAt(at(3, 4) + Vec3{0, 0, 1.8f}), name(3, 4));
    EXPECT_EQ(topAt(at(3, 4) + Vec3{0, 0, -0.4f}), "") << "still hit where it was";
}

// Most of a load switched off at once, while other colliders wait for their rebuild: the
// world closes the gaps its records left, and what waited is still rebuilt (and what went
// while it waited is not), whichever side of the gaps it stood on.
TEST_F(StillBatchTest, CollidersWaitingForARebuildKeepItWhenMostOthersGoAtOnce) {
    frames(2);  // built
    for (int j = 0; j < kSide; ++j) {
        auto* c = box(35, j)->getComponent<engine::BoxCollider>();
        c->size = {2.6f, 1, 1};
        c->refresh();
    }
    box(5, 5)->getComponent<engine::BoxCollider>()->refresh();
    for (int i = 0; i < 30; ++i)  // three in four of them
        for (int j = 0; j < kSide; ++j)
            box(i, j)->getComponent<engine::BoxCollider>()->setEnabled(false);
    frames(1);

    for (int j = 0; j < kSide; ++j) {
        SCOPED_TRACE(j);
        EXPECT_EQ(topAt(at(35, j) + Vec3{1.2f, 0, 0}), name(35, j));
    }
    for (auto [i, j] : {std::pair{5, 5}, {0, 0}, {29, 39}, {20, 7}})
        EXPECT_EQ(topAt(at(i, j)), "") << name(i, j);
    for (auto [i, j] : {std::pair{30, 0}, {39, 39}, {34, 17}})
        EXPECT_EQ(topAt(at(i, j)), name(i, j));
}

// Contacts and trigger entries name the box touched, not the cell it shares: a crate dropped
// on one, a volume carried along a row, a still volume over a box (which it never enters),
// queries that skip one box, and a box given a body of its own, which falls.
TEST_F(StillBatchTest, ContactsEntriesAndQueriesNameEachBatchedCollider) {
    auto* dropped = crate("Dropped", at(5, 5) + Vec3{0, 1.2f, 0});
    auto* carrier = engine.createObject("Carrier");
    carrier->transform().setPosition(at(0, 30) + Vec3{-3, 0, 0});
    auto* rb = carrier->addComponent<engine::RigidBody>();
    rb->useGravity = false;
    auto* sweep = carrier->addComponent<engine::BoxCollider>();
    sweep->isTrigger = true;
    sweep->size = {0.5f, 0.5f, 0.5f};
    auto& swept = *carrier->addComponent<Heard>();
    auto* still = engine.createObject("StillVolume");
    still->transform().setPosition(at(8, 8));
    auto* sv = still->addComponent<engine::BoxCollider>();
    sv->isTrigger = true;
    sv->size = {2, 2, 2};
    auto& stillHeard = *still->addComponent<Heard>();
    frames(2);
    rb->setVelocity({30, 0, 0});
    frames(17);  // 8.5 m along row 30: through boxes 0 and 1, into box 2

    auto& touched = *dropped->getComponent<Heard>();
    ASSERT_EQ(touched.starts.size(), 1u);
    EXPECT_EQ(touched.starts[0].other, box(5, 5));
    EXPECT_FALSE(touched.starts[0].points.empty());
    ASSERT_EQ(swept.entries.size(), 3u);
    ASSERT_EQ(swept.exits.size(), 2u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(swept.entries[i].other, box(i, 30));
        EXPECT_EQ(swept.entries[i].otherCollider, box(i, 30)->getComponent<engine::BoxCollider>());
        if (i < 2) {
            EXPECT_EQ(swept.exits[i].otherId, box(i, 30)->id());
        }
    }
    EXPECT_TRUE(stillHeard.entries.empty());

    EXPECT_EQ(physics->overlapSphere(at(7, 7), 0.2f), box(7, 7));
    EXPECT_EQ(physics->overlapSphere(at(7, 7), 0.2f, ~0u, box(7, 7)), nullptr);
    EXPECT_EQ(topAt(at(7, 7), box(7, 7)), "");
    auto ball = physics->sphereCast(at(7, 7) + Vec3{-1.5f, 0, 0}, {-1, 0, 0}, 0.2f, 10);
    ASSERT_TRUE(ball);
    EXPECT_EQ(ball->object, box(6, 7));
    EXPECT_NEAR(ball->distance, 0.8f, 0.05f);

    box(7, 7)->addComponent<engine::RigidBody>();
    frames(30);
    EXPECT_LT(box(7, 7)->transform().position().y, -0.5f);
    EXPECT_EQ(topAt(at(7, 8)), name(7, 8));
}

// The same load played twice ends in the same state, bit for bit: the batches' order and
// what they report come from the load, never from where things happen to sit in memory.
TEST(StillBatches, TwoRunsOfALoadEndInTheSameState) {
    auto run = [] {
        engine::Engine e;
        engine::registerCoreComponents();
        engine::registerPhysicsComponents();
        e.addSystem(std::make_unique<engine::PhysicsSystem>(e));
        for (int i = 0; i < 1200; ++i) {
            auto* b = e.createObject("B" + std::to_string(i));
            b->transform().setPosition(
                {1.1f * static_cast<float>(i % 40), 0, 1.1f * static_cast<float>(i / 40)});
            b->addComponent<engine::BoxCollider>();
        }
        for (int i = 0; i < 12; ++i) {
            auto* c = e.createObject("C" + std::to_string(i));
            c->transform().setPosition({3.3f * static_cast<float>(i), 1.5f, 7.7f});
            c->addComponent<engine::RigidBody>()->mass = 5;
            c->addComponent<engine::SphereCollider>();
        }
        for (int f = 0; f < 120; ++f) {
            if (f == 10)
                for (int i = 0; i < 12; ++i)
                    e.find("C" + std::to_string(i))
                        ->getComponent<engine::RigidBody>()
                        ->setVelocity({2, 0, 1.0f + 0.1f * static_cast<float>(i)});
            if (f == 60) e.destroy(e.find("B300"));
            e.frame(1.0f / 60.0f);
        }
        return engine::stateHash(e);
    };
    engine::Log::clearSinks();
    const std::uint64_t a = run(), b = run();
    EXPECT_EQ(engine::hashText(a), engine::hashText(b));
}

}  // namespace
