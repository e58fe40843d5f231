// WaterSplash: spray where a vehicle meets the water. On an object that a vehicle touches at
// the water's edge (the game's water walls), a contact with a body of the `tag` puts `splash`
// (an object with a ParticleSystem) where they touched, on the water's surface, and lets it
// spray for `seconds`. A card that stops the clock as the vehicle goes in (the level failed)
// does not freeze the spray in the air: while the clock stands, the splash plays on in real
// time until its drops have fallen.
#pragma once

#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace engine {
class ParticleSystem;
}

namespace presentation {

class WaterSplash final : public engine::Component {
public:
    engine::Object* splash = nullptr;
    std::string tag = "Car";
    float seconds = 0.3f;

    // Where the last splash went up.
    engine::Vec3 lastSplash() const;

    static void describe(engine::ComponentType<WaterSplash>& t) {
        t.field("splash", &WaterSplash::splash)
            .field("tag", &WaterSplash::tag)
            .field("seconds", &WaterSplash::seconds);
    }

private:
    void start() override;
    void update() override;
    void onContactStart(const engine::ContactInfo& info) override;

    engine::ParticleSystem* spray() const;
    float surfaceAt(const engine::Vec3& point);

    float spraying_ = 0;  // seconds of spray left
    float falling_ = 0;   // seconds until the last drop is gone
};

}  // namespace presentation
