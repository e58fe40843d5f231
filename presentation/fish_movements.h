// FishMovements: a fish wandering round the point where it started. It swims at one world
// unit a second towards a random target at its start height, turning smoothly to face it,
// picks a new target on arrival, and is sent off towards a new one by anything it bumps into.
#pragma once

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/registry.h"

namespace presentation {

class FishMovements final : public engine::Component {
public:
    engine::Vec3 startingPoint{0, 0, 0};  // the wander centre, taken when it starts
    float maxDist = 0;                    // the wander radius; set in the scene
    engine::Vec3 rndShift{0, 0, 0};       // the current target, a world position

    static constexpr float kArrived = 0.1f;  // closer than this counts as there

    static void describe(engine::ComponentType<FishMovements>& type) {
        type.field("startingPoint", &FishMovements::startingPoint)
            .field("maxDist", &FishMovements::maxDist)
            .field("rndShift", &FishMovements::rndShift);
    }

private:
    void start() override;
    void update() override;
    void onContactStart(const engine::ContactInfo& contact) override;

    void chooseTarget();
};

}  // namespace presentation
