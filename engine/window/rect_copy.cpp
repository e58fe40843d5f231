#include "engine/window/rect_copy.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <epoxy/glx.h>

namespace engine {

RectCopier::RectCopier(SDL_Window* window) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return;
    Display* display = info.info.x11.display;
    // SDL may have made an EGL context on X; then there is no current GLX context.
    if (!display || !epoxy_has_glx(display) || !glXGetCurrentContext()) return;
    if (!epoxy_has_glx_extension(display, DefaultScreen(display), "GLX_MESA_copy_sub_buffer"))
        return;
    display_ = display;
    drawable_ = glXGetCurrentDrawable();
}

void RectCopier::copy(int x, int y, int w, int h) const {
    if (!display_ || w <= 0 || h <= 0) return;
    glXCopySubBufferMESA(static_cast<Display*>(display_), drawable_, x, y, w, h);
}

}  // namespace engine
