#pragma once
// The one headless GL context of the renderer benchmarks (Mesa's software rasteriser, a 16x16
// pbuffer, Mesa's shader cache off so compiles are cold), made on first use and kept for the
// program's life.
#include "gl/openGL/OpenGLContextDesktop.h"

#include <cstdint>
#include <memory>

namespace bench {

const std::shared_ptr<zgl::OpenGLContextDesktop>& benchContext();

// A program linked from two inline GLSL stages (errors are not checked: benchmarks only).
uint32_t linkProgram(zgl::GlContext& gl, const char* vertexShader, const char* fragmentShader);

} // namespace bench
