/*
 * Runs an engine frame by frame and checks which hooks a component receives, in what order, and
 * how object trees behave around them. Results are read from the journal that Probe writes, a
 * single static list that outlives each test. The fixture therefore empties it before a test
 * begins, and tests empty it again between phases. Simulated time moves when a test calls
 * frames(), so step counts can be worked out by hand.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "probe.h"
#include "tests/support/engine_fixture.h"

namespace core_tests {
namespace {

class Lifecycle : public testing_support::EngineTest {
protected:
    Lifecycle() {
        registerProbe();
        journal().clear();
    }
    // Waking happens inside addComponent, before the label is set, so its entries would carry the
    // default "p". Clearing the journal last removes them, along with anything earlier probes
    // wrote, so create every probe before the action under test.
    Probe* make(const std::string& label, engine::Object* parent = nullptr) {
        auto* o = engine.createObject(label, parent);
        auto* p = o->addComponent<Probe>();
        p->label = label;
        journal().clear();
        return p;
    }
    // The hooks of one frame, for one label, in order.
    std::vector<std::string> only(const std::string& label) {
        std::vector<std::string> out;
        // rfind with position 0 matches only at the start, and the dot keeps label "p" from also
        // catching "parent.update". For "a", the entry "a.trigger:b" comes out as "trigger:b".
        for (auto& e : journal())
            if (e.rfind(label + ".", 0) == 0) out.push_back(e.substr(label.size() + 1));
        return out;
    }
};

TEST_F(Lifecycle, HooksRunInFrameOrder) {
    auto* o = engine.createObject("a");
    // Switched off before the component is added, so the label can be set before awake writes its
    // entry.
    o->setActive(false);
    auto* p = o->addComponent<Probe>();
    p->label = "a";
    EXPECT_TRUE(journal().empty()) << "an inactive object must not wake";
    o->setActive(true);
    EXPECT_EQ(only("a"), (std::vector<std::string>{"awake", "enable"}));
    journal().clear();
    frames(1, 0.02f);  // exactly one fixed step
    EXPECT_EQ(only("a"), (std::vector<std::string>{"start", "fixed", "update", "late"}));
    journal().clear();
    o->setActive(false);
    o->setActive(true);
    EXPECT_EQ(only("a"), (std::vector<std::string>{"disable", "enable"})) << "awake runs once";
    journal().clear();
    engine.destroy(o);
    EXPECT_TRUE(journal().empty()) << "destruction waits for the end of the frame";
    // Even a frame of zero length reaches the end where destruction happens. Other hooks may still
    // run earlier in it, so only the last two are checked.
    frames(1, 0.0f);
    auto hooks = only("a");
    ASSERT_GE(hooks.size(), 2u);
    EXPECT_EQ(hooks[hooks.size() - 2], "disable");
    EXPECT_EQ(hooks.back(), "destroy");
    EXPECT_TRUE(o->destroyed());
}

TEST_F(Lifecycle, ChildrenFollowTheParentsActiveFlag) {
    auto* parent = make("parent");
    auto* child = make("child", &parent->object());
    parent->object().setActive(false);
    EXPECT_TRUE(child->object().activeSelf());
    EXPECT_FALSE(child->object().activeInHierarchy());
    EXPECT_FALSE(child->live());
    frames(2);
    // Exactly one entry also proves that the two frames brought the disabled child no update.
    EXPECT_TRUE(only("child").size() == 1 && only("child")[0] == "disable");
    parent->object().setActive(true);
    EXPECT_TRUE(child->live());
}

TEST_F(Lifecycle, NoFixedStepOrScaledTimeWhilePaused) {
    make("p");
    engine.time().setScale(0);
    frames(30);
    auto hooks = only("p");
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "fixed"), 0);
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "update"), 30);
    EXPECT_FLOAT_EQ(engine.time().deltaTime(), 0.0f);
    engine.time().setScale(1);
    journal().clear();
    frames(60);  // one second of frames: fifty fixed steps of 0.02 s
    hooks = only("p");
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "fixed"), 50);
}

TEST_F(Lifecycle, CatchUpStepsAreBounded) {
    make("p");
    // One second owes fifty steps of 0.02 s; five run in this frame.
    frames(1, 1.0f);  // a one-second stall
    auto hooks = only("p");
    EXPECT_EQ(std::count(hooks.begin(), hooks.end(), "fixed"), 5);
}

TEST_F(Lifecycle, InstantiateCopiesFieldsAndPointsInnerReferencesAtTheCopies) {
    auto* root = make("root");
    auto* leaf = make("leaf", &root->object());
    auto* outside = engine.createObject("outside");
    // One reference points inside the copied tree and one outside it: the first must move to the
    // copy, the second must stay on the original target.
    root->other = &leaf->object();
    leaf->other = outside;
    root->counter = 7;
    engine::Object* copy = engine.instantiate(root->object());
    auto* rootCopy = copy->getComponent<Probe>();
    ASSERT_NE(rootCopy, nullptr);
    EXPECT_EQ(rootCopy->counter, 7);
    ASSERT_NE(copy->find("leaf"), nullptr);
    EXPECT_EQ(rootCopy->other, copy->find("leaf")) << "inner reference follows the copy";
    EXPECT_EQ(copy->find("leaf")->getComponent<Probe>()->other, outside);
}

TEST_F(Lifecycle, TriggerAndContactReachBothSides) {
    auto* a = make("a");
    auto* b = make("b");
    engine.deliverTrigger(a->object(), b->object());
    engine.deliverContact(a->object(), b->object());
    EXPECT_EQ(journal(), (std::vector<std::string>{"a.trigger:b", "b.trigger:a", "a.contact:b",
                                                   "b.contact:a"}));
}

TEST_F(Lifecycle, FindSeesOnlyActiveObjectsPathsSeeAll) {
    auto* a = engine.createObject("A");
    auto* b = engine.createObject("B", a);
    engine.createObject("C", b);
    // C's own flag stays on; it is hidden from find() only because its parent is off.
    b->setActive(false);
    EXPECT_EQ(engine.find("C"), nullptr);
    EXPECT_EQ(engine.findPath("/A/B/C"), b->find("C"));
    EXPECT_EQ(engine.findPath("/A/B/C")->path(), "/A/B/C");
    EXPECT_EQ(b->find("../B/C"), b->find("C"));
}

}  // namespace
}  // namespace core_tests
