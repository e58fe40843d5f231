// The banner / interstitial / rewarded-video SDK stand-in. Loads go to the simulated network;
// events are raised on the SDK thread, so a handler that changes game state must hand its work
// to the main loop.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include "sdk/ad_platform.h"

namespace sdk {

// A request as a fresh builder makes it: no keywords, targeting or test devices.
struct AdRequest {};
class AdRequestBuilder {
public:
    AdRequest build() const { return {}; }
};

struct AdSize {
    int width = 320, height = 50;
    static constexpr AdSize standard() { return {320, 50}; }
};

// A list of handlers of one event. Handlers run on the thread that raises it; detach waits
// for a raise in progress, so once it returns the handler is never called again.
template <class... Args>
class Event {
public:
    using Handler = std::function<void(Args...)>;
    long attach(Handler h) {
        std::lock_guard lock(*mutex_);
        handlers_->emplace(next_, std::move(h));
        return next_++;
    }
    void detach(long id) {
        std::lock_guard lock(*mutex_);
        handlers_->erase(id);
    }
    std::size_t size() const {
        std::lock_guard lock(*mutex_);
        return handlers_->size();
    }
    void raise(Args... args) const {
        std::lock_guard lock(*mutex_);
        for (auto& [id, h] : *handlers_)
            h(args...);
    }

private:
    std::shared_ptr<std::recursive_mutex> mutex_ = std::make_shared<std::recursive_mutex>();
    std::shared_ptr<std::map<long, Handler>> handlers_ =
        std::make_shared<std::map<long, Handler>>();
    long next_ = 1;
};

// A banner at one of the fixed anchors. The handle does not own the banner on screen: as with
// the real SDK, dropping the handle leaves the banner where it is; destroy() takes it away.
class BannerView {
public:
    BannerView(const std::string& unitId, AdSize size, AdPosition position);
    void loadAd(const AdRequest& request);
    void show();
    void hide();
    void destroy();
    const BannerState& state() const { return *state_; }

private:
    std::shared_ptr<BannerState> state_;
};

// One full-screen interstitial. isLoaded() is true only while a loaded, not yet shown ad is
// held; a load of the same object again fetches a new one.
class InterstitialAd {
public:
    explicit InterstitialAd(const std::string& unitId);
    void loadAd(const AdRequest& request);
    bool isLoaded() const;
    void show();

    Event<> onAdLoaded;
    Event<> onAdClosed;

private:
    struct Shared {
        std::mutex mutex;
        bool loaded = false;
        long generation = 0;  // a new load supersedes the answer of an older one
    };
    std::string unitId_;
    std::shared_ptr<Shared> shared_ = std::make_shared<Shared>();
};

struct Reward {
    std::string type;
    double amount = 0;
};

// The process-wide rewarded-video service.
class RewardedVideo {
public:
    static RewardedVideo& instance();
    void loadAd(const AdRequest& request, const std::string& unitId);
    bool isLoaded() const;
    void show();
    // What a video pays when watched to the end.
    static Reward reward() { return {"coins", 10}; }

    Event<> onAdLoaded;
    Event<const std::string&> onAdFailedToLoad;
    Event<> onAdOpening;
    Event<> onAdStarted;
    Event<const Reward&> onAdRewarded;
    Event<> onAdClosed;
    Event<> onAdLeftApplication;

    // A new engine's run starts with nothing loaded (handlers stay: their owners detach).
    void reset();

private:
    RewardedVideo() = default;
    mutable std::mutex mutex_;
    bool loaded_ = false;
};

}  // namespace sdk
