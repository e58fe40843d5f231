#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>

#include "engine/scene/scene_file.h"
#include "engine/store/store.h"
#include "tests/support/engine_fixture.h"

namespace core_tests {
namespace {

namespace fs = std::filesystem;

// A scene change asked for in a frame, to a file the loader refuses: the frame ends as if it
// had not been asked, and what the frame set in the store is still written.
TEST(RefusedLoad, InAFrameChangesNothingAndTheStoreIsStillWritten) {
    engine::registerCoreComponents();
    engine::Log::clearSinks();
    engine::Log::toMemory();
    engine::Log::clearMemory();
    fs::path dir = fs::temp_directory_path() / ("ft-refused-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const std::string file = (dir / "prefs.json").string();
    {
        engine::Engine e;
        e.setStore(std::make_unique<engine::Store>(file));
        e.scenes().setBuildList({{"Good", ""}, {"Bad", "bad.json"}});
        e.scenes().setLoader(
            [](engine::Engine& en, const engine::SceneEntry& entry, engine::Scene& scene) {
                if (entry.name == "Bad")
                    throw engine::SceneFileError(entry.file, "/A", "name", "a name is a string");
                auto o = std::make_unique<engine::Object>(en, "Here");
                engine::Object* raw = o.get();
                scene.addRoot(std::move(o));
                raw->attachTo(&scene);
            });
        e.loadSceneNow(0);
        engine::Log::clearMemory();

        e.store().setInt("levelNum", 4);
        ASSERT_TRUE(e.scenes().loadScene("Bad"));
        EXPECT_NO_THROW(e.frame(1.0f / 60));
        EXPECT_EQ(e.scenes().activeName(), "Good");
        EXPECT_NE(e.findPath("/Here"), nullptr);
        auto lines = engine::Log::memoryLines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_NE(lines[0].find("bad.json: object /A, field name"), std::string::npos) << lines[0];
        EXPECT_FALSE(e.store().dirty());
        e.frame(1.0f / 60);  // and the game goes on
    }
    EXPECT_EQ(engine::Store(file).getInt("levelNum"), 4);
    fs::remove_all(dir);
}

}  // namespace
}  // namespace core_tests
