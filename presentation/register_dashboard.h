// Registers the dashboard of the simple vehicle controller: GUIController, Inputs, Lighting
// and the dial's needle.
#pragma once

namespace presentation {

void registerDashboardComponents();

}  // namespace presentation
