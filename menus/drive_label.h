// The garage's drive label tells the real drive of the vehicle on show: each time the player
// browses to another vehicle, the display turns to that vehicle's drive. Pressing the label
// still cycles it as before.
#pragma once

#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace menus {

class Car_Props;
class Car_Selection;

class DriveLabel final : public engine::Component {
public:
    std::vector<engine::Object*> models;  // the garage's vehicles, by vehicle number
    Car_Props* props = nullptr;
    Car_Selection* selection = nullptr;

    static void describe(engine::ComponentType<DriveLabel>& t);

private:
    void update() override;
    int shown_ = -1;  // the vehicle whose drive was last put on the label
};

}  // namespace menus
