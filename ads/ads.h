// The ad placement service that every scene calls through `ADS::_instance`. Each scene holds
// one ADS object; the first to wake publishes itself and a later one removes its own
// component. Each operation does one fixed thing with a fixed size and anchor: seven banner
// slots, one interstitial, the process-wide rewarded-video service and the video network's
// default placement.
#pragma once

#include <deque>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "sdk/mobile_ads.h"

namespace ads {

class ADS final : public engine::Component {
public:
    // The published service; never owning, cleared when its component goes.
    static inline ADS* _instance = nullptr;

    // Settings (content/settings.json "ads"), taken when the scene leaves them empty.
    std::string appid;
    std::string bannerID;
    std::string FullScreenAdId;

    // The seven slots, each holding the newest banner requested for it.
    std::shared_ptr<sdk::BannerView> bannerview, bannerview1, bannerview2, bannerview3, bannerview4,
        bannerview5, bannerview6;
    std::shared_ptr<sdk::InterstitialAd> fullScreenAd;
    sdk::RewardedVideo* rewardBasedVideo = nullptr;

    // The five that the scenes call.
    void RequestBanner();     // one standard banner, bottom centre
    void HideBanner();        // hides that banner
    void showads();           // four banners: top right, top left, box bottom left, bottom right
    void hideads();           // hides those four
    void ShowFullScreenAd();  // shows a loaded interstitial, else requests one

    // For buttons.
    void RequestBannerTopLeft();
    void HideBannerTopLeft();
    void RequestBannerTopRight();
    void HideBannerTopRight();
    void RequestBannerBARA_Bottom_left();
    void HideBannerBARA();
    void Request_Bottom_Banner_Right();
    void HideBannerBottomRight();
    void Request_Bottom_Banner_Left();
    void HideBannerBottomLeft();
    void RequestBannerBARARight();
    void HideBanner6();
    void RequestFullScreenAd();
    void admobad();
    void LoadRewardBasedAd();
    void Show_RewardBasedAd();
    void orrin_ads();
    void show_orrin_ads();

    // The rewarded-video handlers: log lines only.
    void HandleRewardBasedVideoLoaded();
    void HandleRewardBasedVideoFailedToLoad(const std::string& message);
    void HandleRewardBasedVideoOpened();
    void HandleRewardBasedVideoStarted();
    void HandleRewardBasedVideoRewarded(const sdk::Reward& reward);
    void HandleRewardBasedVideoClosed();
    void HandleRewardBasedVideoLeftApplication();

    // Calls `op` on the published service; does nothing when none is published.
    static void call(void (ADS::*op)());

    // The names of the most recent scene calls (the five above) on any service, oldest first
    // (capped, so a long session does not grow it).
    static const std::deque<std::string>& recentCalls() { return recent_; }
    static void clearRecentCalls() { recent_.clear(); }
    static constexpr std::size_t kRecentCap = 64;

    static void describe(engine::ComponentType<ADS>& t);

private:
    void awake() override;
    void start() override;
    void onDestroy() override;
    void request(std::shared_ptr<sdk::BannerView>& slot, sdk::AdSize size, sdk::AdPosition at);
    static void hide(const std::shared_ptr<sdk::BannerView>& slot);
    void attachHandlers();
    void detachHandlers();
    static void note(const char* op);

    std::vector<std::function<void()>> detach_;  // undoes each attached handler
    static inline std::deque<std::string> recent_;
};

// Registers ADS, AdsManager and adInitialize.
void registerComponents();

}  // namespace ads
