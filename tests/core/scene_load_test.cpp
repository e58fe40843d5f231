/*
 * Checks when a scene change takes effect and what survives it. A loader written in code builds
 * each scene, so no scene files are needed, and probes record the hooks in the shared journal.
 * loadSceneNow() switches at once, while scenes().loadScene() only files a request that is carried
 * out after the scripts of the next frame have run. The tests use the first to set up a starting
 * scene and the second to watch the handover.
 */
#include <gtest/gtest.h>

#include "probe.h"
#include "tests/support/engine_fixture.h"

namespace core_tests {
namespace {

// Two scenes built in code: each holds one probe named after the scene.
class SceneLoads : public testing_support::EngineTest {
protected:
    SceneLoads() {
        registerProbe();
        journal().clear();
        engine.scenes().setBuildList({{"First", ""}, {"Second", ""}});
        engine.scenes().setLoader(
            [this](engine::Engine& e, const engine::SceneEntry& entry, engine::Scene& scene) {
                ++loads;
                auto o = std::make_unique<engine::Object>(e, entry.name);
                // The plain pointer is taken first because the move into the scene leaves o empty.
                engine::Object* raw = o.get();
                scene.addRoot(std::move(o));
                raw->attachTo(&scene);
                // The scene has not woken yet while the loader runs, so the label is in place
                // before awake and enable are written. That is why the journal reads "First.awake"
                // and not "p.awake".
                raw->addComponent<Probe>()->label = entry.name;
                if (entry.name == "Second" && keep) {
                    auto k = std::make_unique<engine::Object>(e, "Keeper");
                    scene.addRoot(std::move(k));
                }
            });
    }
    int loads = 0;
    bool keep = false;
};

TEST_F(SceneLoads, ObjectsAreAwakeAfterALoadAndStartOnTheFirstFrame) {
    engine.loadSceneNow(0);
    EXPECT_EQ(journal(), (std::vector<std::string>{"First.awake", "First.enable"}));
    EXPECT_EQ(engine.scenes().activeName(), "First");
    frames(1);
    // Entries 0 and 1 are awake and enable from the load, so the first frame's start is entry 2.
    EXPECT_EQ(journal()[2], "First.start");
}

TEST_F(SceneLoads, ARequestWaitsUntilTheOperationAndTheFrameAreDone) {
    engine.loadSceneNow(0);
    frames(1);
    journal().clear();
    auto* probe = engine.firstLive<Probe>();
    // One second is far longer than the single frame that follows, so the call is still waiting
    // when its scene is unloaded.
    probe->invoke("Bump", 1.0f);
    probe->LoadSecond();
    EXPECT_EQ(journal().back(), "First.after-load-request") << "the rest of the operation runs";
    EXPECT_EQ(engine.scenes().activeName(), "First");
    // The probe goes away with its scene in this frame, so the pointer must not be used after it.
    frames(1);
    EXPECT_EQ(engine.scenes().activeName(), "Second");
    auto it = std::find(journal().begin(), journal().end(), "First.update");
    EXPECT_NE(it, journal().end()) << "the frame's scripts ran before the load";
    EXPECT_NE(std::find(journal().begin(), journal().end(), "First.destroy"), journal().end());
    EXPECT_EQ(engine.scheduler().size(), 0u) << "the unloaded scene's delayed calls are dropped";
    EXPECT_EQ(engine.find("First"), nullptr);
}

TEST_F(SceneLoads, ObjectsThatOutliveLoadsStay) {
    engine.loadSceneNow(0);
    auto* stay = engine.createObject("Stay");
    auto* p = stay->addComponent<Probe>();
    p->label = "stay";
    engine.dontDestroyOnLoad(stay);
    engine.scenes().loadScene("Second");
    frames(1);
    EXPECT_EQ(engine.scenes().activeName(), "Second");
    EXPECT_EQ(engine.find("Stay"), stay);
    EXPECT_EQ(engine.findPath("/Stay"), stay);
    EXPECT_TRUE(p->live());
}

TEST_F(SceneLoads, UnknownScenesAreRefusedWithALogLine) {
    EXPECT_FALSE(engine.scenes().loadScene(7));
    // Asked for last, because the log check below looks at the final line only.
    EXPECT_FALSE(engine.scenes().loadScene("Nowhere"));
    EXPECT_FALSE(engine.scenes().pendingLoad());
    EXPECT_EQ(logLines().back(), "Scene 'Nowhere' couldn't be loaded: it is not in the build list");
}

TEST_F(SceneLoads, TheTimeScaleOutlivesScenes) {
    engine.loadSceneNow(0);
    engine.time().setScale(0);
    engine.loadSceneNow(1);
    EXPECT_EQ(engine.time().scale(), 0.0f);
}

// Marks its own object to outlive loads as it wakes, as a run-long manager does.
class SelfKeeper final : public engine::Component {
public:
    // Nothing to register: the type has no fields or operations that need a name.
    static void describe(engine::ComponentType<SelfKeeper>&) {}

private:
    void awake() override { engine().dontDestroyOnLoad(&object()); }
};

// A root that leaves its scene while the scene wakes must not make the root after it miss
// its wake.
TEST(SceneWake, ARootThatOutlivesLoadsDoesNotSkipTheNext) {
    // This test has no fixture, so it registers the components and clears the journal itself.
    engine::registerCoreComponents();
    registerProbe();
    engine::Registry::global().add<SelfKeeper>("SelfKeeper");
    journal().clear();
    engine::Engine engine;
    engine.scenes().setBuildList({{"Menu", ""}});
    engine.scenes().setLoader([](engine::Engine& e, const engine::SceneEntry&, engine::Scene& s) {
        // Manager must come first. If the wake went by index over a shrinking list, Manager would
        // leave slot 0, Startup would slide into it, and slot 1 would already be Last, so Startup
        // would never wake.
        for (const char* name : {"Manager", "Startup", "Last"}) {
            auto o = std::make_unique<engine::Object>(e, name);
            engine::Object* raw = o.get();
            s.addRoot(std::move(o));
            raw->attachTo(&s);
            if (std::string(name) == "Manager")
                raw->addComponent<SelfKeeper>();
            else
                raw->addComponent<Probe>()->label = name;
        }
    });
    engine.loadSceneNow(0);
    // Manager carries no Probe and so leaves no entries; the other two must both appear, in the
    // order they were added.
    EXPECT_EQ(journal(), (std::vector<std::string>{"Startup.awake", "Startup.enable", "Last.awake",
                                                   "Last.enable"}));
    EXPECT_NE(engine.findPath("/Manager"), nullptr);
}

}  // namespace
}  // namespace core_tests
