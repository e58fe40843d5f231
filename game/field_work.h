// A field task's visible progress, on the ring that ends one strip of the task. While the ring
// is the next one to pass (its object is on), the strip from `from` to the ring shows as the
// player's vehicle works along it: each tile of worked ground (`pieces`, in order from the
// strip's start) appears once the vehicle has reached it, the crop the task takes away
// (`cleared`) goes, the crop it treats (`tinted`) takes the `tint`, and the particle emitters
// among the children of the implements in `effects` run while the vehicle moves along it. Passing
// the ring finishes the strip at once: `worked` shows, every piece shows, everything cleared goes
// and everything tinted is tinted, and the effects stop until the next strip's ring takes them up.
// Work only moves forward: a piece once shown stays for the rest of the level.
//
// It must come before the ring's own component on the object, because the ring switches its
// object off as it is passed.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/render/components.h"

namespace game {

class FieldWork final : public engine::Component {
public:
    std::vector<engine::Object*> worked;   // shown once work on the strip starts
    std::vector<engine::Object*> cleared;  // hidden as the work reaches them
    std::vector<engine::Object*> pieces;   // shown as the work reaches them
    std::vector<engine::Object*> tinted;   // painted `tint` as the work reaches them
    engine::Colour tint{1, 1, 1, 1};
    std::vector<engine::Object*> effects;  // implements whose particles show the work
    engine::Vec3 from{0, 0, 0};            // where the strip starts; it ends at this object
    float width = 7;                       // metres across the strip

    // Metres along the strip the work has reached (0 before it starts).
    float reach() const { return reach_; }

    static void describe(engine::ComponentType<FieldWork>& t);

private:
    void update() override;
    void onDisable() override { setEffects(false); }
    void onTriggerEnter(const engine::TriggerInfo& info) override;

    // Shows, hides and tints what lies within `upTo` metres of the strip's start.
    void workUpTo(float upTo);
    // How far along the strip a point lies, in metres from its start.
    float along(const engine::Vec3& p) const;
    void setEffects(bool on);

    float reach_ = 0;
};

}  // namespace game
