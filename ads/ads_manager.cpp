/*
 * Runs the banner, interstitial, rewarded video and video network behind one published manager.
 * The banner, interstitial and rewarded video each need their init or request call first; until
 * then showing them does nothing. Showing an interstitial or rewarded video that is not loaded
 * starts a load instead, and closing one requests the next. SDK events that change state are
 * carried to the main loop by onMainLoop, which drops them once the manager is gone. Each handler
 * attached to an SDK event leaves its undo in detach_, which onDestroy runs.
 */
#include "ads/ads_manager.h"

#include <iomanip>
#include <sstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/store/store.h"
#include "sdk/ad_platform.h"

namespace ads {

// A published manager is reused only while it is not destroyed. Otherwise the pointer is cleared
// before the search, so a missing engine or a failed search gives null and not a stale pointer;
// callers must test the result. A manager found here outlives scene loads, just as one published
// by awake does.
AdsManager* AdsManager::Instance() {
    if (_instance && !_instance->destroyed()) return _instance;
    _instance = nullptr;
    engine::Engine* e = engine::Engine::tryGet();
    if (!e) return nullptr;
    if (auto* found = e->firstLive<AdsManager>()) {
        _instance = found;
        e->dontDestroyOnLoad(&found->object());
    }
    return _instance;
}

// The first manager to wake publishes itself. If Instance() has already found this one before its
// awake, _instance equals this, so neither branch acts and the object stays.
void AdsManager::awake() {
    if (!_instance || _instance->destroyed()) {
        _instance = this;
        engine().dontDestroyOnLoad(&object());
        return;
    }
    // Another manager is published: this one takes its whole object away.
    if (_instance != this) engine().destroy(&object());
}

void AdsManager::onDestroy() {
    // The token goes first: work already queued by onMainLoop, or a video result still to come,
    // then finds it expired and leaves this object alone.
    alive_.reset();
    for (auto& undo : detach_)
        undo();
    detach_.clear();
    // A surplus manager removed by awake also ends here, so the pointer is cleared only by the one
    // it names.
    if (_instance == this) _instance = nullptr;
}

// The queued work carries a weak reference to alive_ beside the raw pointer. Once onDestroy has
// reset the strong one, lock() fails and the pointer is not used.
void AdsManager::onMainLoop(std::function<void(AdsManager&)> work) {
    std::weak_ptr<int> alive = alive_;
    AdsManager* self = this;
    sdk::AdPlatform::get().toMainLoop([alive, self, work = std::move(work)] {
        if (alive.lock()) work(*self);
    });
}

// ---- banner --------------------------------------------------------------------------------

void AdsManager::initAdmobBanner(const std::string& admobID) {
    bannerView = std::make_shared<sdk::BannerView>(admobID, sdk::AdSize::standard(),
                                                   sdk::AdPosition::TopCentre);
    bannerView->loadAd(createAdRequest());
    // Hiding straight after the load request keeps the banner off the screen until showBanner is
    // called.
    hideBanner();
}

void AdsManager::showBanner() {
    if (bannerView) bannerView->show();
}

void AdsManager::hideBanner() {
    if (bannerView) bannerView->hide();
}

// ---- interstitial --------------------------------------------------------------------------

void AdsManager::initAdmobInterstitial(const std::string& interstitialID) {
    interstitial = std::make_shared<sdk::InterstitialAd>(interstitialID);
    interstitial->loadAd(createAdRequest());
    // Both events come on the SDK thread; what they change is changed on the main loop.
    long closed = interstitial->onAdClosed.attach(
        [this] { onMainLoop([](AdsManager& m) { m.admobClosed(); }); });
    long loaded = interstitial->onAdLoaded.attach(
        [this] { onMainLoop([](AdsManager& m) { m.interstitialLoaded(); }); });
    // The undo holds its own reference to this ad. A second init call puts another ad in the
    // member, and the ids must be detached from the ad that issued them.
    auto ad = interstitial;
    detach_.push_back([ad, closed, loaded] {
        ad->onAdClosed.detach(closed);
        ad->onAdLoaded.detach(loaded);
    });
}

// A load that nobody waits for is left unseen. The flag is cleared before the show, so one pending
// request leads to one show and the load made after closing does not pop up by itself.
void AdsManager::interstitialLoaded() {
    if (!showAdmobInsterstitial) return;
    showAdmobInsterstitial = false;
    interstitial->show();
}

void AdsManager::admobClosed() {
    engine::log("interstitial closed.");
    requestInterstitial();
}

void AdsManager::requestInterstitial() {
    if (interstitial) interstitial->loadAd(createAdRequest());
}

// A loaded ad shows at once. Otherwise the wish is kept in the flag, and interstitialLoaded shows
// the ad when the load event reaches the main loop. Two calls before that set the same flag, so
// they still give one show.
void AdsManager::ShowInterstitail() {
    if (!interstitial) return;
    if (interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    showAdmobInsterstitial = true;
    requestInterstitial();
}

// Cancels a show that still waits for its load; an interstitial already on the screen is not
// touched.
void AdsManager::HideAdmobInterstitial() {
    showAdmobInsterstitial = false;
}

// Unlike ShowInterstitail, this sets no pending show: with nothing loaded it only starts a load,
// and a later call can show the ad.
void AdsManager::showAdmob() {
    if (!interstitial) return;
    if (interstitial->isLoaded())
        interstitial->show();
    else
        requestInterstitial();
}

// ---- rewarded video ------------------------------------------------------------------------

void AdsManager::RequestRewardBasedVideo(const std::string& rewardedID) {
    // Kept so that ShowRewardBasedVideo and the closed handler can ask again with the same id.
    rewardedVideoID = rewardedID;
    rewardBasedVideo = &sdk::RewardedVideo::instance();
    // The service is shared by the whole process and this method runs for every request, so
    // attaching again would handle each event, the reward included, twice.
    if (!handlersAttached_) {
        handlersAttached_ = true;
        attachRewardedHandlers();
    }
    rewardBasedVideo->loadAd(createAdRequest(), rewardedID);
}

void AdsManager::attachRewardedHandlers() {
    sdk::RewardedVideo& v = *rewardBasedVideo;
    // Stores the undo for one event under the id its attach returned. The event is held by
    // reference, which relies on the service outliving this manager.
    auto keep = [this](auto& event, long id) {
        detach_.push_back([&event, id] { event.detach(id); });
    };
    keep(v.onAdLoaded, v.onAdLoaded.attach([this] { HandleRewardBasedVideoLoaded(); }));
    keep(v.onAdFailedToLoad, v.onAdFailedToLoad.attach([this](const std::string& m) {
        HandleRewardBasedVideoFailedToLoad(m);
    }));
    keep(v.onAdOpening, v.onAdOpening.attach([this] { HandleRewardBasedVideoOpened(); }));
    keep(v.onAdStarted, v.onAdStarted.attach([this] { HandleRewardBasedVideoStarted(); }));
    // The reward is copied into the queued work, because the reference may no longer be valid when
    // the main loop gets to it.
    keep(v.onAdRewarded, v.onAdRewarded.attach([this](const sdk::Reward& r) {
        onMainLoop([r](AdsManager& m) { m.HandleRewardBasedVideoRewarded(r); });
    }));
    keep(v.onAdClosed, v.onAdClosed.attach([this] {
        onMainLoop([](AdsManager& m) { m.HandleRewardBasedVideoClosed(); });
    }));
}

void AdsManager::ShowRewardBasedVideo() {
    if (!rewardBasedVideo) return;  // nothing before the first rewarded request
    if (rewardBasedVideo->isLoaded()) {
        rewardBasedVideo->show();
        return;
    }
    // No show is kept pending here, so the player has to ask again once the video has loaded.
    RequestRewardBasedVideo(rewardedVideoID);
    engine::log("Reward based video ad is not ready yet.");
}

void AdsManager::HandleRewardBasedVideoLoaded() {
    engine::log("HandleRewardBasedVideoLoaded event received.");
}
void AdsManager::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    engine::log("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}
void AdsManager::HandleRewardBasedVideoOpened() {
    engine::log("HandleRewardBasedVideoOpened event received");
}
void AdsManager::HandleRewardBasedVideoStarted() {
    engine::log("HandleRewardBasedVideoStarted event received");
}

void AdsManager::HandleRewardBasedVideoRewarded(const sdk::Reward& reward) {
    std::ostringstream amount;
    amount << std::setprecision(15) << reward.amount;  // 10 as "10", 2.5 as "2.5"
    engine::log("HandleRewardBasedVideoRewarded event received for " + amount.str() + " " +
                reward.type);
    // The reward is stored as the text "true", so a reader must fetch it as a string. The flush
    // follows at once so that the reward does not wait for a later one.
    engine().store().setString("GetReward", "true");
    engine().store().flush();
}

void AdsManager::HandleRewardBasedVideoClosed() {
    engine::log("HandleRewardBasedVideoClosed event received");
    RequestRewardBasedVideo(rewardedVideoID);
}

// ---- video network -------------------------------------------------------------------------

void AdsManager::InitOrrinadd(const std::string& _orrinid) {
    // Once the network is initialized, further calls change nothing, even with another id.
    if (!sdk::VideoAds::isInitialized()) sdk::VideoAds::initialize(_orrinid, false, false);
}

void AdsManager::ShowOrrinADS() {
    if (sdk::VideoAds::isReady()) sdk::VideoAds::show();
}

void AdsManager::showOrrin() {
    ShowOrrinADS();
}

void AdsManager::ShowRewardedOrrinADS() {
    if (!sdk::VideoAds::isReady()) {
        engine::log("OrrinAD Failed to Fetch");
        return;
    }
    std::weak_ptr<int> alive = alive_;
    sdk::ShowOptions options;
    // The result arrives after the video ends, when this manager may be gone, so it is guarded by
    // the same token as the queued work.
    options.resultCallback = [alive, this](sdk::ShowResult r) {
        if (alive.lock()) HandleShowResult(r);
    };
    sdk::VideoAds::show(options);
}

void AdsManager::showRewardedOrrin() {
    if (sdk::VideoAds::isReady()) ShowRewardedOrrinADS();
}

void AdsManager::HandleShowResult(sdk::ShowResult result) {
    std::string name = sdk::resultName(result);
    engine::log(name);
    if (result == sdk::ShowResult::Finished)
        engine::log("Watched full Video . Result was :: " + name);
    else
        engine::log("No award given. Result was :: " + name);
}

// ---- fallbacks between the networks --------------------------------------------------------

void AdsManager::showOrrinAdmob() {
    // The video network goes first. The fallback may leave a show pending, so the interstitial can
    // appear some time after this call.
    if (sdk::VideoAds::isReady())
        sdk::VideoAds::show();
    else
        ShowInterstitail();
}

void AdsManager::ShowAdmobOrrin() {
    if (!interstitial) return;  // nothing before the start-up
    if (interstitial->isLoaded()) {
        interstitial->show();
        return;
    }
    // With neither network ready the call ends here and requests no load. After a fallback to the
    // video, an interstitial is requested so that a later call can find one loaded.
    if (!sdk::VideoAds::isReady()) return;
    ShowRewardedOrrinADS();
    requestInterstitial();
}

// The strings are separate from the C++ names: renaming a method leaves its string as it was, and
// anything that looks an operation up by string depends on this exact spelling.
void AdsManager::describe(engine::ComponentType<AdsManager>& t) {
    t.field("showAdmobInsterstitial", &AdsManager::showAdmobInsterstitial)
        .field("rewardedVideoID", &AdsManager::rewardedVideoID)
        .operation("initAdmobBanner", &AdsManager::initAdmobBanner)
        .operation("showBanner", &AdsManager::showBanner)
        .operation("hideBanner", &AdsManager::hideBanner)
        .operation("initAdmobInterstitial", &AdsManager::initAdmobInterstitial)
        .operation("admobClosed", &AdsManager::admobClosed)
        .operation("requestInterstitial", &AdsManager::requestInterstitial)
        .operation("ShowInterstitail", &AdsManager::ShowInterstitail)
        .operation("HideAdmobInterstitial", &AdsManager::HideAdmobInterstitial)
        .operation("showAdmob", &AdsManager::showAdmob)
        .operation("RequestRewardBasedVideo", &AdsManager::RequestRewardBasedVideo)
        .operation("ShowRewardBasedVideo", &AdsManager::ShowRewardBasedVideo)
        .operation("InitOrrinadd", &AdsManager::InitOrrinadd)
        .operation("ShowOrrinADS", &AdsManager::ShowOrrinADS)
        .operation("showOrrin", &AdsManager::showOrrin)
        .operation("ShowRewardedOrrinADS", &AdsManager::ShowRewardedOrrinADS)
        .operation("showRewardedOrrin", &AdsManager::showRewardedOrrin)
        .operation("showOrrinAdmob", &AdsManager::showOrrinAdmob)
        .operation("ShowAdmobOrrin", &AdsManager::ShowAdmobOrrin);
}

}  // namespace ads
