// The driving screen's read-outs: the speed, the distance to the goal, and a needle of dots
// from the compass centre to its goal mark.
#pragma once

#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace engine {
class Text;
}

namespace vehicle {

class Compass;

class Dashboard final : public engine::Component {
public:
    std::vector<engine::Object*> targets;
    std::string targetIndexKey;
    engine::Object* target = nullptr;
    engine::Text* speedText = nullptr;        // "23"
    engine::Text* distanceText = nullptr;     // "140 m"; empty while there is no goal
    engine::Object* distancePanel = nullptr;  // behind distanceText: hidden with no goal
    Compass* compass = nullptr;               // its goal and goal mark
    std::vector<engine::Object*> needle;      // UIRect dots on the compass dial, centre outwards

    static void describe(engine::ComponentType<Dashboard>& t);

private:
    void start() override;
    void update() override;
};

}  // namespace vehicle
