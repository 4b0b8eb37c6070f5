#pragma once
// The one headless GL context of the renderer benchmarks (Mesa's software rasteriser, a 16x16
// pbuffer), made on first use and kept for the program's life.
#include "gl/openGL/OpenGLContextDesktop.h"

#include <cstdint>
#include <memory>

namespace lib3d {
class BufferGeometry;
}

namespace bench {

const std::shared_ptr<zgl::OpenGLContextDesktop>& benchContext();

// A program linked from two inline GLSL stages (errors are not checked: benchmarks only).
uint32_t linkProgram(zgl::GlContext& gl, const char* vertexShader, const char* fragmentShader);

// A small mesh's geometry: a box's 24 vertices (positions and normals, all zero) and 36 indices.
std::shared_ptr<lib3d::BufferGeometry> smallGeometry();

} // namespace bench
