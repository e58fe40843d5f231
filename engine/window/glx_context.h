// A GL context of our own for a window SDL made without OpenGL, on X. SDL 2 loads GLX and the
// GL driver (under Mesa's software driver tens of milliseconds: LLVM, a temporary window and
// context to read the extensions) before it makes an OpenGL window, so such a window only
// maps once all that is done. A plain window maps at once; its context is made afterwards on
// a GLX config of the window's own visual. Kept apart from window.cpp so Xlib's macros stay
// out of the rest of the window code.
#pragma once

#include <memory>

struct SDL_Window;

namespace engine {

class GlxContext {
public:
    // A current GL 3.3 core context with a double buffer and a 24-bit depth buffer for
    // `window`; null where the window is not on X or no GLX config of its visual has those.
    static std::unique_ptr<GlxContext> make(SDL_Window* window);
    ~GlxContext();
    GlxContext(const GlxContext&) = delete;
    GlxContext& operator=(const GlxContext&) = delete;

    void swap() const;
    // 0 off, 1 vsync, -1 vsync that tears when late; false when the driver cannot.
    bool setSwapInterval(int interval) const;

private:
    GlxContext() = default;
    void* display_ = nullptr;
    unsigned long window_ = 0;
    void* context_ = nullptr;
};

}  // namespace engine
