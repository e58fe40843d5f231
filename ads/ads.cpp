/*
 * Implements the scene-wide ad service: it publishes one ADS component, fills empty ids from the
 * settings, and turns parameterless operations into SDK calls. The published component's start
 * requests an interstitial and a rewarded video, then subscribes to the rewarded-video events.
 * Banner operations go through request and hide, which work on one slot at a time. Since the
 * rewarded-video service belongs to the process and outlives a scene, each subscription is stored
 * with its undo step, and onDestroy runs those steps before the component goes.
 */
#include "ads/ads.h"

#include "ads/ad_initialize.h"
#include "ads/ads_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "sdk/video_ads.h"

namespace ads {

namespace {

// Used for the two box banners, bannerview3 at the bottom left and bannerview6 at the bottom
// right. The other five slots use the standard size.
constexpr sdk::AdSize kBox{300, 250};

// Looks a key up under the "ads." prefix, so "appId" reads "ads.appId".
std::string setting(engine::Component& c, const char* key) {
    return c.engine().settings().string(std::string("ads.") + key);
}

}  // namespace

// Publishing happens here rather than in start, so that start can tell the published service from
// a duplicate. A value set in the scene wins over the settings, because a field is filled only
// while it is empty.
void ADS::awake() {
    if (!_instance) {
        _instance = this;
        if (appid.empty()) appid = setting(*this, "appId");
        if (bannerID.empty()) bannerID = setting(*this, "bannerId");
        if (FullScreenAdId.empty()) FullScreenAdId = setting(*this, "interstitialId");
        return;
    }
    // A live service is published already: this one steps aside and runs no start-up.
    if (_instance != this) engine().destroy(this);
}

void ADS::start() {
    // A duplicate that stepped aside in awake must not request ads or subscribe, or the
    // process-wide events would be handled twice.
    if (_instance != this) return;
    RequestFullScreenAd();
    rewardBasedVideo = &sdk::RewardedVideo::instance();
    LoadRewardBasedAd();  // asked for before any handler is attached
    attachHandlers();
}

void ADS::onDestroy() {
    // Its scene has ended: its banners go with it and its handlers leave the process-wide
    // service, so no event reaches a service that is gone. A full-screen ad on screen stays.
    for (auto* slot : {&bannerview, &bannerview1, &bannerview2, &bannerview3, &bannerview4,
                       &bannerview5, &bannerview6})
        if (*slot) (*slot)->destroy();
    detachHandlers();
    // The check matters for a duplicate: its removal must leave the published pointer on the live
    // service.
    if (_instance == this) _instance = nullptr;
}

void ADS::attachHandlers() {
    sdk::RewardedVideo& v = *rewardBasedVideo;
    // Pairs an event with the id that attach returned and stores the matching detach. The event is
    // captured by reference, which works because it is a member of the process-wide service and
    // not of this component.
    auto keep = [this](auto& event, long id) {
        detach_.push_back([&event, id] { event.detach(id); });
    };
    keep(v.onAdLoaded, v.onAdLoaded.attach([this] { HandleRewardBasedVideoLoaded(); }));
    keep(v.onAdFailedToLoad, v.onAdFailedToLoad.attach([this](const std::string& m) {
        HandleRewardBasedVideoFailedToLoad(m);
    }));
    keep(v.onAdOpening, v.onAdOpening.attach([this] { HandleRewardBasedVideoOpened(); }));
    keep(v.onAdStarted, v.onAdStarted.attach([this] { HandleRewardBasedVideoStarted(); }));
    keep(v.onAdRewarded, v.onAdRewarded.attach(
                             [this](const sdk::Reward& r) { HandleRewardBasedVideoRewarded(r); }));
    keep(v.onAdClosed, v.onAdClosed.attach([this] { HandleRewardBasedVideoClosed(); }));
    keep(v.onAdLeftApplication,
         v.onAdLeftApplication.attach([this] { HandleRewardBasedVideoLeftApplication(); }));
}

// Clearing the list after the undo steps makes a second call harmless and leaves the component
// ready for a new attachHandlers.
void ADS::detachHandlers() {
    for (auto& undo : detach_)
        undo();
    detach_.clear();
}

void ADS::note(const char* op) {
    // The new name is added before the size is checked, so the list peaks at 65 for a moment: the
    // 65th call pushes out the first and 64 remain. The list is static and therefore carries on
    // across services.
    recent_.emplace_back(op);
    if (recent_.size() > kRecentCap) recent_.pop_front();
}

// ---- banners -------------------------------------------------------------------------------

void ADS::request(std::shared_ptr<sdk::BannerView>& slot, sdk::AdSize size, sdk::AdPosition at) {
    // The banner the slot held goes first: nothing could reach it to hide it afterwards.
    if (slot) slot->destroy();
    // The view is built with the bannerID of this moment, so a changed id takes effect at the
    // slot's next request. Loading and showing follow at once, without waiting for the load to
    // end.
    slot = std::make_shared<sdk::BannerView>(bannerID, size, at);
    slot->loadAd(sdk::AdRequestBuilder().build());
    slot->show();
}

// Keeps the banner in its slot, merely off screen. An empty slot, one that was never requested, is
// accepted and ignored.
void ADS::hide(const std::shared_ptr<sdk::BannerView>& slot) {
    if (slot) slot->hide();
}

using P = sdk::AdPosition;

void ADS::RequestBanner() {
    note("RequestBanner");
    request(bannerview, sdk::AdSize::standard(), P::BottomCentre);
}
void ADS::HideBanner() {
    note("HideBanner");
    hide(bannerview);
}
void ADS::RequestBannerTopLeft() {
    request(bannerview1, sdk::AdSize::standard(), P::TopLeft);
}
void ADS::HideBannerTopLeft() {
    hide(bannerview1);
}
void ADS::RequestBannerTopRight() {
    request(bannerview2, sdk::AdSize::standard(), P::TopRight);
}
void ADS::HideBannerTopRight() {
    hide(bannerview2);
}
void ADS::RequestBannerBARA_Bottom_left() {
    request(bannerview3, kBox, P::BottomLeft);
}
void ADS::HideBannerBARA() {
    hide(bannerview3);
}
void ADS::Request_Bottom_Banner_Right() {
    request(bannerview4, sdk::AdSize::standard(), P::BottomRight);
}
void ADS::HideBannerBottomRight() {
    hide(bannerview4);
}
// Shares the bottom-left anchor with RequestBannerBARA_Bottom_left but has its own slot, so
// requesting one does not remove the other.
void ADS::Request_Bottom_Banner_Left() {
    request(bannerview5, sdk::AdSize::standard(), P::BottomLeft);
}
void ADS::HideBannerBottomLeft() {
    hide(bannerview5);
}
void ADS::RequestBannerBARARight() {
    request(bannerview6, kBox, P::BottomRight);
}
void ADS::HideBanner6() {
    hide(bannerview6);
}

// Works on the published service, which need not be the object it was called on. The call is noted
// first, so recentCalls lists it even when no service is published and nothing is shown.
void ADS::showads() {
    note("showads");
    if (!_instance) return;
    _instance->RequestBannerTopRight();
    _instance->RequestBannerTopLeft();
    _instance->RequestBannerBARA_Bottom_left();
    _instance->Request_Bottom_Banner_Right();
}

// Hides the four slots that showads fills. The banner of RequestBanner and the slots bannerview5
// and bannerview6 are left as they are.
void ADS::hideads() {
    note("hideads");
    if (!_instance) return;
    _instance->HideBannerTopLeft();
    _instance->HideBannerTopRight();
    _instance->HideBannerBARA();
    _instance->HideBannerBottomRight();
}

// ---- interstitial --------------------------------------------------------------------------

void ADS::RequestFullScreenAd() {
    fullScreenAd = std::make_shared<sdk::InterstitialAd>(FullScreenAdId);
    fullScreenAd->loadAd(sdk::AdRequestBuilder().build());
}

void ADS::ShowFullScreenAd() {
    note("ShowFullScreenAd");
    if (fullScreenAd && fullScreenAd->isLoaded()) {
        fullScreenAd->show();
        return;
    }
    // Nothing is shown by this call: it only starts a load, and a later call shows the ad once it
    // has loaded.
    RequestFullScreenAd();
}

// Differs from ShowFullScreenAd at both ends: without a loaded ad it does nothing, not even a
// request, and after a show it starts loading the next ad at once.
void ADS::admobad() {
    if (!fullScreenAd || !fullScreenAd->isLoaded()) return;
    fullScreenAd->show();
    RequestFullScreenAd();
}

// ---- rewarded video ------------------------------------------------------------------------

void ADS::LoadRewardBasedAd() {
    // Buttons can call this without start having run on this object, so the service is looked up
    // here if it is still unset. The video id is read from the settings on each call and is not
    // kept in a field.
    if (!rewardBasedVideo) rewardBasedVideo = &sdk::RewardedVideo::instance();
    rewardBasedVideo->loadAd(sdk::AdRequestBuilder().build(),
                             engine().settings().string("ads.rewardedVideoId"));
}

// Shows a loaded video; otherwise it starts a load and returns, leaving the show to a later call.
void ADS::Show_RewardBasedAd() {
    if (rewardBasedVideo && rewardBasedVideo->isLoaded()) {
        rewardBasedVideo->show();
        return;
    }
    LoadRewardBasedAd();
}

void ADS::HandleRewardBasedVideoLoaded() {
    engine::log("HandleRewardBasedVideoLoaded event received");
}
void ADS::HandleRewardBasedVideoFailedToLoad(const std::string& message) {
    engine::log("HandleRewardBasedVideoFailedToLoad event received with message: " + message);
}
void ADS::HandleRewardBasedVideoOpened() {
    engine::log("HandleRewardBasedVideoOpened event received");
}
void ADS::HandleRewardBasedVideoStarted() {
    engine::log("HandleRewardBasedVideoStarted event received");
}
void ADS::HandleRewardBasedVideoRewarded(const sdk::Reward&) {
    // This service grants nothing: the ad manager's handler stores the reward.
}
void ADS::HandleRewardBasedVideoClosed() {
    engine::log("HandleRewardBasedVideoClosed event received");
}
void ADS::HandleRewardBasedVideoLeftApplication() {
    engine::log("HandleRewardBasedVideoLeftApplication event received");
}

// ---- video network -------------------------------------------------------------------------

void ADS::orrin_ads() {
    if (sdk::VideoAds::isReady())
        sdk::VideoAds::show();
    else
        engine::log("Full Screen Ad not loaded");
}

void ADS::show_orrin_ads() {
    if (sdk::VideoAds::isReady()) sdk::VideoAds::show();
}

// Takes a member pointer, so a caller writes ADS::call(&ADS::showads) and needs no null check of
// its own.
void ADS::call(void (ADS::*op)()) {
    if (_instance) (_instance->*op)();
}

void ADS::describe(engine::ComponentType<ADS>& t) {
    t.field("appid", &ADS::appid)
        .field("bannerID", &ADS::bannerID)
        .field("FullScreenAdId", &ADS::FullScreenAdId)
        .operation("RequestBanner", &ADS::RequestBanner)
        .operation("HideBanner", &ADS::HideBanner)
        .operation("showads", &ADS::showads)
        .operation("hideads", &ADS::hideads)
        .operation("ShowFullScreenAd", &ADS::ShowFullScreenAd)
        .operation("RequestBannerTopLeft", &ADS::RequestBannerTopLeft)
        .operation("HideBannerTopLeft", &ADS::HideBannerTopLeft)
        .operation("RequestBannerTopRight", &ADS::RequestBannerTopRight)
        .operation("HideBannerTopRight", &ADS::HideBannerTopRight)
        .operation("RequestBannerBARA_Bottom_left", &ADS::RequestBannerBARA_Bottom_left)
        .operation("HideBannerBARA", &ADS::HideBannerBARA)
        .operation("Request_Bottom_Banner_Right", &ADS::Request_Bottom_Banner_Right)
        .operation("HideBannerBottomRight", &ADS::HideBannerBottomRight)
        .operation("Request_Bottom_Banner_Left", &ADS::Request_Bottom_Banner_Left)
        .operation("HideBannerBottomLeft", &ADS::HideBannerBottomLeft)
        .operation("RequestBannerBARARight", &ADS::RequestBannerBARARight)
        .operation("HideBanner6", &ADS::HideBanner6)
        .operation("RequestFullScreenAd", &ADS::RequestFullScreenAd)
        .operation("admobad", &ADS::admobad)
        .operation("LoadRewardBasedAd", &ADS::LoadRewardBasedAd)
        .operation("Show_RewardBasedAd", &ADS::Show_RewardBasedAd)
        .operation("orrin_ads", &ADS::orrin_ads)
        .operation("show_orrin_ads", &ADS::show_orrin_ads);
}

// Makes the three component types known to the global registry under these names.
void registerComponents() {
    auto& r = engine::Registry::global();
    r.add<ADS>("ADS");
    r.add<AdsManager>("AdsManager");
    r.add<adInitialize>("adInitialize");
}

}  // namespace ads
