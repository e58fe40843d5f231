// The ad start-up: the first one to wake in a run sets the ad manager up; every wake gives the
// clock its normal pace. Its operations forward buttons to the ad manager.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace ads {

class adInitialize final : public engine::Component {
public:
    enum class AdPosition { Top, Bottom, TopLeft, TopRight, BottomLeft, BottomRight, Center };

    std::string BannerId;
    std::string InterstitialId;
    std::string orrinid;
    std::string admobRewardedVideo;
    // Native ad settings: editable, read by nothing.
    std::string smallNativeID;
    int smallheight = 80, smallwidth = 280;
    std::string mediumNativeID;
    int mediumheight = 132, mediumwidth = 280;
    std::string largeNativeID;
    int largeheight = 250, largewidth = 280;
    AdPosition smallNativePosition = AdPosition::Top;
    AdPosition mediumNativePosition = AdPosition::Top;
    AdPosition largeNativePosition = AdPosition::Top;

    // The start-up has not run yet in this process.
    static inline bool initializeOnce = true;

    void showAdmobBanner();
    void hideAdmobBanner();
    void showAdmobInterstitial();
    void hideInterstitial();
    void requestAdmobRewarded();
    void showAdmobRewarded();
    void showOrrinAD();
    void showApplovinAD();

    static void describe(engine::ComponentType<adInitialize>& t);

private:
    void awake() override;
};

}  // namespace ads
