// The garage's drive-type display: one of three objects shows at a time, and each, pressed,
// brings up the next (fwd, rwd, awd, fwd). It only changes what is shown.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"

namespace menus {

class Car_Props final : public engine::Component {
public:
    int wheel_type = 0;  // 0 fwd, 1 rwd, 2 awd
    engine::Object* fwd = nullptr;
    engine::Object* rwd = nullptr;
    engine::Object* awd = nullptr;

    static inline Car_Props* instance = nullptr;

    void WheelProps_fwd() { wheel_type = 1; }
    void WheelProps_rwd() { wheel_type = 2; }
    void WheelProps_awd() { wheel_type = 0; }

    static void describe(engine::ComponentType<Car_Props>& t);

private:
    void start() override { instance = this; }
    void update() override;
    void onDestroy() override {
        if (instance == this) instance = nullptr;
    }
};

}  // namespace menus
