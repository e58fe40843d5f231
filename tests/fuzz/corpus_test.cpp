// Every input a fuzzer (or a hostile-input probe) ever found crashing the game is kept in
// corpus/; each must now be refused the ordinary way.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/scenario/scenario.h"
#include "engine/scene/scene_file.h"
#include "engine/store/store.h"
#include "tests/support/engine_fixture.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCorpus = fs::path(FT_SOURCE_DIR) / "tests/fuzz/corpus";

// Directory order is unspecified, so each input must be tested independently. Callers assert that
// the list is not empty, or a test with no inputs would pass without checking anything.
std::vector<fs::path> inputs(const std::string& kind) {
    std::vector<fs::path> out;
    for (auto& e : fs::directory_iterator(kCorpus / kind))
        out.push_back(e.path());
    return out;
}

// Binary mode keeps the bytes exact, which the comparison of a damaged store file with its kept
// copy relies on.
std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

class FuzzCorpus : public testing_support::EngineTest {};

TEST_F(FuzzCorpus, SceneFilesAreRefused) {
    auto files = inputs("scene");
    ASSERT_FALSE(files.empty());
    for (auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        engine::SceneFiles scenes((kCorpus / "scene").string());
        EXPECT_THROW(scenes.loadInto(engine, p.filename().string()), engine::SceneFileError);
        // A refused file must not leave part of its scene behind; live Text components serve as
        // the sign of that.
        EXPECT_TRUE(engine.liveComponents<engine::Text>().empty());
    }
}

TEST_F(FuzzCorpus, StoreFilesAreSetAsideOrLoseOnlyTheirBadValues) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("ft-corpus-" + std::to_string(::getpid()));
    auto files = inputs("store");
    ASSERT_FALSE(files.empty());
    for (auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        // Starts each input in an empty directory, so a copy set aside for an earlier input cannot
        // satisfy the check below.
        fs::remove_all(dir);
        fs::create_directories(dir);
        const std::string file = (dir / "prefs.json").string();
        // The store works on a copy, which leaves the corpus file unchanged for comparison.
        fs::copy_file(p, file);
        // Cleared just before the store opens, so the first line found is about this input.
        engine::Log::clearMemory();
        engine::Store s(file);
        auto lines = engine::Log::memoryLines();
        ASSERT_FALSE(lines.empty()) << "accepted without a word";
        EXPECT_EQ(lines[0].rfind("store: ", 0), 0u) << lines[0];
        bool keptAside = false;
        for (auto& e : fs::directory_iterator(dir))
            if (e.path().filename().string().rfind("prefs.json.corrupt-", 0) == 0)
                keptAside = read(e.path()) == read(p);
        EXPECT_TRUE(keptAside) << "the file as it was is kept";
        // After a bad file the store must still accept values and write them out.
        s.setInt("coins", 1);
        EXPECT_TRUE(s.flush());
    }
    fs::remove_all(dir);
}

TEST_F(FuzzCorpus, ScenariosStopWithAnError) {
    auto files = inputs("scenario");
    ASSERT_FALSE(files.empty());
    engine::SceneFiles scenes(FT_SOURCE_DIR "/tests/content");
    // Scenarios run against the test content's own build list and loader, so a failure comes from
    // the scenario text and not from an engine without scenes.
    engine.scenes().setBuildList(scenes.readBuildList());
    engine.scenes().setLoader(scenes.loader());
    for (auto& p : files) {
        SCOPED_TRACE(p.filename().string());
        engine::ScenarioRunner runner(engine, scenes);
        // Capturing has to begin before the run, and reading the captured text ends it, so every
        // input gets its own capture.
        testing::internal::CaptureStderr();
        int status = runner.runText(read(p), p.filename().string());
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_EQ(status, 2);
        EXPECT_EQ(err.rfind("ERROR " + p.filename().string() + ":1: ", 0), 0u) << err;
    }
}

}  // namespace
