// In the browser a frame is always shown whole: WebGL presents the canvas after each
// animation frame and keeps no back buffer to copy part of, so there is never a copier.
#include "engine/window/rect_copy.h"

namespace engine {

RectCopier::RectCopier(SDL_Window*) {}

void RectCopier::copy(int, int, int, int) const {
    (void)drawable_;  // never reached: a copier that is not usable is never asked to copy
}

}  // namespace engine
