// The loading panel's progress bar: fills over the loading delay each time the panel shows.
// It counts scaled time, as the delay does, so the bar is full when the next scene comes.
#pragma once

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/registry.h"
#include "engine/ui/ui.h"

namespace menus {

class LoadingBar final : public engine::Component {
public:
    engine::UIRect* fill = nullptr;  // anchored at its left edge; its width grows
    float width = 600.0f;            // the fill's width when full, canvas units
    float seconds = 6.0f;

    static void describe(engine::ComponentType<LoadingBar>& t);

private:
    void onEnable() override;
    void update() override;
    void showProgress();
    float elapsed_ = 0.0f;
};

}  // namespace menus
