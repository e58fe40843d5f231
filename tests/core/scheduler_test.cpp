/*
 * Steps the engine frame by frame and checks when its scheduler runs delayed calls, repeating
 * calls and routines, and how the clock's scale bears on them. Probes count the calls they get in
 * counter, and their routines write each step to the shared journal. The frame counts are picked
 * to land just before and just after a due time at sixty frames a second, so a changed delay or
 * frame length needs new counts.
 */
#include <gtest/gtest.h>

#include <limits>

#include "probe.h"
#include "tests/support/engine_fixture.h"

namespace core_tests {
namespace {

class Scheduling : public testing_support::EngineTest {
protected:
    Scheduling() {
        registerProbe();
        // The journal is not part of the fixture, so steps left by an earlier test in the same
        // process would otherwise be taken for this one's.
        journal().clear();
        probe = engine.createObject("p")->addComponent<Probe>();
    }
    // The routine's last step, whatever other hooks ran meanwhile.
    static std::string lastRoutineStep() {
        // Searching from the newest line back gives the latest step; an empty string means no
        // routine has written yet.
        for (auto it = journal().rbegin(); it != journal().rend(); ++it)
            if (it->find("routine") != std::string::npos) return *it;
        return "";
    }
    Probe* probe;
};

TEST_F(Scheduling, DelayedCallsFireInDueOrderNotInTheOrderAsked) {
    auto* second = engine.createObject("q")->addComponent<Probe>();
    probe->invoke("Bump", 0.5f);
    second->invoke("Bump", 0.2f);
    frames(11);  // 0.183 s
    EXPECT_EQ(second->counter, 0);
    frames(2);  // 0.217 s
    EXPECT_EQ(second->counter, 1);
    EXPECT_EQ(probe->counter, 0);
    frames(18);  // 0.517 s
    EXPECT_EQ(probe->counter, 1);
    EXPECT_EQ(engine.scheduler().size(), 0u);
}

TEST_F(Scheduling, NothingAdvancesWhileTheClockIsPaused) {
    probe->invoke("Bump", 0.1f);
    probe->invokeRepeating("Add", 0.0f, 0.1f);  // no argument given: adds 0, still fires
    probe->startRoutine(probe->waitTwice());
    engine.time().setScale(0);
    frames(600);
    EXPECT_EQ(probe->counter, 0);
    EXPECT_EQ(lastRoutineStep(), "p.routine-begin");
    engine.time().setScale(1);
    frames(7);
    // Seven frames are 0.117 s, just past Bump's 0.1 s. Add fires as well but adds 0, so the 1
    // comes from Bump alone.
    EXPECT_EQ(probe->counter, 1);
}

TEST_F(Scheduling, RoutinesWaitScaledSeconds) {
    probe->startRoutine(probe->waitTwice());
    EXPECT_EQ(lastRoutineStep(), "p.routine-begin") << "a routine runs to its first wait at once";
    engine.time().setScale(0.5f);
    frames(59);  // 0.49 s scaled
    EXPECT_EQ(lastRoutineStep(), "p.routine-begin");
    frames(2);
    EXPECT_EQ(lastRoutineStep(), "p.routine-middle");
    // That makes 92 frames, or 0.767 s scaled, which covers the second wait too.
    frames(31);
    EXPECT_EQ(lastRoutineStep(), "p.routine-end");
}

TEST_F(Scheduling, RepeatingCallsKeepTheirInterval) {
    auto* counter = engine.createObject("c")->addComponent<Probe>();
    counter->invokeRepeating("Bump", 0.25f, 0.5f);
    frames(60);  // one second: fires at 0.25 and 0.75
    EXPECT_EQ(counter->counter, 2);
    // The next call would be due at 1.25 s, so without the cancel the coming second would raise
    // the counter.
    counter->cancelInvoke("Bump");
    frames(60);
    EXPECT_EQ(counter->counter, 2);
}

// After a stall or under a huge time scale a repeat catches up a bounded number of times and
// drops the rest, instead of firing for ever within one frame.
TEST_F(Scheduling, RepeatsCatchUpWithinABound) {
    const int cap = engine::Scheduler::kMaxCatchUp;
    // Ordinary frames are untouched by the bound.
    auto* steady = engine.createObject("s")->addComponent<Probe>();
    steady->invokeRepeating("Bump", 0.0f, 0.1f);
    frames(1, 0.35f);
    EXPECT_EQ(steady->counter, 4);  // 0, 0.1, 0.2, 0.3
    // The clock moves from 0.35 to 0.45 s, so the call due at 0.4 is the one new one.
    frames(1, 0.1f);
    EXPECT_EQ(steady->counter, 5);
    engine.destroy(&steady->object());
    // In the last case the product of scale and frame no longer fits a float, so the bound must
    // hold even where the scaled time overflows.
    struct Case {
        const char* what;
        float scale, frame;
    } cases[] = {
        {"a ten-second stall", 1.0f, 10.0f},
        {"time scale 1e30", 1e30f, 1.0f / 60.0f},
        {"the largest finite scale, a long frame", 3.4e38f, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto* r = engine.createObject("r")->addComponent<Probe>();
        r->invokeRepeating("Bump", 0.0f, 0.1f);
        ASSERT_TRUE(engine.time().setScale(c.scale));
        frames(1, c.frame);
        EXPECT_EQ(r->counter, cap);
        frames(1, c.frame);
        EXPECT_EQ(r->counter, 2 * cap) << "it goes on repeating";
        // The cases share one engine, so the scale goes back to 1 and the probe is destroyed
        // before the next case starts.
        engine.time().setScale(1.0f);
        engine.destroy(&r->object());
        frames(1);
    }
}

TEST_F(Scheduling, TheClockRefusesAScaleItCannotRunAt) {
    const float refused[] = {-1.0f, -0.0001f, std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN()};
    // A scale other than 1 shows that a refused value leaves the old one standing and does not
    // reset it.
    ASSERT_TRUE(engine.time().setScale(0.5f));
    for (float s : refused) {
        SCOPED_TRACE(s);
        EXPECT_FALSE(engine.time().setScale(s));
        EXPECT_EQ(engine.time().scale(), 0.5f);
    }
    // Zero is allowed, since that is how the game pauses.
    EXPECT_TRUE(engine.time().setScale(0.0f));
    EXPECT_EQ(engine.time().scale(), 0.0f);
}

TEST_F(Scheduling, EverythingAComponentOwnsGoesWithIt) {
    probe->invoke("Bump", 0.1f);
    probe->invokeRepeating("Bump", 0.1f, 0.1f);
    probe->startRoutine(probe->waitTwice());
    EXPECT_EQ(engine.scheduler().countFor(*probe), 3u);
    engine.destroy(&probe->object());
    // Destruction is carried out at the end of a frame, so one must pass before the three entries
    // are gone.
    frames(1);
    EXPECT_EQ(engine.scheduler().size(), 0u);
    frames(120);  // nothing fires on a dead component (the sanitizer build would catch it)
}

TEST_F(Scheduling, AnUnknownOperationIsLoggedNotCalled) {
    probe->invoke("NoSuchThing", 0.0f);
    frames(1);
    auto lines = logLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Trying to Invoke method: Probe.NoSuchThing couldn't be called.");
}

}  // namespace
}  // namespace core_tests
