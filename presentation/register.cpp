/*
 * Ties component types to text names in the engine's global registry; the dashboard's components
 * are not among them and need registerDashboardComponents() as well.
 */
#include "presentation/register.h"

#include "engine/core/registry.h"
#include "presentation/animated_projector.h"
#include "presentation/audio_script.h"
#include "presentation/fish_movements.h"
#include "presentation/mouse_look.h"
#include "presentation/underwater_effect.h"
#include "presentation/water/water_splash.h"
#include "presentation/water/water_surface.h"

namespace presentation {

void registerComponents() {
    auto& r = engine::Registry::global();
    r.add<AudioScript>("AudioScript");
    r.add<UnderwaterEffect>("UnderwaterEffect");
    r.add<AnimatedProjector>("AnimatedProjector");
    r.add<FishMovements>("FishMovements");
    r.add<MouseLook_2>("MouseLook_2");
    // Has no behaviour or fields; this only makes its name known.
    r.add<LookAt>("LookAt");
    r.add<WaterSurface>("WaterSurface");
    r.add<WaterSplash>("WaterSplash");
}

}  // namespace presentation
