// Start-up and the main loop, windowed or headless.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "app/demo.h"
#include "app/options.h"
#include "app/recording.h"
#include "game/ghost_file.h"

namespace engine {
class DataFolderLock;
class Engine;
class SceneFiles;
}  // namespace engine

namespace app {

// Registers every component class of the engine, the packages and the game.
void registerAll();

class Screen;

// One run of the game, a frame at a time: the desktop's loop and a browser's main loop
// callback step the same frames in the same order.
class Session {
public:
    explicit Session(const Options& options);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // Called once the store is open, before anything reads it (a browser carries each write
    // on to its own storage).
    void onStoreOpened(std::function<void(engine::Engine&)> f) { onStore_ = std::move(f); }
    // Opens everything and loads the first scene. A scenario plays here to its end. Returns
    // the exit status when the run is already over (a scenario, or start-up failed).
    std::optional<int> start();
    // One frame; false once the run is over (quit, --frames reached, a headless demo ended,
    // an error). `paceBySleeping`: sleep out the rest of the frame (false where the host
    // calls each frame at its own rate).
    bool step(bool paceBySleeping);
    // Saves what is left; returns the exit status.
    int finish();

    engine::Engine& engine();
    engine::SceneFiles& files() { return *files_; }
    // The share of the window's resolution the 3D picture is drawn at (1 headless).
    float resolutionScale() const;

private:
    std::optional<int> openLog();
    void openStore();
    std::optional<int> openSystems(const std::string& dataDir);
    int runScenario();
    int fail(const std::runtime_error& e);
    std::optional<int> readReplay();
    void startRecordingOrReplay(unsigned adSeed);
    void feedReplayFrame();
    int endRecordingOrReplay();

    Options o_;
    std::function<void(engine::Engine&)> onStore_;
    // Held for the whole run, and let go only after the engine (and its store) has gone.
    std::unique_ptr<engine::DataFolderLock> dataLock_;
    std::unique_ptr<engine::Engine> engine_;
    std::unique_ptr<Screen> screen_;
    std::unique_ptr<engine::SceneFiles> files_;
    std::string storeFile_;
    std::optional<int> status_;
    long frames_ = -1, frame_ = 0;
    float dt_ = 1.0f / 60.0f;
    DemoState demo_ = DemoState::Driving;
    std::unique_ptr<Recorder> recorder_;
    std::unique_ptr<game::MemoryShelf> replayGhosts_;
    std::optional<Recording> replay_;
    std::size_t replayAt_ = 0;
    bool drifted_ = false;
};

// Runs the game as the options say; returns the process exit status.
int run(const Options& options);

}  // namespace app
