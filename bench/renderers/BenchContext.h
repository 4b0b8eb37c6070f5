#pragma once
// The one headless GL context of the renderer benchmarks (Mesa's software rasteriser, a 16x16
// pbuffer, Mesa's shader cache off so compiles are cold), made on first use and kept for the
// program's life.
#include "gl/openGL/OpenGLContextDesktop.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"

#include <cstdint>
#include <memory>

namespace bench {

const std::shared_ptr<zgl::OpenGLContextDesktop>& benchContext();

// A program linked from two inline GLSL stages (errors are not checked: benchmarks only).
uint32_t linkProgram(zgl::GlContext& gl, const char* vertexShader, const char* fragmentShader);

// A renderer as programs see it: the benchmark context, the default framebuffer, default settings.
class ProgramHost : public lib3d::WebGLProgramHost {
public:
    std::shared_ptr<zgl::GlContext> getContext() override { return benchContext(); }
    std::shared_ptr<lib3d::RenderTarget> getRenderTarget() override { return nullptr; }
    Settings programSettings() const override { return {}; }
};

} // namespace bench
