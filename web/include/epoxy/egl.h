// The browser has no GL driver to load early: no EGL display to warm.
#pragma once
#include <EGL/egl.h>
#include <EGL/eglext.h>

inline bool epoxy_has_egl() { return false; }

// Declared by the extension header but not provided by the browser's EGL.
template <class NativeDisplay>
inline EGLDisplay eglGetPlatformDisplayEXT(EGLenum, NativeDisplay, const EGLint*) {
    return EGL_NO_DISPLAY;
}
