#pragma once
// Puts back the context that was current when a test began (the program's shared context, say), so
// that a test that brings up contexts of its own leaves the thread as it found it.
#include <EGL/egl.h>

namespace zgl::test {

class CurrentContextKeeper {
public:
    CurrentContextKeeper()
        : display_(eglGetCurrentDisplay()), draw_(eglGetCurrentSurface(EGL_DRAW)),
          read_(eglGetCurrentSurface(EGL_READ)), context_(eglGetCurrentContext()) {}
    ~CurrentContextKeeper() {
        if (context_ != EGL_NO_CONTEXT) {
            eglMakeCurrent(display_, draw_, read_, context_);
        } else if (EGLDisplay d = eglGetCurrentDisplay(); d != EGL_NO_DISPLAY) {
            eglMakeCurrent(d, EGL_NO_SURFACE, EGL_NO_SURFACE, EGL_NO_CONTEXT);
        }
    }
    CurrentContextKeeper(const CurrentContextKeeper&) = delete;
    CurrentContextKeeper& operator=(const CurrentContextKeeper&) = delete;

private:
    EGLDisplay display_;
    EGLSurface draw_;
    EGLSurface read_;
    EGLContext context_;
};

} // namespace zgl::test
