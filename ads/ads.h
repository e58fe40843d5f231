// The ad placement service that every scene calls through `ADS::_instance`. Each scene holds
// one ADS object; the first to wake publishes itself and a later one removes its own
// component. The operations place nothing until the ad SDK is wired in; they note each call
// so tests can see which ads a scene asked for and in what order.
#pragma once

#include <deque>
#include <string>

#include "engine/core/component.h"
#include "engine/core/registry.h"

namespace ads {

class ADS final : public engine::Component {
public:
    // The published service; never owning, cleared when its component goes.
    static inline ADS* _instance = nullptr;

    void RequestBanner();     // one standard banner, bottom centre
    void HideBanner();        // hides that banner
    void showads();           // four banners: top right, top left, box bottom left, bottom right
    void hideads();           // hides those four
    void ShowFullScreenAd();  // shows a loaded interstitial, else requests one

    // Calls `op` on the published service; does nothing when none is published.
    static void call(void (ADS::*op)());

    // The names of the most recent operations called on any service, oldest first (capped, so
    // a long session does not grow it).
    static const std::deque<std::string>& recentCalls() { return recent_; }
    static void clearRecentCalls() { recent_.clear(); }
    static constexpr std::size_t kRecentCap = 64;

    static void describe(engine::ComponentType<ADS>& t);

private:
    void awake() override;
    void onDestroy() override;
    static void note(const char* op);

    static inline std::deque<std::string> recent_;
};

// Registers ADS.
void registerComponents();

}  // namespace ads
