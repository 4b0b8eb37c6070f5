#include "BenchContext.h"

#include "gl/plugin/HeadlessGlBackend.h"

#include <cstdlib>
#include <utility>

namespace bench {

const std::shared_ptr<zgl::OpenGLContextDesktop>& benchContext() {
    static const std::shared_ptr<zgl::OpenGLContextDesktop> context = [] {
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        setenv("EGL_PLATFORM", "surfaceless", 0);
        // Compile benchmarks measure cold compiles: no program may come from Mesa's disk cache.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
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

uint32_t linkProgram(zgl::GlContext& gl, const char* vertexShader, const char* fragmentShader) {
    const uint32_t program = gl.createProgram();
    for (auto [type, source] : {std::pair{gl.VERTEX_SHADER, vertexShader},
                                std::pair{gl.FRAGMENT_SHADER, fragmentShader}}) {
        const uint32_t shader = gl.createShader(type);
        gl.shaderSource(shader, source);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
        gl.deleteShader(shader);
    }
    gl.linkProgram(program);
    return program;
}

} // namespace bench
