#include "BenchContext.h"

#include "gl/plugin/HeadlessGlBackend.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"

#include <cstdlib>
#include <utility>
#include <vector>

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

std::shared_ptr<lib3d::BufferGeometry> smallGeometry() {
    auto geometry = std::make_shared<lib3d::BufferGeometry>();
    geometry->setAttribute("position", std::make_shared<lib3d::Float32BufferAttribute>(
                                               std::make_shared<zgl::Float32Array>(72), 3));
    geometry->setAttribute("normal", std::make_shared<lib3d::Float32BufferAttribute>(
                                             std::make_shared<zgl::Float32Array>(72), 3));
    std::vector<double> index;
    for (int face = 0; face < 6; ++face) {
        const double v = face * 4;
        index.insert(index.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    }
    geometry->setIndex(index);
    return geometry;
}

} // namespace bench
