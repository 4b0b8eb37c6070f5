#include "BenchContext.h"

#include "gl/plugin/HeadlessGlBackend.h"
#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "support/Samples.h"

#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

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

uint32_t linkRawProgram(zgl::GlContext& gl) {
    return linkProgram(gl,
                       "#version 410\nin vec3 position;\n"
                       "void main() { gl_Position = vec4( position, 1.0 ); }\n",
                       "#version 410\nout vec4 color;\nvoid main() { color = vec4( 1.0 ); }\n");
}

void measureColdCompile(benchmark::State& state, const lib3d::WebGLParameters& parameters,
                        const std::string& key) {
    auto gl = benchContext();
    ProgramHost host;
    kit::ConsoleCapture quiet; // the release line of each destroyed program
    // The complete sources the library hands to GL for these parameters.
    std::string vertexShader, fragmentShader;
    {
        lib3d::WebGLProgram program(host, key, parameters, nullptr);
        vertexShader = program.vertexShader;
        fragmentShader = program.fragmentShader;
        program.destroy();
    }
    using Clock = std::chrono::steady_clock;
    std::vector<double> library, raw;
    for (auto _ : state) {
        const auto start = Clock::now();
        lib3d::WebGLProgram program(host, key, parameters, nullptr);
        benchmark::DoNotOptimize(gl->getProgramParameter(*program.program, 35714));
        library.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        program.destroy();
        quiet.clear();
        // The reference, interleaved: the same two sources compiled and linked by hand.
        state.PauseTiming();
        const auto rawStart = Clock::now();
        const uint32_t handProgram = linkProgram(*gl, vertexShader.c_str(), fragmentShader.c_str());
        benchmark::DoNotOptimize(gl->getProgramParameter(handProgram, 35714)); // waits for the link
        raw.push_back(std::chrono::duration<double>(Clock::now() - rawStart).count());
        gl->deleteProgram(handProgram);
        state.ResumeTiming();
    }
    const double reference = zarvane::bench::median(std::move(raw));
    state.counters["vs_raw"] =
            reference > 0 ? zarvane::bench::median(std::move(library)) / reference : 0;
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
