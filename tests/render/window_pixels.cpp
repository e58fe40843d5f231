/*
 * Copies what an SDL window shows on its X server into an RGBA vector: SDL gives the X11 handles,
 * one XImage is fetched, and each pixel is unpacked into four bytes. Without an X11 window or an
 * image the result is an empty vector.
 */
#include "tests/render/window_pixels.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_syswm.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <cstddef>

namespace engine::test {

std::vector<unsigned char> windowPixels(SDL_Window* window, int width, int height) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11) return {};
    Display* display = info.info.x11.display;
    // Waits until the server has handled the requests already sent on this connection, so the
    // image includes their effect.
    XSync(display, False);
    XImage* image = XGetImage(display, info.info.x11.window, 0, 0, static_cast<unsigned>(width),
                              static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (!image) return {};
    std::vector<unsigned char> px(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long p = XGetPixel(image, x, y);
            // XImage rows run from the top, so they are flipped here: with height 4, y 0 lands in
            // output row 3.
            unsigned char* out = &px[(static_cast<std::size_t>(height - 1 - y) * width + x) * 4];
            // The fixed shifts bring each channel down to 0..255 for masks 0xff0000, 0xff00 and
            // 0xff.
            out[0] = static_cast<unsigned char>((p & image->red_mask) >> 16);
            out[1] = static_cast<unsigned char>((p & image->green_mask) >> 8);
            out[2] = static_cast<unsigned char>(p & image->blue_mask);
            out[3] = 255;
        }
    XDestroyImage(image);
    return px;
}

}  // namespace engine::test
