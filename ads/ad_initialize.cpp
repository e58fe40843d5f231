/*
 * Runs the one-time start-up of the ads and forwards button operations to the ad manager. The
 * first component to wake in the process passes its ids to AdsManager, which prepares a hidden
 * banner, an interstitial and the video network; the banner's first show is then scheduled. Later
 * wakes only reset the time scale. The forwarding operations look the manager up on each call, so
 * they hold no pointer to it and do nothing when there is none.
 */
#include "ads/ad_initialize.h"

#include "ads/ads_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace ads {

void adInitialize::awake() {
    engine().time().setScale(1.0f);  // on every wake, also when the rest is skipped
    if (!initializeOnce) return;
    // The flag is static, so instances in later scenes see it too. It is cleared before the
    // manager is looked up, so a first wake that finds no manager also uses up the start-up.
    initializeOnce = false;
    AdsManager* m = AdsManager::Instance();
    if (!m) {
        engine::log("adInitialize: no AdsManager in the loaded scenes; ads start without it");
        return;
    }
    m->initAdmobBanner(BannerId);
    m->initAdmobInterstitial(InterstitialId);
    m->InitOrrinadd(orrinid);
    // initAdmobBanner leaves the banner hidden, and this brings it up half a second later. The
    // string is the operation name registered in describe.
    invoke("showAdmobBanner", 0.5f);
}

namespace {
template <class F>
void onManager(F&& f) {
    if (AdsManager* m = AdsManager::Instance()) f(*m);
}
}  // namespace

void adInitialize::showAdmobBanner() {
    onManager([](AdsManager& m) { m.showBanner(); });
}
void adInitialize::hideAdmobBanner() {
    onManager([](AdsManager& m) { m.hideBanner(); });
}
void adInitialize::showAdmobInterstitial() {
    onManager([](AdsManager& m) { m.ShowInterstitail(); });
}
void adInitialize::hideInterstitial() {
    onManager([](AdsManager& m) { m.HideAdmobInterstitial(); });
}
void adInitialize::requestAdmobRewarded() {
    // The manager stores this id and uses it again when it reloads the video after a close.
    onManager([this](AdsManager& m) { m.RequestRewardBasedVideo(admobRewardedVideo); });
}
void adInitialize::showAdmobRewarded() {
    onManager([](AdsManager& m) { m.ShowRewardBasedVideo(); });
}
void adInitialize::showOrrinAD() {
    onManager([](AdsManager& m) { m.ShowOrrinADS(); });
}
void adInitialize::showApplovinAD() {
    // No third network: nothing to show.
}

void adInitialize::describe(engine::ComponentType<adInitialize>& t) {
    // The names follow the declaration order of AdPosition, from Top at 0 to Center at 6. A change
    // to the enum needs the same change here.
    const std::vector<std::string> anchors{"Top",        "Bottom",      "TopLeft", "TopRight",
                                           "BottomLeft", "BottomRight", "Center"};
    t.field("BannerId", &adInitialize::BannerId)
        .field("InterstitialId", &adInitialize::InterstitialId)
        .field("orrinid", &adInitialize::orrinid)
        .field("admobRewardedVideo", &adInitialize::admobRewardedVideo)
        .field("smallNativeID", &adInitialize::smallNativeID)
        .field("smallheight", &adInitialize::smallheight)
        .field("smallwidth", &adInitialize::smallwidth)
        .field("mediumNativeID", &adInitialize::mediumNativeID)
        .field("mediumheight", &adInitialize::mediumheight)
        .field("mediumwidth", &adInitialize::mediumwidth)
        .field("largeNativeID", &adInitialize::largeNativeID)
        .field("largeheight", &adInitialize::largeheight)
        .field("largewidth", &adInitialize::largewidth)
        .field("smallNativePosition", &adInitialize::smallNativePosition, anchors)
        .field("mediumNativePosition", &adInitialize::mediumNativePosition, anchors)
        .field("largeNativePosition", &adInitialize::largeNativePosition, anchors)
        .operation("showAdmobBanner", &adInitialize::showAdmobBanner)
        .operation("hideAdmobBanner", &adInitialize::hideAdmobBanner)
        .operation("showAdmobInterstitial", &adInitialize::showAdmobInterstitial)
        .operation("hideInterstitial", &adInitialize::hideInterstitial)
        .operation("requestAdmobRewarded", &adInitialize::requestAdmobRewarded)
        .operation("showAdmobRewarded", &adInitialize::showAdmobRewarded)
        .operation("showOrrinAD", &adInitialize::showOrrinAD)
        .operation("showApplovinAD", &adInitialize::showApplovinAD);
}

}  // namespace ads
