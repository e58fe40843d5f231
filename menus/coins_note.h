// The garage's answer to a BUY the player cannot pay for: "Need 2,590 more coins" for a
// moment, a click, and a shake of the coin counter. Nothing else changes.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace engine {
class AudioSource;
class Text;
}  // namespace engine

namespace menus {

class CoinsNote final : public engine::Component {
public:
    static inline CoinsNote* instance = nullptr;

    engine::Object* notePanel = nullptr;
    engine::Text* noteText = nullptr;
    engine::Object* shakeTarget = nullptr;  // an object with a UIRect
    engine::AudioSource* clickSound = nullptr;
    float seconds = 1.8f;

    // Tells the player how many coins are missing; nothing without a published instance.
    static void tell(int missing);

    static void describe(engine::ComponentType<CoinsNote>& t);

private:
    void start() override;
    void update() override;
    void onDestroy() override;
    void show(int missing);

    float left_ = 0;
    float shakeLeft_ = 0;
    float restX_ = 0;
};

}  // namespace menus
