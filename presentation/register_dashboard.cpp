/*
 * Adds the dashboard's component types to the same global registry that registerComponents fills.
 */
#include "presentation/register_dashboard.h"

#include "engine/core/registry.h"
#include "presentation/dial_needle.h"
#include "presentation/gui_controller.h"
#include "presentation/inputs.h"
#include "presentation/lamp_glow.h"
#include "presentation/lighting.h"

namespace presentation {

void registerDashboardComponents() {
    auto& r = engine::Registry::global();
    // The axle buttons' click text in InitButtons spells this name, so the two must change
    // together.
    r.add<GUIController>("GUIController");
    r.add<Inputs>("Inputs");
    r.add<Lighting>("Lighting");
    r.add<DialNeedle>("DialNeedle");
    r.add<LampGlow>("LampGlow");
}

}  // namespace presentation
