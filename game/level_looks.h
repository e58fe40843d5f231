// What a level changes in the farm every level shares, while it plays. `shown`: the looks of
// what the vehicle works with (the harvester header, the plough, the sprayer, the water cart,
// the mower, the trolley or the kind of tank); each vehicle carries every look, hidden, and the
// level names its own. Looks under a cargo kind appear when that kind is loaded; the others
// are on from the start. `hidden`: what the level has already taken away, such as the wheat
// the festival's sheaves were cut from.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace game {

class LevelLooks final : public engine::Component {
public:
    std::vector<engine::Object*> shown;
    std::vector<engine::Object*> hidden;

    static void describe(engine::ComponentType<LevelLooks>& t);

private:
    void onEnable() override { apply(true); }
    void onDisable() override { apply(false); }
    void apply(bool playing);
};

}  // namespace game
