#include "BenchContext.h"

#include "gl/plugin/HeadlessGlBackend.h"

#include <cstdlib>

namespace bench {

const std::shared_ptr<zgl::OpenGLContextDesktop>& benchContext() {
    static const std::shared_ptr<zgl::OpenGLContextDesktop> context = [] {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("EGL_PLATFORM", "surfaceless", 0);
        zgl::HeadlessGlBackend::Options options;
        options.pbufferWidth = 16;
        options.pbufferHeight = 16;
        // Kept for the whole program, like the context it makes current.
        static zgl::HeadlessGlBackend* const backend = new zgl::HeadlessGlBackend(16, 16, options);
        backend->makeCurrent();
        return zgl::getContext();
    }();
    return context;
}

} // namespace bench
