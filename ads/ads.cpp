#include "ads/ads.h"

#include "engine/core/engine.h"

namespace ads {

void ADS::awake() {
    if (!_instance) {
        _instance = this;
        return;
    }
    // A live service is published already: this one steps aside.
    if (_instance != this) engine().destroy(this);
}

void ADS::onDestroy() {
    // Its scene has ended: the next scene's service takes over when it wakes.
    if (_instance == this) _instance = nullptr;
}

void ADS::note(const char* op) {
    recent_.emplace_back(op);
    if (recent_.size() > kRecentCap) recent_.pop_front();
}

void ADS::RequestBanner() {
    note("RequestBanner");
}
void ADS::HideBanner() {
    note("HideBanner");
}
void ADS::showads() {
    note("showads");
}
void ADS::hideads() {
    note("hideads");
}
void ADS::ShowFullScreenAd() {
    note("ShowFullScreenAd");
}

void ADS::call(void (ADS::*op)()) {
    if (_instance) (_instance->*op)();
}

void ADS::describe(engine::ComponentType<ADS>& t) {
    t.operation("RequestBanner", &ADS::RequestBanner)
        .operation("HideBanner", &ADS::HideBanner)
        .operation("showads", &ADS::showads)
        .operation("hideads", &ADS::hideads)
        .operation("ShowFullScreenAd", &ADS::ShowFullScreenAd);
}

void registerComponents() {
    engine::Registry::global().add<ADS>("ADS");
}

}  // namespace ads
