// What the two ad SDK stand-ins share: the simulated network that answers loads, the SDK
// thread that raises their events, the banners that exist, and the one full-screen ad that may
// be on screen. One per process, like the real SDKs; it serves the engine it is attached to.
#pragma once

#include <array>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace engine {
class Engine;
}

namespace sdk {

class Worker;

enum class AdKind { Banner, Interstitial, Rewarded, Video };
constexpr std::size_t kAdKinds = 4;

// The SDK's fixed screen anchors.
enum class AdPosition { TopLeft, TopCentre, TopRight, BottomLeft, BottomCentre, BottomRight };

// How the simulated network answers: the chance that a load fills, how long an answer takes,
// how long a video plays (seconds of the main loop's unscaled time), and the random source.
struct NetworkSettings {
    double fill = 1.0;
    double latency = 0.5;
    double videoLength = 5.0;
    unsigned seed = 20261223u;
    bool none = false;  // every load fails to fill
    // Pacing, as a publisher sets it on a real network: an interstitial load is not answered
    // before this many seconds have passed since the last interstitial was shown. The game's
    // own setting is in content/settings.json; none unless set.
    double interstitialCap = 0.0;
};

// A banner as the platform holds it: it exists from creation until destroyed, and is on
// screen while it has loaded and is not hidden.
struct BannerState {
    std::string unitId;
    int width = 0, height = 0;
    AdPosition position = AdPosition::BottomCentre;
    bool loaded = false;
    bool visible = true;  // a loaded banner appears unless hidden
    bool destroyed = false;
    long id = 0;
    bool onScreen() const { return loaded && visible && !destroyed; }
};

enum class FullscreenKind { None, Interstitial, Rewarded, Video };
// How a full-screen ad ended: played to the end, cut short, or closed by its close button.
enum class Ending { Finished, Skipped, Closed };

class AdPlatform {
public:
    static AdPlatform& get();

    // Serves `engine` from now on: a new SDK thread, the network set from `s`, nothing pending,
    // no banner and no full-screen ad.
    void attach(engine::Engine& engine, const NetworkSettings& s);
    // Stops the SDK thread; jobs not yet run are dropped. Calls made while detached change
    // the SDKs' state but raise nothing.
    void detach();
    bool attached() const;
    engine::Engine* engine() const { return engine_; }

    // Runs `job` on the SDK thread (with no delay: at the end of this frame).
    void raise(std::function<void()> job);
    // Hands work to the main loop through the engine's dispatcher.
    void toMainLoop(std::function<void()> work);
    // Asks the network for an ad of that kind; `answer(filled)` runs on the SDK thread after
    // the latency.
    void load(AdKind kind, std::function<void(bool filled)> answer);
    int loadsRequested(AdKind kind) const;

    void setFill(double p);
    void setLatency(double s);
    void setNone(bool none);
    void setInterstitialCap(double s);
    NetworkSettings settings() const;

    // Banners.
    std::shared_ptr<BannerState> addBanner(const std::string& unitId, int w, int h, AdPosition p);
    // Changes one banner under the platform's lock.
    void withBanner(BannerState& b, const std::function<void(BannerState&)>& change);
    std::vector<BannerState> banners() const;  // copies of those not destroyed

    // The full-screen ad. `show` puts one up unless one is already up (then it returns
    // false); `end` takes it down and tells its owner how it ended.
    bool showFullscreen(FullscreenKind kind, double length, std::function<void(Ending)> ended);
    void endFullscreen(Ending how);
    FullscreenKind fullscreen() const;
    // Main loop: called when a full-screen ad has gone up, so what covers the game is there
    // before the next input is read.
    void setOnShown(std::function<void()> f) { onShown_ = std::move(f); }
    double fullscreenLeft() const;  // seconds of video left; 0 for an interstitial
    double fullscreenLength() const;
    // Main loop, once a frame: plays the video on; one that reaches its end finishes.
    void tick(double dt);

    // The main loop's end of frame: moves the SDK clock on and waits for what fell due.
    void advance(double dt);
    // Loads unanswered, events not yet raised, or main-loop work not yet run.
    bool busy() const;

    // The video network's readiness, when a scenario decides it (`ads video-ready`).
    void setVideoReadyOverride(int state) { videoOverride_ = state; }  // -1 none, 0, 1
    int videoReadyOverride() const { return videoOverride_; }

    std::mutex& lock() const { return mutex_; }

private:
    AdPlatform() = default;
    void reset();

    mutable std::mutex mutex_;
    engine::Engine* engine_ = nullptr;
    std::unique_ptr<Worker> worker_;
    NetworkSettings settings_;
    std::mt19937 random_;
    std::array<int, kAdKinds> loads_{};
    std::vector<std::shared_ptr<BannerState>> banners_;
    long nextBanner_ = 1;
    FullscreenKind fullscreen_ = FullscreenKind::None;
    double left_ = 0, length_ = 0;
    double interstitialShownAt_ = -1;  // on the SDK clock; below 0 before the first
    std::function<void(Ending)> ended_;
    int videoOverride_ = -1;
    std::function<void()> onShown_;
};

const char* positionName(AdPosition p);  // "top-left", ..., "bottom-right"
bool parsePosition(const std::string& name, AdPosition& out);
const char* fullscreenName(FullscreenKind k);  // "none", "interstitial", "rewarded", "video"

}  // namespace sdk
