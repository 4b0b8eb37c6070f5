#pragma once
// The one headless GL context of the renderer benchmarks (Mesa's software rasteriser, a 16x16
// pbuffer, Mesa's shader cache off so compiles are cold), made on first use and kept for the
// program's life.
#include "gl/openGL/OpenGLContextDesktop.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace lib3d {
class BufferGeometry;
}

namespace bench {

const std::shared_ptr<zgl::OpenGLContextDesktop>& benchContext();

// A program linked from two inline GLSL stages (errors are not checked: benchmarks only).
uint32_t linkProgram(zgl::GlContext& gl, const char* vertexShader, const char* fragmentShader);

// A trivial raw program, linked: the floor of a compile on this context.
uint32_t linkRawProgram(zgl::GlContext& gl);

// A renderer as programs see it: the benchmark context, default settings.
class ProgramHost : public lib3d::WebGLProgramHost {
public:
    std::shared_ptr<zgl::GlContext> getContext() override { return benchContext(); }
    Settings programSettings() const override { return {}; }
};

// Builds the program of `parameters` once per iteration, cold, and reports the median time of one
// build as the counter "vs_raw", a ratio to the median of the same final sources compiled and
// linked by hand with raw GL calls, interleaved with the builds.
void measureColdCompile(benchmark::State& state, const lib3d::WebGLParameters& parameters,
                        const std::string& key);

// A small mesh's geometry: a unit box's 24 vertices (positions and normals) and 36 indices.
std::shared_ptr<lib3d::BufferGeometry> smallGeometry();

// The benchmark context's 16 x 16 pixels (RGBA) after `draw`, drawn with rasterisation on.
std::vector<uint8_t> drawnPixels(const std::function<void()>& draw);

// The check every drawing benchmark makes once before timing: the library's frame and its
// reference's leave the same pixels, and those are not all one colour (a frame that draws nothing
// would match a reference that draws nothing too). Empty when they agree; else what differs.
std::string samePixels(const std::function<void()>& library,
                       const std::function<void()>& reference);

} // namespace bench
