// A dialog's keyboard focus starts on the answer that loses nothing ("No", "Later"): as the
// dialog's object is shown, `button` takes the focus, so a stray Return keeps the game going.
#pragma once

#include "engine/core/component.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace menus {

class DefaultFocus final : public engine::Component {
public:
    engine::Button* button = nullptr;

    static void describe(engine::ComponentType<DefaultFocus>& t) {
        t.field("button", &DefaultFocus::button);
    }

private:
    void onEnable() override {
        if (button) engine().ui().setFocus(button);
    }
};

}  // namespace menus
