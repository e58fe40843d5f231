// What a player sees of the test ads: banners at their anchors and the full-screen ad with
// its close or skip button, on a canvas above every scene's (scaled like the UI) that outlives
// scene loads. Headless the same objects are kept; only the drawing is left out.
#pragma once

#include <map>
#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"
#include "engine/core/services.h"
#include "engine/ui/ui.h"
#include "sdk/ad_platform.h"

namespace engine {
class Engine;
class Object;
class Settings;
}  // namespace engine

namespace sdk {

// The overlay's root; its buttons call these.
class AdOverlay final : public engine::Component {
public:
    void Close();  // the close button: an interstitial closes, a video is cut short
    void Skip();   // the skip button of a video
    static void describe(engine::ComponentType<AdOverlay>& t);
};

// Plugs the SDKs into the frame: plays videos on, lets Escape (the pad's B) close what is on
// screen, keeps the overlay in step, and moves the SDK clock on at the end of each frame.
class AdSystem final : public engine::System {
public:
    AdSystem(engine::Engine& engine, const NetworkSettings& settings);
    ~AdSystem() override;
    void lateFrame() override;
    void endFrame() override;
    void forget(engine::Object& o) override;

private:
    void sync();
    engine::Object* root();
    void syncBanners(const std::vector<BannerState>& banners);
    void syncFullscreen();
    bool touchOnly() const;
    std::string closeHint() const;  // the player has shown only touches so far (or this is a phone)

    engine::Engine& engine_;
    engine::Object* root_ = nullptr;
    engine::Object* fullscreen_ = nullptr;
    engine::Object* bannerLayer_ = nullptr;
    std::map<long, engine::Object*> banners_;
    long shownFrame_ = -1;  // the frame in which the full-screen ad on screen went up
    bool touchSeen_ = false, keySeen_ = false;
    std::vector<engine::KeepOut> keepOut_;
};

// The network as content/settings.json sets it ("ads.network"); `none` (--ads none) makes
// every load fail to fill. Headless runs keep the seed of the settings; a window draws one.
// A value of another type or out of its range throws std::runtime_error naming the file and
// the key (fill 0 to 1, latency 0 to 600 s, videoLength 0.1 to 600 s, seed a whole number
// that fits 32 bits, none a boolean).
NetworkSettings networkSettings(const engine::Settings& s, bool headless, bool none);

// Ends the full-screen ad on screen as a player would with its close or skip button: an
// interstitial closes, a video ends early.
void closeFullscreen();

// Registers AdOverlay.
void registerComponents();

}  // namespace sdk
