// Ids with a generation: an object's or component's id answers while it lasts and never
// again, not even when a newcomer takes its slot.
#include <gtest/gtest.h>

#include "engine/core/ids.h"
#include "tests/core/probe.h"
#include "tests/support/engine_fixture.h"

namespace {

class Ids : public testing_support::EngineTest {
protected:
    Ids() { core_tests::registerProbe(); }
};

TEST_F(Ids, AGoneOnesIdNeverAnswersForTheNewcomerInItsSlot) {
    auto* a = engine.createObject("A");
    auto* probe = a->addComponent<core_tests::Probe>();
    const engine::ObjectId object = a->id();
    const engine::ComponentId component = probe->id();
    EXPECT_EQ(engine.object(object), a);
    EXPECT_EQ(engine.component(component), probe);
    EXPECT_NE(engine.object(engine.createObject("B")->id()), a);

    engine.destroy(a);
    // Asked to go, it is still there until the end of the frame...
    EXPECT_EQ(engine.object(object), a);
    engine.endOfFrame();
    // ...then its ids answer to nothing, though its memory is kept until its scene ends.
    EXPECT_EQ(engine.object(object), nullptr);
    EXPECT_EQ(engine.component(component), nullptr);

    auto* c = engine.createObject("C");
    auto* p2 = c->addComponent<core_tests::Probe>();
    EXPECT_EQ(c->id().index, object.index) << "the slot is used again";
    EXPECT_NE(c->id(), object);
    EXPECT_EQ(p2->id().index, component.index);
    EXPECT_NE(p2->id(), component);
    EXPECT_EQ(engine.object(object), nullptr);
    EXPECT_EQ(engine.component(component), nullptr);
    EXPECT_EQ(engine.object(c->id()), c);
    EXPECT_EQ(engine.object({}), nullptr) << "no id names no one";

    // A component destroyed alone goes the same way; its object stays.
    engine.destroy(p2);
    engine.endOfFrame();
    EXPECT_EQ(engine.component(p2->id()), nullptr);
    EXPECT_EQ(engine.object(c->id()), c);
}

TEST(IdTable, SlotsComeBackWithTheNextGenerationAndRemovingTwiceDoesNothing) {
    int x = 1, y = 2;
    engine::IdTable<int> t;
    auto a = t.add(&x);
    t.remove(a);
    t.remove(a);
    auto b = t.add(&y);
    auto c = t.add(&x);
    EXPECT_EQ(b.index, a.index);
    EXPECT_EQ(b.generation, a.generation + 1);
    EXPECT_NE(c.index, b.index) << "a second remove freed nothing more";
    EXPECT_EQ(t.get(a), nullptr);
    EXPECT_EQ(t.get(b), &y);
    EXPECT_EQ(t.get(c), &x);
    EXPECT_EQ(t.size(), 2u);
    EXPECT_EQ(t.get({99, 1}), nullptr);
}

}  // namespace
