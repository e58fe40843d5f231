/*
 * Checks the simulated ad network from its clock up to its configuration. sdk::Worker is driven
 * directly first: jobs are scheduled with a delay and run when advance() moves the clock past it.
 * The Network tests then go through the process-wide sdk::AdPlatform, which has to be attached to
 * an engine before loads are asked for, and gives its answers once advance() has covered the
 * latency. Callbacks can run off the test's thread, so what they write is atomic or behind a
 * mutex. The last test turns JSON settings into NetworkSettings without any platform.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/settings.h"
#include "sdk/ad_platform.h"
#include "sdk/overlay.h"
#include "sdk/worker.h"
#include "tests/support/engine_fixture.h"

namespace {

// Jobs wait for the main loop's clock, run on the worker's own thread in due order, and
// advance returns only once every job that fell due has run (and the ones those scheduled).
TEST(Worker, RunsDueJobsInOrderOnItsOwnThreadBeforeAdvanceReturns) {
    sdk::Worker w;
    std::mutex m;
    std::vector<std::string> ran;
    // Starts true and can only be cleared, so a single job on the main thread is enough to fail
    // the final check.
    std::atomic<bool> offMain{true};
    const auto mainId = std::this_thread::get_id();
    auto job = [&](std::string name) {
        // `name` is captured by value because the parameter is gone by the time the job runs; the
        // rest outlives the jobs and is taken by reference.
        return [&, name] {
            if (std::this_thread::get_id() == mainId) offMain = false;
            std::lock_guard lock(m);
            ran.push_back(name);
        };
    };
    w.schedule(0.5, job("late"));
    w.schedule(0.2, job("early"));
    w.schedule(0.2, job("early-second"));
    // Schedules from inside a running job, so schedule() must be callable on the worker's thread.
    // With a delay of 0 the new job is due immediately and belongs to the same advance.
    w.schedule(0.2, [&] { w.schedule(0, job("chained")); });
    // "chained" is not among the four: it exists only once its parent has run.
    EXPECT_EQ(w.pending(), 4u);

    w.advance(0.1);
    EXPECT_TRUE(ran.empty());
    // The steps add up: 0.1 + 0.1 reaches 0.2, where three jobs are due. Equal times keep the
    // order of scheduling, and "chained" comes after them. "late" waits for the further 0.3 that
    // makes 0.5.
    w.advance(0.1);
    // Read without the lock, which is sound only because advance() has waited for the jobs and
    // nothing runs between two advances.
    EXPECT_EQ(ran, (std::vector<std::string>{"early", "early-second", "chained"}));
    EXPECT_EQ(w.pending(), 1u);
    w.advance(0.3);
    EXPECT_EQ(ran.back(), "late");
    EXPECT_EQ(w.pending(), 0u);
    EXPECT_TRUE(offMain);
}

class Network : public testing_support::EngineTest {
protected:
    // The platform outlives each test but the engine does not. This body runs before the base
    // fixture's destructor, so the platform lets go of the engine while it still exists.
    ~Network() override { sdk::AdPlatform::get().detach(); }
    // Which of n loads filled, answered one after another.
    std::vector<bool> answers(sdk::NetworkSettings s, int n) {
        sdk::AdPlatform& p = sdk::AdPlatform::get();
        // Attaching again starts over: the count of loads checked below is n on a second call too,
        // not 2n.
        p.attach(engine, s);
        std::vector<bool> out;
        std::mutex m;
        for (int i = 0; i < n; ++i)
            p.load(sdk::AdKind::Banner, [&](bool filled) {
                std::lock_guard lock(m);
                out.push_back(filled);
            });
        // All loads are asked for at the same moment, so one step of the latency answers them all.
        // That must happen before returning, as the callbacks refer to the locals `m` and `out`.
        p.advance(s.latency);
        EXPECT_EQ(p.loadsRequested(sdk::AdKind::Banner), n);
        EXPECT_EQ(p.loadsRequested(sdk::AdKind::Interstitial), 0);
        return out;
    }
};

TEST_F(Network, FillFollowsTheSettingsAndASeedGivesTheSameAnswers) {
    struct Case {
        const char* what;
        double fill;
        bool none;
        // Bounds for 40 loads. At a fill of 0.5 about 20 are expected with a standard deviation
        // near 3.2, so 8 to 32 leaves wide room without accepting a constant answer.
        int filledAtLeast, filledAtMost;
    } cases[] = {
        {"always", 1.0, false, 40, 40},
        {"never", 0.0, false, 0, 0},
        {"quiet wins over fill", 1.0, true, 0, 0},
        {"half", 0.5, false, 8, 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        sdk::NetworkSettings s;
        s.fill = c.fill;
        s.none = c.none;
        s.latency = 0.25;
        auto first = answers(s, 40);
        ASSERT_EQ(first.size(), 40u);
        int filled = static_cast<int>(std::count(first.begin(), first.end(), true));
        EXPECT_GE(filled, c.filledAtLeast);
        EXPECT_LE(filled, c.filledAtMost);
        // The seed is left at its default for both runs, so the second attach must restart the
        // random sequence. Only the "half" case really tests this; the others give constant
        // answers.
        EXPECT_EQ(answers(s, 40), first) << "the same seed tells the same story";
    }
}

TEST_F(Network, ALoadKeepsTheFillOfTheMomentItWasAskedFor) {
    sdk::AdPlatform& p = sdk::AdPlatform::get();
    sdk::NetworkSettings s;
    s.fill = 1;
    p.attach(engine, s);
    std::atomic<int> filled{0};
    // Fills of 1 and 0 leave nothing to chance: the first load counts 1 and the second 0. If the
    // fill were looked up when answering, both would see 0 and the sum would be 0.
    p.load(sdk::AdKind::Rewarded, [&](bool f) { filled += f ? 1 : 0; });
    p.setFill(0);
    p.load(sdk::AdKind::Rewarded, [&](bool f) { filled += f ? 1 : 0; });
    EXPECT_TRUE(p.busy());
    p.advance(s.latency);
    EXPECT_EQ(filled, 1);
    EXPECT_FALSE(p.busy());
}

// The network's settings are read as a scene file's fields are: a value out of its range or of
// another type stops the start with the key named, instead of a silent default or a seed cast
// out of range.
TEST(NetworkSettings, RefuseWhatTheyCannotMean) {
    // Each pair is the body of "network" and the full dotted key the message must contain.
    // 4294967296 is 2^32, one more than an unsigned 32-bit seed can hold. An explicit null is
    // refused, unlike a key that is left out.
    const char* refused[][2] = {
        {R"({"fill": -0.5})", "ads.network.fill"},
        {R"({"fill": 1000})", "ads.network.fill"},
        {R"({"fill": "full"})", "ads.network.fill"},
        {R"({"latency": -1})", "ads.network.latency"},
        {R"({"latency": 1e300})", "ads.network.latency"},
        {R"({"latency": null})", "ads.network.latency"},
        {R"({"videoLength": 0})", "ads.network.videoLength"},
        {R"({"videoLength": [5]})", "ads.network.videoLength"},
        {R"({"seed": -1})", "ads.network.seed"},
        {R"({"seed": 1e300})", "ads.network.seed"},
        {R"({"seed": 4294967296})", "ads.network.seed"},
        {R"({"seed": 2.5})", "ads.network.seed"},
        {R"({"seed": "42"})", "ads.network.seed"},
        {R"({"none": 1})", "ads.network.none"},
    };
    for (auto& [network, key] : refused) {
        SCOPED_TRACE(network);
        engine::Settings s;
        s.set(nlohmann::json{{"ads", {{"network", nlohmann::json::parse(network)}}}});
        try {
            sdk::networkSettings(s, true, false);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(key), std::string::npos) << e.what();
        }
    }
    engine::Settings s;
    // Values that must still pass, among them a fill of 0 and the largest 32-bit seed, one below
    // the refused 4294967296.
    s.set(nlohmann::json::parse(R"({"ads": {"network": {"fill": 0, "latency": 600,
        "videoLength": 0.5, "seed": 4294967295, "none": true}}})"));
    sdk::NetworkSettings n = sdk::networkSettings(s, true, false);
    EXPECT_EQ(n.fill, 0.0);
    EXPECT_EQ(n.latency, 600.0);
    EXPECT_EQ(n.videoLength, 0.5);
    EXPECT_EQ(n.seed, 4294967295u);
    EXPECT_TRUE(n.none);
    // With no settings at all the struct's own defaults apply. Comparing with NetworkSettings{}
    // instead of literals keeps the test valid when a default changes.
    const sdk::NetworkSettings defaults = sdk::networkSettings(engine::Settings{}, true, false);
    EXPECT_EQ(defaults.fill, sdk::NetworkSettings{}.fill);
    EXPECT_EQ(defaults.seed, sdk::NetworkSettings{}.seed);
}

}  // namespace
