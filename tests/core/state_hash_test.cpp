// The whole-state hash: equal worlds hash equal wherever they sit in memory, and every kind
// of state a run changes moves the hash.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/state_hash.h"
#include "engine/store/store.h"
#include "tests/core/probe.h"
#include "tests/support/engine_fixture.h"

namespace {

using core_tests::Probe;

// Holds one small world per test, and hash() reads it as it stands, without running a frame. A
// test can therefore hash, change one thing and hash again, and put any difference down to that
// change.
class StateHashTest : public testing_support::EngineTest {
protected:
    StateHashTest() {
        // The probe type is registered before build() adds the first probe.
        core_tests::registerProbe();
        build();
    }

    // A small world: two objects, one under the other, with probes that refer to each other.
    void build() {
        root = engine.createObject("Root");
        child = engine.createObject("Child", root);
        child->transform().setLocalPosition({1, 2, 3});
        auto* p = root->addComponent<Probe>();
        p->label = "root";
        // This reference is an address in memory, so the hash has to stand for it by something
        // that is equal in equal worlds. A later case points it at the root to show that the hash
        // follows it.
        p->other = child;
        child->addComponent<Probe>()->label = "child";
        engine.store().setInt("coins", 10);
        frames(2);
    }

    std::uint64_t hash() { return engine::stateHash(engine); }

    engine::Object* root = nullptr;
    engine::Object* child = nullptr;
};

// Each engine in turn, the later one in memory the earlier left in another shape.
std::uint64_t hashOfAFreshWorld(std::size_t allocateFirst) {
    // These small blocks are allocated before the engine and stay alive until after it is gone, so
    // its objects are likely to land at other addresses for each count.
    std::vector<std::unique_ptr<int>> shift(allocateFirst);
    for (auto& s : shift)
        s = std::make_unique<int>(0);
    engine::Engine e;
    engine::registerCoreComponents();
    core_tests::registerProbe();
    auto* a = e.createObject("A");
    auto* b = e.createObject("B", a);
    a->addComponent<Probe>()->other = b;
    e.store().setInt("coins", 3);
    for (int i = 0; i < 3; ++i)
        e.frame(1.0f / 60.0f);
    return engine::stateHash(e);
}

TEST(StateHash, TheSameWorldHashesTheSameWhereverItLives) {
    const std::uint64_t first = hashOfAFreshWorld(0);
    EXPECT_EQ(first, hashOfAFreshWorld(1000));
    EXPECT_EQ(first, hashOfAFreshWorld(7));
    // The text is sixteen hex digits with the leading zero kept, so texts of two hashes can be
    // compared as they are.
    EXPECT_EQ(engine::hashText(0x0123456789abcdefull), "0123456789abcdef");
}

TEST_F(StateHashTest, EveryKindOfRunStateMovesTheHash) {
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    // The changes pile up on one world in this order. Each must therefore set a value that differs
    // from what the earlier ones left: coins goes from 10 to 11, for example, and setting it to 10
    // would move nothing.
    const std::vector<Case> cases = {
        {"a local position in the last bit",
         [&] {
             // nextafter gives the closest float above 1, about 1.00000012, so a hash that rounded
             // positions would miss the change.
             auto p = child->transform().localPosition();
             p.x = std::nextafter(p.x, 10.0f);
             child->transform().setLocalPosition(p);
         }},
        {"a rotation",
         [&] {
             root->transform().setLocalEulerAngles({0, 1, 0});
         }},
        {"a scale",
         [&] {
             root->transform().setLocalScale({1, 2, 1});
         }},
        {"an active flag", [&] { child->setActive(false); }},
        {"a tag", [&] { child->setTag("Car"); }},
        {"a registered int field", [&] { root->getComponent<Probe>()->counter = 1; }},
        {"a registered string field", [&] { child->getComponent<Probe>()->label = "x"; }},
        {"where a reference points", [&] { root->getComponent<Probe>()->other = root; }},
        {"a component switched off", [&] { child->getComponent<Probe>()->setEnabled(false); }},
        {"a store int", [&] { engine.store().setInt("coins", 11); }},
        {"a store float", [&] { engine.store().setFloat("volume", 0.5f); }},
        {"a store string", [&] { engine.store().setString("name", "x"); }},
        {"the time scale", [&] { engine.time().setScale(0.5f); }},
        {"a pending delayed call", [&] { root->getComponent<Probe>()->invoke("Bump", 1.0f); }},
        {"a draw from the random source", [&] { engine.random().value(); }},
        {"a new object", [&] { engine.createObject("Extra"); }},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken afresh for each case, because the hash already holds the changes made before it.
        const std::uint64_t before = hash();
        c.change();
        EXPECT_NE(before, hash());
    }
}

TEST_F(StateHashTest, TheClockMovesTheHashAndADestroyedObjectLeavesIt) {
    std::uint64_t before = hash();
    // Nothing is changed by hand here; the passing of a frame must be enough.
    frames(1);
    EXPECT_NE(before, hash());

    // An object made and destroyed again leaves no trace.
    before = hash();
    auto* extra = engine.createObject("Extra");
    EXPECT_NE(before, hash());
    engine.destroy(extra);
    // Ends the frame without running one: a full frame would advance the clock and move the hash
    // by itself. The destroyed object's memory is still kept at this point, so equal hashes mean
    // that it is no longer counted.
    engine.endOfFrame();
    EXPECT_EQ(before, hash());
}

}  // namespace
