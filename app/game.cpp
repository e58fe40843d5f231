#include "app/game.h"

#include "app/camera_pin.h"
#include "app/demo.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <iostream>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "ads/ads.h"
#include "app/ad_scenario.h"
#include "engine/audio/audio_source.h"
#include "engine/audio/audio_system.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/state_hash.h"
#include "engine/input/input.h"
#include "engine/physics/physics.h"
#include "engine/platform/data_lock.h"
#include "engine/platform/platform.h"
#include "engine/render/components.h"
#include "engine/render/ground.h"
#include "engine/render/renderer.h"
#include "engine/scenario/scenario.h"
#include "engine/scene/scene_file.h"
#include "engine/store/store.h"
#include "engine/ui/ui.h"
#include "engine/window/window.h"
#include "game/ghost_run.h"
#include "game/play_scene_code.h"
#include "game/register.h"
#include "game/shared_rules.h"
#include "menus/car_rotation.h"
#include "menus/menus.h"
#include "presentation/register.h"
#include "presentation/register_dashboard.h"
#include "sdk/overlay.h"
#include "vehicle/followers.h"
#include "vehicle/register.h"

namespace app {

namespace fs = std::filesystem;

void registerAll() {
    engine::registerCoreComponents();
    engine::registerRenderComponents();
    engine::registerPhysicsComponents();
    engine::registerAudioComponents();
    vehicle::registerComponents();
    sdk::registerComponents();
    ads::registerComponents();
    game::registerComponents();
    menus::registerComponents();
    presentation::registerDashboardComponents();
    presentation::registerComponents();
    registerCameraPin();
}

namespace {

// What lives for one run of the application and is set up from the store at its start.
void startOfRun(engine::Engine& engine) {
    game::restoreSteering(engine.store());
    engine.input().bindings().load(engine.store());
}

long long steadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// FT_FRAME_STATS=1: when each step of the start-up ended (steady clock, ns), printed at exit so
// bench/window_bench.py can split the time to the first shown frame.
struct StartupMarks {
    std::vector<std::pair<const char*, long long>> marks;
    std::mutex lock;
    void add(const char* what) {
        std::lock_guard<std::mutex> g(lock);
        marks.emplace_back(what, steadyNs());
    }
};
StartupMarks gStartup;

std::string contentDir(const Options& o) {
    if (!o.contentDir.empty()) return o.contentDir;
    if (const char* env = std::getenv("FT_CONTENT"); env && *env) return env;
    return FT_CONTENT_DIR;
}

bool haveDisplay() {
#ifdef __EMSCRIPTEN__
    return true;  // the page's canvas
#endif
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    return (x && *x) || (w && *w);
}

int levelCount() {
    auto* level = game::play_scene_code::instance;
    return level ? static_cast<int>(level->levels_objects.size()) : 0;
}

int sceneIndex(engine::Engine& engine, const std::string& which) {
    if (which.empty()) return 0;
    // A scene file that is not in the build list (the test track) plays as an extra entry.
    if (which.size() > 5 && which.ends_with(".json")) {
        auto list = engine.scenes().buildList();
        list.push_back({fs::path(which).stem().string(), which});
        engine.scenes().setBuildList(list);
        return static_cast<int>(list.size()) - 1;
    }
    int index = engine.scenes().indexOf(which);
    if (index >= 0) return index;
    char* end = nullptr;
    long n = std::strtol(which.c_str(), &end, 10);
    if (end && *end == '\0' && n >= 0 && n < static_cast<long>(engine.scenes().buildList().size()))
        return static_cast<int>(n);
    return -1;
}

}  // namespace

// The font is read on a thread of its own while the window opens; a page has no threads (one
// that never starts would be waited for forever), so there it is read when first needed.
#ifdef __EMSCRIPTEN__
constexpr auto kFontLaunch = std::launch::deferred;
#else
constexpr auto kFontLaunch = std::launch::async;
#endif

// In a browser the page's frame work is only issuing WebGL calls: the browser draws them
// later in its GPU process, which under a software WebGL on a phone-sized screen at device
// pixel ratio 3 (2532 x 1170 pixels) manages about 12 frames a second. The 3D picture's scale
// follows the time between animation frames instead, down to a third of the resolution in
// each direction, to hold 30 frames a second; the UI stays at full resolution.
engine::Renderer::Options rendererOptions() {
    engine::Renderer::Options o;
#ifdef __EMSCRIPTEN__
    o.autoScale = engine::Renderer::Options::AutoScale::On;
    o.scaleFrom = engine::Renderer::Options::ScaleFrom::Interval;
    o.frameBudget = 1.0f / 28;
    o.minScale = 0.35f;
    // Drawn by the CPU too, and on a phone's small screen a quarter of the texels still
    // give a shadow texel of a pixel or two at the chase camera's distance.
    o.shadowMapSize = 512;
#else
    // WebGL has no program binaries; on the desktop they are kept beside the font's atlas.
    if (const std::string cache = engine::Platform::cacheFolder(); !cache.empty())
        o.programCache = fs::path(cache) / "programs";
#endif
    return o;
}

// The garage's frame rate, and so its turntable's: a degree a frame.
constexpr double kGarageFps = 15.0;

// The window, its renderer and the frame pacing of a windowed run.
class Screen {
public:
    Screen(engine::Engine& engine, const Options& o, const std::string& dataDir)
        : engine_(engine),
          font_(std::async(kFontLaunch,
                           [] {
                               engine::FontAtlas f("DejaVu Sans", engine::Platform::cacheFolder());
                               gStartup.add("font");
                               return f;
                           })),
          window_(engine::WindowOptions{"Farm Tractor", o.width, o.height, o.fullscreen, o.vsync,
                                        true, true, dataDir,
                                        fs::path(dataDir) / "gamecontrollerdb.txt"}) {
        gStartup.add("window");
        renderer_ = std::make_unique<engine::Renderer>(font_.get(), rendererOptions());
        // Under a software driver a picture that changes in one place is shown by copying
        // that place only, from a back buffer that keeps the rest. FT_SWAP_ONLY=1 shows every
        // frame by a swap, to measure the difference.
        const char* swapOnly = std::getenv("FT_SWAP_ONLY");
        renderer_->setWindowKeepsPicture(window_.canShowRect() &&
                                         !(swapOnly && std::string(swapOnly) == "1"));
        gStartup.add("renderer");
        engine.input().setScreenSize(window_.size());
        engine.setDrawHook([this] { draw(); });
        const char* stats = std::getenv("FT_FRAME_STATS");
        stats_ = stats && *stats && std::string(stats) != "0";
    }
    ~Screen() {
        engine_.setDrawHook({});
        if (stats_) printStats();
    }

    engine::Window& window() { return window_; }
    float resolutionScale() const { return renderer_->resolutionScale(); }
    void screenshotNextFrame(const std::string& path) {
        shot_ = path;
        renderer_->invalidate();  // an unchanged picture would otherwise not be drawn again
    }
    // Where the host calls each frame (a browser's animation frames), its work starts here.
    void beginFrame() { pacer_.begin(); }
    // Sleeps out the rest of the frame, so the loop never spins a core (unless the host
    // paces the frames); returns the frame time.
    float pace(bool bySleeping) {
        choosePace();
        float dt = pacer_.wait(bySleeping);
        // The automatic resolution scale (on in the browser) goes by one of these.
        renderer_->reportFrameWork(pacer_.lastWork());
        renderer_->reportFrameInterval(dt);
        if (stats_ && pacer_.lastWork() > 0) {
            workTimes_.push_back(pacer_.lastWork());
            intervals_.push_back(dt);
            shadowWhole_.push_back(shadowWholeNow_);
        }
        shadowWholeNow_ = false;
        return dt;
    }

private:
    // Driving wants 60 frames a second; menus look the same at 30. The garage redraws its
    // turning vehicle every frame, which under a software renderer is most of what an idle
    // menu costs, so it runs at 15: the turntable steps a degree a frame, so the vehicle's
    // far edge moves about 4 pixels a step, 67 ms apart, and the turn still reads as smooth
    // at 15 degrees a second. Slower than 15 the steps start to show.
    void choosePace() {
        if (++paceCheck_ % 30 != 1) return;
        double want = 30.0;
        if (!engine_.liveComponents<vehicle::FollowCamera>().empty())
            want = 60.0;
        else if (!engine_.liveComponents<menus::CarRotation>().empty())
            want = kGarageFps;
        if (pacer_.target() != want) pacer_.setTarget(want);
    }

    void draw() {
        if (window_.screenshotRequested() || window_.takeExposed()) renderer_->invalidate();
        renderer_->draw(engine_);
        if (stats_ && firstShown_ == 0) gStartup.add("drawn");
        // An unchanged picture is not drawn again: an idle menu costs next to nothing.
        if (!renderer_->drewFrame()) return;
        if (!shot_.empty()) {
            try {
                window_.saveScreenshot(shot_);
            } catch (const std::exception& e) {
                std::cerr << "farm-tractor: " << e.what() << "\n";
            }
            shot_.clear();
        }
        if (window_.screenshotRequested()) window_.takeRequestedScreenshot();
        if (const auto& r = renderer_->shownRect())
            window_.showRect(r->x0, r->y0, r->x1 - r->x0, r->y1 - r->y0);
        else
            window_.swap();
        if (stats_ && firstShown_ == 0) firstShown_ = steadyNs();
        ++drawn_;
        shadowWholeNow_ = renderer_->stats().shadowWhole;
        drawCalls_ += renderer_->stats().drawCalls;
        triangles_ += renderer_->stats().triangles;
        stateCalls_ += renderer_->stats().stateCalls;
        pixels_ += renderer_->stats().pixelsDrawn;
    }

    // FT_FRAME_STATS=1 (bench/window_bench.sh): what the frames cost, printed at exit. The
    // first frame's time is on the steady clock so a launcher can subtract its start time.
    // Work is the frame's own time (sleep excluded); interval is the wall-clock time from one
    // frame to the next, what a player sees.
    void printStats() {
        auto quantiles = [](std::vector<double> v) {
            std::sort(v.begin(), v.end());
            return [v](double q) {
                return v.empty()
                           ? 0.0
                           : v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))];
            };
        };
        const auto at = quantiles(workTimes_);
        const auto interval = quantiles(intervals_);
        const double n = drawn_ ? static_cast<double>(drawn_) : 1.0;
        std::fprintf(stderr,
                     "frame-stats first_shown_ns=%lld frames=%zu drawn=%zu median_ms=%.2f "
                     "p90_ms=%.2f interval_median_ms=%.2f interval_p90_ms=%.2f draw_calls=%.0f "
                     "triangles=%.0f state_calls=%.0f pixels=%.0f\n",
                     firstShown_, workTimes_.size() + 1, drawn_, at(0.5) * 1e3, at(0.9) * 1e3,
                     interval(0.5) * 1e3, interval(0.9) * 1e3, drawCalls_ / n, triangles_ / n,
                     stateCalls_ / n, pixels_ / n);
        printShadowStats();
        std::string line = "startup-stats";
        for (auto& [what, ns] : gStartup.marks)
            line += std::string(" ") + what + "=" + std::to_string(ns);
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    // The frames that drew the sun's shadow map whole (its box stepped along) beside the
    // others: their work (median, 90th percentile), their intervals (90th percentile, most)
    // and how many came more than 25 ms after the frame before (a frame a player misses).
    void printShadowStats() {
        std::vector<double> work[2], gaps[2];
        for (std::size_t i = 0; i < workTimes_.size(); ++i) {
            const int whole = shadowWhole_[i] ? 1 : 0;
            work[whole].push_back(workTimes_[i]);
            gaps[whole].push_back(intervals_[i]);
        }
        auto at = [](std::vector<double> v, double q) {
            if (v.empty()) return 0.0;
            std::sort(v.begin(), v.end());
            return v[std::min(v.size() - 1, static_cast<std::size_t>(q * v.size()))] * 1e3;
        };
        std::string line = "shadow-stats";
        for (int whole = 1; whole >= 0; --whole) {
            const char* kind = whole ? "whole" : "kept";
            const auto late = std::count_if(gaps[whole].begin(), gaps[whole].end(),
                                            [](double g) { return g > 0.025; });
            char part[256];
            std::snprintf(part, sizeof part,
                          " %s_frames=%zu %s_work_median_ms=%.2f %s_work_p90_ms=%.2f "
                          "%s_interval_p90_ms=%.2f %s_interval_max_ms=%.2f %s_late=%ld",
                          kind, work[whole].size(), kind, at(work[whole], 0.5), kind,
                          at(work[whole], 0.9), kind, at(gaps[whole], 0.9), kind,
                          at(gaps[whole], 1.0), kind, static_cast<long>(late));
            line += part;
        }
        std::fprintf(stderr, "%s\n", line.c_str());
    }

    engine::Engine& engine_;
    long paceCheck_ = 0;
    // Read from the cache (or baked) on its own thread while SDL opens the window.
    std::future<engine::FontAtlas> font_;
    engine::Window window_;
    std::unique_ptr<engine::Renderer> renderer_;
    engine::FramePacer pacer_{60};
    std::string shot_;
    bool stats_ = false;
    long long firstShown_ = 0;
    std::vector<double> workTimes_, intervals_;
    std::vector<char> shadowWhole_;  // per entry of workTimes_: its frame drew the map whole
    bool shadowWholeNow_ = false;
    std::size_t drawn_ = 0;
    long long drawCalls_ = 0, triangles_ = 0, stateCalls_ = 0, pixels_ = 0;
};

Session::Session(const Options& o) : o_(o) {}

Session::~Session() {
    if (replayGhosts_ && game::GhostRun::shelf == replayGhosts_.get())
        game::GhostRun::shelf = nullptr;
}

// The display, the driver's environment and the log: what must be settled before anything
// starts a thread or writes a line.
std::optional<int> Session::openLog() {
    const bool windowed = !o_.headless;
    if (windowed && !haveDisplay()) {
        std::cerr << "farm-tractor: no display found; run it as `xvfb-run ./play` or with "
                     "--headless\n";
        return 2;
    }
    gStartup.add("main");
    // Before the font thread and the driver's threads read the environment.
    if (windowed) engine::Window::setDriverEnvironment();
    engine::Log::clearSinks();
    engine::Log::toMemory();
    if (o_.script.empty()) engine::Log::toConsole();
    if (!o_.log.empty() && !engine::Log::toFile(o_.log)) {
        std::cerr << "farm-tractor: cannot write the log file " << o_.log << "\n";
        return 2;
    }
    return std::nullopt;
}

void Session::openStore() {
    engine::Engine& engine = *engine_;
    engine.setStore(std::make_unique<engine::Store>(storeFile_));
    startOfRun(engine);
    if (onStore_) onStore_(engine);
}

// The window (when there is a display to draw on), physics and sound.
std::optional<int> Session::openSystems(const std::string& dataDir) {
    engine::Engine& engine = *engine_;
    const bool windowed = !o_.headless;
    const bool scenario = !o_.script.empty();
    if (windowed) {
        // Made while SDL opens the window, as the font is.
        engine::prepareGroundDetail();
        try {
            screen_ = std::make_unique<Screen>(engine, o_, dataDir);
        } catch (const std::exception& e) {
            std::cerr << "farm-tractor: cannot open the game window (" << e.what()
                      << "); run it as `xvfb-run ./play` or with --headless\n";
            return 2;
        }
    }
    engine.platform().setLive(windowed && !scenario);
    engine.addSystem(std::make_unique<engine::PhysicsSystem>(engine));
    engine.addSystem(std::make_unique<engine::AudioSystem>(
        engine, windowed && !scenario ? engine::AudioSystem::Device::Sdl
                                      : engine::AudioSystem::Device::Null));
    return std::nullopt;
}

int Session::runScenario() {
    engine::ScenarioRunner runner(*engine_, *files_);
    addAdScenarioCommands(runner);
    if (screen_)
        runner.setScreenshot([this](const std::string& p) { screen_->screenshotNextFrame(p); });
    // The store is written out and read back from its file, as a new process would.
    runner.setRestart([this] {
        engine_->store().flush();
        openStore();
    });
    return runner.run(o_.script);
}

// A recording to replay is read and checked whole before anything starts: a refused one
// plays no frame of itself. The run then starts as the recorded one did.
std::optional<int> Session::readReplay() {
    if (o_.replay.empty()) return std::nullopt;
    std::string why;
    replay_ = readRecording(o_.replay, why);
    if (!replay_) {
        std::cerr << "farm-tractor: cannot replay " << o_.replay << ": " << why << "\n";
        return 2;
    }
    o_.scene = replay_->scene;
    o_.demo = replay_->demo;
    o_.demoLevel = replay_->demoLevel;
    o_.demoCar = replay_->demoCar;
    o_.ads = replay_->noAds ? "none" : "test";
    o_.width = replay_->width;
    o_.height = replay_->height;
    return std::nullopt;
}

// Just before the first scene loads: the store the run starts on is settled.
void Session::startRecordingOrReplay(unsigned adSeed) {
    engine::Engine& engine = *engine_;
    if (replay_) {
        // The recorded store, in memory only: a replay never writes the player's progress.
        engine.setStore(std::make_unique<engine::Store>());
        // Not a structured binding: the browser build's clang cannot capture one.
        for (auto& entry : replay_->store) {
            const auto& key = entry.first;
            std::visit(
                [&](const auto& v) {
                    using T = std::decay_t<decltype(v)>;
                    if constexpr (std::is_same_v<T, int>)
                        engine.store().setInt(key, v);
                    else if constexpr (std::is_same_v<T, float>)
                        engine.store().setFloat(key, v);
                    else
                        engine.store().setString(key, v);
                },
                entry.second);
        }
        startOfRun(engine);
        // The ghosts the recorded run found, and what it kept, in memory too.
        replayGhosts_ = std::make_unique<game::MemoryShelf>(replay_->files);
        game::GhostRun::shelf = replayGhosts_.get();
        engine.input().setDevicesMuted(true);
        engine.input().feed(
            {engine::DeviceEvent::Kind::ScreenSize,
             {},
             false,
             {static_cast<float>(replay_->width), static_cast<float>(replay_->height), 0}});
        engine::log("replay: " + o_.replay + ", " + std::to_string(replay_->frames.size()) +
                    " frames");
        return;
    }
    if (o_.record.empty()) return;
    Recording start;
    start.scene = o_.scene;
    start.demo = o_.demo;
    start.demoLevel = o_.demoLevel;
    start.demoCar = o_.demoCar;
    start.noAds = o_.ads == "none";
    start.adSeed = adSeed;
    start.width = static_cast<int>(engine.input().screenSize().x);
    start.height = static_cast<int>(engine.input().screenSize().y);
    start.store = engine.store().values();
    if (!engine.store().file().empty())
        start.files =
            game::FolderShelf(fs::path(engine.store().file()).parent_path().string()).all();
    recorder_ = std::make_unique<Recorder>(engine, std::move(start));
}

void Session::feedReplayFrame() {
    const RecordedFrame& f = replay_->frames[replayAt_];
    for (auto& e : f.events)
        engine_->input().feed(e);
    dt_ = f.dt;
}

int Session::endRecordingOrReplay() {
    if (recorder_) {
        if (auto why = recorder_->write(o_.record); !why.empty()) {
            std::cerr << "farm-tractor: the recording was not saved: " << why << "\n";
            return 2;
        }
        return 0;
    }
    if (!replay_) return 0;
    const std::uint64_t now = engine::stateHash(*engine_);
    if (replayAt_ < replay_->frames.size())
        std::cerr << "farm-tractor: the replay ended after " << replayAt_ << " of its "
                  << replay_->frames.size() << " frames\n";
    if (now != replay_->endHash) {
        std::cerr << "farm-tractor: the replay ended on state hash " << engine::hashText(now)
                  << ", the recorded run on " << engine::hashText(replay_->endHash) << "\n";
        return 1;
    }
    engine::log("replay: ended on the recorded state hash " + engine::hashText(now));
    return 0;
}

std::optional<int> Session::start() {
    const Options& o = o_;
    const bool scenario = !o.script.empty();
    if (auto status = openLog()) return status;
    if (auto status = readReplay()) return status;

    engine_ = std::make_unique<engine::Engine>();
    engine::Engine& engine = *engine_;
    registerAll();

    const std::string data = o.dataDir.empty() ? engine::Store::defaultFolder() : o.dataDir;
    storeFile_ = data + "/" + engine::Store::kFileName;
    // A second game on the folder would save over this one's progress (or lose its own): it
    // is refused before it reads or clears anything. The demo and a replay keep their store
    // in memory and save nothing, so they take no lock.
    if (!o.demo && !replay_) {
        std::string why;
        dataLock_ = engine::DataFolderLock::take(data, why);
        if (!dataLock_) {
            std::cerr << "farm-tractor: " << why << "\n";
            return 2;
        }
    }
    if (o.freshData) {
        std::error_code ec;
        fs::remove(storeFile_, ec);
        game::FolderShelf(data).removeAll();  // the kept ghosts are saved progress too
    }
    openStore();
    gStartup.add("store");
    if (auto status = openSystems(data)) return status;

    gStartup.add("systems");
    engine.ui().setDensity(o.density);
    files_ = std::make_unique<engine::SceneFiles>(contentDir(o));
    try {
        engine.settings().loadFile(files_->contentDir() + "/settings.json");
        sdk::NetworkSettings net =
            sdk::networkSettings(engine.settings(), o.headless, o.ads == "none");
        // A scenario starts on a quiet network, so ads cover nothing it did not ask for;
        // `ads fill` turns them on. Nor is it paced: `ads cap` sets the pacing it tests.
        if (scenario) {
            net.fill = 0;
            net.interstitialCap = 0;
        }
        if (replay_) net.seed = replay_->adSeed;
        engine.addSystem(std::make_unique<sdk::AdSystem>(engine, net));
        engine.scenes().setBuildList(files_->readBuildList());
        engine.scenes().setLoader(files_->loader());
        if (scenario) return runScenario();
        int first =
            o.demo ? prepareDemo(engine, o.demoLevel, o.demoCar) : sceneIndex(engine, o.scene);
        if (first < 0) {
            std::cerr << "farm-tractor: no scene \"" << o.scene << "\" in the build list\n";
            return 2;
        }
        if (!o.camera.empty()) pinCamera(engine, o.camera);
        startRecordingOrReplay(net.seed);
        engine.loadSceneNow(first);
        gStartup.add("scene");
    } catch (const std::runtime_error& e) {  // scene files refused, and the like
        return fail(e);
    }
    dt_ = 1.0f / static_cast<float>(o.fps);
    // Headless, a demo ends with its level; ten minutes of play at the most.
    frames_ = o.frames;
    if (frames_ < 0 && o.demo && !screen_) frames_ = 600L * o.fps;
    return std::nullopt;
}

int Session::fail(const std::runtime_error& e) {
    std::cerr << "farm-tractor: " << e.what() << "\n";
    status_ = 2;
    return 2;
}

bool Session::step(bool paceBySleeping) {
    if (status_ || (frames_ >= 0 && frame_ >= frames_)) return false;
    engine::Engine& engine = *engine_;
    try {
        if (screen_) {
            screen_->beginFrame();
            screen_->window().pump(engine);
            if (frame_ + 1 == frames_ && !o_.screenshot.empty())
                screen_->screenshotNextFrame(o_.screenshot);
        }
        if (replay_) {
            if (replayAt_ == replay_->frames.size()) return false;
            feedReplayFrame();
        }
        ++frame_;
        engine.frame(dt_);
        if (recorder_) recorder_->frameDone(dt_);
        if (replay_) {
            const RecordedFrame& f = replay_->frames[replayAt_++];
            if (f.steps != engine.lastFixedSteps() && !drifted_) {
                drifted_ = true;
                engine::log("replay: drifted at frame " + std::to_string(replayAt_) + ": " +
                            std::to_string(engine.lastFixedSteps()) + " fixed steps, " +
                            std::to_string(f.steps) + " recorded");
            }
        }
        if (engine.platform().quitRequested()) return false;
        if (o_.demo && demo_ == DemoState::Driving) {
            demo_ = demoFrame(engine);
            // A replay runs to the end of its recording, which may go on past the demo's end.
            if (demo_ == DemoState::NoSuchLevel ||
                (demo_ != DemoState::Driving && !screen_ && !replay_))
                return false;
        }
        if (screen_) {
            float paced = screen_->pace(paceBySleeping);
            // A replay keeps the recorded frame times; steady frames keep 1/fps.
            if (!replay_ && !o_.steadyFrames) dt_ = paced;
        }
    } catch (const std::runtime_error& e) {
        fail(e);
        return false;
    }
    return frames_ < 0 || frame_ < frames_;
}

int Session::finish() {
    if (status_) return *status_;
    if (o_.demo && demo_ == DemoState::NoSuchLevel) {
        std::cerr << "farm-tractor: --demo-level " << o_.demoLevel << ": there is no such level ("
                  << levelCount() << " levels, 0 to " << levelCount() - 1 << ")\n";
        return 2;
    }
    if (o_.stateHash) std::cout << engine::stateHashLine(*engine_) << std::endl;
    if (int status = endRecordingOrReplay(); status != 0) return status;
    if (o_.demo && !screen_) return demo_ == DemoState::Cleared ? 0 : 1;
    engine_->store().flush();
    return 0;
}

float Session::resolutionScale() const {
    return screen_ ? screen_->resolutionScale() : 1.0f;
}

engine::Engine& Session::engine() {
    return *engine_;
}

int run(const Options& o) {
    Session session(o);
    if (auto status = session.start()) return *status;
    while (session.step(true)) {
    }
    return session.finish();
}

}  // namespace app
