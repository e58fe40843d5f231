// The SDKs raise their events on their own thread while the main loop runs frames, scripts
// call the services and scenes come and go. Run under ThreadSanitizer in CI.
#include <gtest/gtest.h>

#include "ads/ad_initialize.h"
#include "ads/ads.h"
#include "ads/ads_manager.h"
#include "app/game.h"
#include "engine/core/log.h"
#include "engine/store/store.h"
#include "sdk/ad_platform.h"
#include "sdk/mobile_ads.h"
#include "sdk/overlay.h"
#include "tests/support/engine_fixture.h"

namespace {

class AdThreads : public testing_support::EngineTest {
protected:
    AdThreads() {
        app::registerAll();
        ads::adInitialize::initializeOnce = true;
        sdk::NetworkSettings s;
        s.fill = 1;
        s.latency = 1.0 / 60;  // answers come every frame, while scripts run
        s.videoLength = 2.0 / 60;
        engine.addSystem(std::make_unique<sdk::AdSystem>(engine, s));
    }
    ~AdThreads() override { ads::adInitialize::initializeOnce = true; }

    // A scene's ad objects, as the main menu holds them.
    ads::ADS* sceneWithAds() {
        auto* a = engine.createObject("ADS")->addComponent<ads::ADS>();
        engine.createObject("AdsManager")->addComponent<ads::AdsManager>();
        engine.createObject("AdStartup")->addComponent<ads::adInitialize>();
        return a;
    }
    int linesOf(const std::string& text) const {
        int n = 0;
        for (auto& l : logLines())
            n += l == text ? 1 : 0;
        return n;
    }
};

// Many rewarded videos through the ad manager, each paid on the main loop: the reward is
// stored, and every event is handled once per handler however many videos came before.
TEST_F(AdThreads, RewardedVideosPayOnTheMainLoopOnceEach) {
    sceneWithAds();
    frames(2);
    auto* m = ads::AdsManager::Instance();
    ASSERT_NE(m, nullptr);
    m->RequestRewardBasedVideo("unit");
    const int videos = 25;
    int shown = 0;
    for (int i = 0; i < videos * 12 && shown < videos; ++i) {
        if (sdk::AdPlatform::get().fullscreen() == sdk::FullscreenKind::None &&
            sdk::RewardedVideo::instance().isLoaded()) {
            m->ShowRewardBasedVideo();
            ++shown;
        }
        frames(1);
    }
    while (sdk::AdPlatform::get().busy() ||
           sdk::AdPlatform::get().fullscreen() != sdk::FullscreenKind::None)
        frames(1);
    EXPECT_EQ(shown, videos);
    EXPECT_EQ(engine.store().getString("GetReward"), "true");
    EXPECT_EQ(linesOf("HandleRewardBasedVideoRewarded event received for 10 coins"), videos);
    // The placement service's handler and the manager's each log one line a video.
    EXPECT_EQ(linesOf("HandleRewardBasedVideoClosed event received"), 2 * videos);
}

// Scenes come and go while loads answer and events arrive: each scene's service leaves the
// process-wide service as it goes, so no event reaches a service that is gone, and the
// handlers never pile up.
TEST_F(AdThreads, ServicesComeAndGoWhileEventsArrive) {
    sceneWithAds();
    frames(1);
    for (int scene = 0; scene < 40; ++scene) {
        ads::ADS* service = ads::ADS::_instance;
        ASSERT_NE(service, nullptr);
        service->showads();
        service->RequestBanner();
        service->Show_RewardBasedAd();
        service->ShowFullScreenAd();
        if (auto* m = ads::AdsManager::Instance()) m->ShowInterstitail();
        frames(1);
        if (sdk::AdPlatform::get().fullscreen() != sdk::FullscreenKind::None)
            sdk::closeFullscreen();
        // The scene ends; the next one's service wakes and starts.
        engine.destroy(&service->object());
        frames(1);
        engine.createObject("ADS")->addComponent<ads::ADS>();
        frames(1);
        EXPECT_EQ(sdk::RewardedVideo::instance().onAdClosed.size(), 1u)
            << "only the live service's handlers, whatever the number of scenes";
    }
    while (sdk::AdPlatform::get().busy())
        frames(1);
}

}  // namespace
