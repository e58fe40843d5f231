/*
 * Gives game code banner, interstitial and rewarded-video objects that turn their calls into
 * requests on AdPlatform. Answers arrive on the worker thread and set a loaded flag, guarded by
 * the platform's lock for banners and by a separate mutex for the other two. Showing a full-screen
 * ad needs a loaded one and a free screen, and uses it up. Its ending is passed back through
 * raise, so handlers hear of it on the SDK thread as well.
 */
#include "sdk/mobile_ads.h"

namespace sdk {

// ---- banners -------------------------------------------------------------------------------

BannerView::BannerView(const std::string& unitId, AdSize size, AdPosition position)
    : state_(AdPlatform::get().addBanner(unitId, size.width, size.height, position)) {}

void BannerView::loadAd(const AdRequest&) {
    // The answer holds its own share of the record, so the view may be gone by then. A load that
    // does not fill leaves `loaded` as it was, and an ad loaded earlier stays up.
    auto state = state_;
    AdPlatform::get().load(AdKind::Banner, [state](bool filled) {
        AdPlatform::get().withBanner(*state, [filled](BannerState& b) {
            if (filled) b.loaded = true;
        });
    });
}

// Before a load has filled this just sets the flag; the banner appears once both flags are true.
void BannerView::show() {
    AdPlatform::get().withBanner(*state_, [](BannerState& b) { b.visible = true; });
}

void BannerView::hide() {
    AdPlatform::get().withBanner(*state_, [](BannerState& b) { b.visible = false; });
}

void BannerView::destroy() {
    AdPlatform::get().withBanner(*state_, [](BannerState& b) {
        b.visible = false;
        b.destroyed = true;
    });
}

// ---- interstitials -------------------------------------------------------------------------

InterstitialAd::InterstitialAd(const std::string& unitId) : unitId_(unitId) {}

void InterstitialAd::loadAd(const AdRequest&) {
    auto shared = shared_;
    long generation;
    {
        std::lock_guard lock(shared->mutex);
        shared->loaded = false;
        // With two loads pending, the first carries generation 1 and finds 2 when it is answered,
        // so it is ignored; the second matches and sets `loaded`.
        generation = ++shared->generation;
    }
    Event<> loaded = onAdLoaded;  // shares the handler list, outlives this object
    AdPlatform::get().load(AdKind::Interstitial, [shared, generation, loaded](bool filled) {
        {
            std::lock_guard lock(shared->mutex);
            if (!filled || generation != shared->generation) return;
            shared->loaded = true;
        }
        // Raised after the mutex is released, so a handler may call isLoaded() or show() on this
        // ad.
        loaded.raise();
    });
}

bool InterstitialAd::isLoaded() const {
    std::lock_guard lock(shared_->mutex);
    return shared_->loaded;
}

void InterstitialAd::show() {
    {
        std::lock_guard lock(shared_->mutex);
        if (!shared_->loaded) return;
    }
    Event<> closed = onAdClosed;
    bool up = AdPlatform::get().showFullscreen(FullscreenKind::Interstitial, 0, [closed](Ending) {
        // The ending arrives on the thread that ended the ad; raise moves the handlers to the SDK
        // thread. The copied event lets them run even if this object is gone by then.
        AdPlatform::get().raise([closed] { closed.raise(); });
    });
    if (!up) return;  // another full-screen ad is on screen: this one stays loaded
    std::lock_guard lock(shared_->mutex);
    shared_->loaded = false;
}

// ---- rewarded video ------------------------------------------------------------------------

RewardedVideo& RewardedVideo::instance() {
    static RewardedVideo service;
    return service;
}

void RewardedVideo::reset() {
    std::lock_guard lock(mutex_);
    loaded_ = false;
}

void RewardedVideo::loadAd(const AdRequest&, const std::string&) {
    // Capturing `this` is fine because the service is a function-local static. A failed load does
    // not clear an ad that is already loaded.
    AdPlatform::get().load(AdKind::Rewarded, [this](bool filled) {
        if (filled) {
            {
                std::lock_guard lock(mutex_);
                loaded_ = true;
            }
            onAdLoaded.raise();
        } else {
            onAdFailedToLoad.raise("No fill");
        }
    });
}

bool RewardedVideo::isLoaded() const {
    std::lock_guard lock(mutex_);
    return loaded_;
}

void RewardedVideo::show() {
    if (!isLoaded()) return;
    AdPlatform& platform = AdPlatform::get();
    bool up = platform.showFullscreen(FullscreenKind::Rewarded, platform.settings().videoLength,
                                      [this](Ending how) {
                                          AdPlatform::get().raise([this, how] {
                                              // The reward comes before the close, so a close
                                              // handler can already know whether the video paid.
                                              // Skipping raises the close alone.
                                              if (how == Ending::Finished)
                                                  onAdRewarded.raise(reward());
                                              onAdClosed.raise();
                                          });
                                      });
    if (!up) return;
    {
        std::lock_guard lock(mutex_);
        loaded_ = false;
    }
    // One job for both events keeps opening ahead of started, and raises neither when the ad could
    // not go up.
    platform.raise([this] {
        onAdOpening.raise();
        onAdStarted.raise();
    });
}

}  // namespace sdk
