// What a window shows on the X server, read back with XGetImage: a GL context cannot read
// that (its front buffer is its own copy, not the window).
#pragma once

#include <vector>

struct SDL_Window;

namespace engine::test {

// RGBA rows from the bottom, as glReadPixels gives them; empty when the window is not on X.
std::vector<unsigned char> windowPixels(SDL_Window* window, int width, int height);

}  // namespace engine::test
