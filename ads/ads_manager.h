// The ad manager: one for the whole run once published. It holds a top-centre banner, one
// interstitial that can be asked to show as soon as it has loaded, the rewarded-video service
// with a handler that records the reward, and the video network, with fallbacks between the
// networks. Buttons reach it through adInitialize.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "sdk/mobile_ads.h"
#include "sdk/video_ads.h"

namespace ads {

class AdsManager final : public engine::Component {
public:
    sdk::RewardedVideo* rewardBasedVideo = nullptr;
    static inline AdsManager* _instance = nullptr;
    std::shared_ptr<sdk::InterstitialAd> interstitial;
    std::shared_ptr<sdk::BannerView> bannerView;
    bool showAdmobInsterstitial = false;  // a show is pending until the interstitial loads
    std::string rewardedVideoID;

    // The published manager; finds one among the loaded scenes (never makes one).
    static AdsManager* Instance();

    void initAdmobBanner(const std::string& admobID);
    void showBanner();
    void hideBanner();

    void initAdmobInterstitial(const std::string& interstitialID);
    void admobClosed();
    void requestInterstitial();
    void ShowInterstitail();
    void HideAdmobInterstitial();
    void showAdmob();

    void RequestRewardBasedVideo(const std::string& rewardedID);
    sdk::AdRequest createAdRequest() const { return sdk::AdRequestBuilder().build(); }
    void ShowRewardBasedVideo();

    void InitOrrinadd(const std::string& _orrinid);
    void ShowOrrinADS();
    void showOrrin();
    void ShowRewardedOrrinADS();
    void showRewardedOrrin();

    void showOrrinAdmob();
    void ShowAdmobOrrin();

    // The rewarded-video handlers. The first four only log (on the SDK thread); rewarded and
    // closed change state and run on the main loop.
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const sdk::Reward& reward);
    void HandleRewardBasedVideoClosed();
    // The result callback of ShowRewardedOrrinADS (delivered on the main loop).
    void HandleShowResult(sdk::ShowResult result);

    static void describe(engine::ComponentType<AdsManager>& t);

private:
    void awake() override;
    void onDestroy() override;
    void interstitialLoaded();
    void attachRewardedHandlers();
    // Runs `work` on the main loop if this manager is still there then.
    void onMainLoop(std::function<void(AdsManager&)> work);

    bool handlersAttached_ = false;
    std::vector<std::function<void()>> detach_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace ads
