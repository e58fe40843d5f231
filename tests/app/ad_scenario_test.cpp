// The ad commands of scenarios refuse numbers no network can have.
#include <gtest/gtest.h>

#include <string>

#include "app/ad_scenario.h"
#include "engine/scenario/scenario.h"
#include "engine/scene/scene_file.h"
#include "tests/support/engine_fixture.h"

namespace {

class AdLines : public testing_support::EngineTest {
protected:
    AdLines() : files(std::string(FT_SOURCE_DIR) + "/tests/content") {}
    // Runs the text in a fresh runner under the name t.scn and returns its status. What it wrote
    // to stderr replaces err, so a check has to read err before the next call; stdout is dropped.
    int play(const std::string& text) {
        ::testing::internal::CaptureStderr();
        ::testing::internal::CaptureStdout();
        engine::ScenarioRunner runner(engine, files);
        app::addAdScenarioCommands(runner);
        int status = runner.runText(text, "t.scn");
        err = ::testing::internal::GetCapturedStderr();
        ::testing::internal::GetCapturedStdout();
        return status;
    }
    engine::SceneFiles files;
    std::string err;
};

TEST_F(AdLines, FillAndLatencyMustBeFiniteAndInRange) {
    const char* refused[] = {"ads fill nan",   "ads fill inf",    "ads fill -0.1",
                             "ads fill 1.5",   "ads latency nan", "ads latency inf",
                             "ads latency -1", "ads fill 1e999"};
    for (const char* line : refused) {
        SCOPED_TRACE(line);
        EXPECT_EQ(play(std::string(line) + "\n"), 2);
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test; the 1 is the number of the single line played.
        EXPECT_EQ(err.rfind("ERROR t.scn:1: ", 0), 0u) << err;
    }
}

}  // namespace
