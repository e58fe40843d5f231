// A field task's visible progress: when the player's vehicle passes the ring this sits on, the
// strips of field that ring finished show as the task leaves them (ploughed, sprayed, watered,
// cut) and stay for the rest of the level; what the task took away (the cut crop standing on
// the strip) goes. It must come before the ring's own component on the
// object, because the ring switches its object off as it is passed.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace game {

class FieldWork final : public engine::Component {
public:
    std::vector<engine::Object*> worked;   // shown once the ring is passed
    std::vector<engine::Object*> cleared;  // hidden once the ring is passed

    static void describe(engine::ComponentType<FieldWork>& t);

private:
    void onTriggerEnter(const engine::TriggerInfo& info) override;
};

}  // namespace game
