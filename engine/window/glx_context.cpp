/*
 * Puts a GL 3.3 core context on an X window that already exists, then presents and releases it.
 * make() goes from SDL's X11 handles to the window's visual to a matching framebuffer config, and
 * returns null at the first step that fails, so the caller can take another route. A context it
 * returns is already current on the calling thread. The display and window are borrowed from SDL
 * while the context is owned, so the object must be destroyed while SDL's display connection is
 * still open.
 */
#include "engine/window/glx_context.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <epoxy/glx.h>

namespace engine {

namespace {

// A refused request (a context the server will not make) must not end the process: Xlib's
// own handler exits. Errors of the requests made meanwhile are only counted.
int gErrors = 0;
int countError(Display*, XErrorEvent*) {
    ++gErrors;
    return 0;
}

// The double-buffered RGBA config with a 24-bit depth buffer drawn through the window's visual.
GLXFBConfig configFor(Display* d, int screen, VisualID visual) {
    const int wanted[] = {GLX_X_RENDERABLE,
                          True,
                          GLX_DRAWABLE_TYPE,
                          GLX_WINDOW_BIT,
                          GLX_RENDER_TYPE,
                          GLX_RGBA_BIT,
                          GLX_DOUBLEBUFFER,
                          True,
                          GLX_RED_SIZE,
                          8,
                          GLX_GREEN_SIZE,
                          8,
                          GLX_BLUE_SIZE,
                          8,
                          GLX_DEPTH_SIZE,
                          24,
                          None};
    int n = 0;
    GLXFBConfig* configs = glXChooseFBConfig(d, screen, wanted, &n);
    GLXFBConfig found = nullptr;
    // GLX sorts the configs best first, so the first one with the window's visual wins. If the
    // call fails, n stays 0 and the loop is skipped.
    for (int i = 0; i < n && !found; ++i) {
        int id = 0;
        if (glXGetFBConfigAttrib(d, configs[i], GLX_VISUAL_ID, &id) == Success &&
            static_cast<VisualID>(id) == visual)
            found = configs[i];
    }
    // Frees only the array; the config handle in found stays valid.
    if (configs) XFree(configs);
    return found;
}

}  // namespace

std::unique_ptr<GlxContext> GlxContext::make(SDL_Window* window) {
    SDL_SysWMinfo info;
    // SDL checks this version to know which struct layout the caller was built with, so it must be
    // set before the query.
    SDL_VERSION(&info.version);
    if (!window || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11)
        return nullptr;
    Display* d = info.info.x11.display;
    const Window w = info.info.x11.window;
    if (!d || !epoxy_has_glx(d)) return nullptr;
    const int screen = DefaultScreen(d);
    if (!epoxy_has_glx_extension(d, screen, "GLX_ARB_create_context_profile")) return nullptr;
    XWindowAttributes a;
    if (!XGetWindowAttributes(d, w, &a) || !a.visual) return nullptr;
    GLXFBConfig config = configFor(d, screen, XVisualIDFromVisual(a.visual));
    if (!config) return nullptr;

    const int attributes[] = {GLX_CONTEXT_MAJOR_VERSION_ARB,
                              3,
                              GLX_CONTEXT_MINOR_VERSION_ARB,
                              3,
                              GLX_CONTEXT_PROFILE_MASK_ARB,
                              GLX_CONTEXT_CORE_PROFILE_BIT_ARB,
                              None};
    // X errors arrive late. This flushes those of earlier requests to the old handler, so they are
    // not counted here.
    XSync(d, False);
    gErrors = 0;
    auto* previous = XSetErrorHandler(countError);
    GLXContext context = glXCreateContextAttribsARB(d, config, nullptr, True, attributes);
    // The handle can be non-null although the server refused the context; only after this round
    // trip is gErrors conclusive.
    XSync(d, False);
    const bool made = context && gErrors == 0;
    const bool current = made && glXMakeCurrent(d, w, context);
    // Brings in late errors from glXMakeCurrent while countError is still installed.
    XSync(d, False);
    XSetErrorHandler(previous);
    if (!current || gErrors != 0) {
        if (context) glXDestroyContext(d, context);
        return nullptr;
    }
    std::unique_ptr<GlxContext> out(new GlxContext());
    out->display_ = d;
    out->window_ = w;
    out->context_ = context;
    return out;
}

GlxContext::~GlxContext() {
    auto* d = static_cast<Display*>(display_);
    // A context that is still current would outlive its destruction until released, so it is
    // released first.
    glXMakeCurrent(d, None, nullptr);
    glXDestroyContext(d, static_cast<GLXContext>(context_));
}

void GlxContext::swap() const {
    glXSwapBuffers(static_cast<Display*>(display_), window_);
}

bool GlxContext::setSwapInterval(int interval) const {
    auto* d = static_cast<Display*>(display_);
    const int screen = DefaultScreen(d);
    if (epoxy_has_glx_extension(d, screen, "GLX_EXT_swap_control")) {
        if (interval < 0 && !epoxy_has_glx_extension(d, screen, "GLX_EXT_swap_control_tear"))
            return false;
        // This call returns nothing, so true means the request was sent.
        glXSwapIntervalEXT(d, window_, interval);
        return true;
    }
    // The MESA call takes an unsigned interval, so -1 would turn into a huge count.
    if (interval < 0) return false;
    if (epoxy_has_glx_extension(d, screen, "GLX_MESA_swap_control"))
        return glXSwapIntervalMESA(static_cast<unsigned>(interval)) == 0;
    return false;
}

}  // namespace engine
