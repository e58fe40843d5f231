// Showing a rectangle of a window's back buffer by copying it to the window
// (GLX_MESA_copy_sub_buffer). The back buffer keeps its pixels, so a picture that changes in
// one place can be drawn there and shown without drawing or sending the rest again. Kept
// apart from window.cpp so Xlib's macros stay out of the rest of the window code.
#pragma once

struct SDL_Window;

namespace engine {

class RectCopier {
public:
    // Usable when `window`'s current context is GLX and the server and driver offer the copy.
    explicit RectCopier(SDL_Window* window);
    bool usable() const { return display_ != nullptr; }
    // Copies [x, x + w) x [y, y + h) of the back buffer, in GL window pixels from the bottom
    // left, to the window; flushes the context's drawing first.
    void copy(int x, int y, int w, int h) const;

private:
    void* display_ = nullptr;
    unsigned long drawable_ = 0;
};

}  // namespace engine
