// The browser build's GL: WebGL 2 through emscripten's OpenGL ES 3.0 headers, in place of
// libepoxy (which loads desktop GL). The renderer keeps to the ES 3.0 subset.
#pragma once
#include <GLES3/gl3.h>
