/*
 * Sets up one software-rendered GL context on first use and gives the benchmarks what they build
 * on it: program linking, a compile timing, a box mesh and a pixel comparison. The compile timing
 * takes the sources the library generates and feeds them back through the plain GL path, so both
 * sides compile the same text. The pixel comparison draws two callbacks in turn on the shared
 * context and reads each result back. GL state therefore carries over from one step to the next,
 * and rasterisation is left off after each readback.
 */
#include "BenchContext.h"

#include "gl/openGL/GlEntryPoints.h"
#include "gl/plugin/HeadlessGlBackend.h"
#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "support/Samples.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>
#include <vector>

namespace bench {

const std::shared_ptr<zgl::OpenGLContextDesktop>& benchContext() {
    static const std::shared_ptr<zgl::OpenGLContextDesktop> context = [] {
        // The environment has to be set before the backend is created, because Mesa reads these
        // variables while it loads and initialises.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 1);
        setenv("GALLIUM_DRIVER", "llvmpipe", 1);
        // The final 0 keeps a platform already chosen in the environment, while the other
        // variables are overwritten.
        setenv("EGL_PLATFORM", "surfaceless", 0);
        // Compile benchmarks measure cold compiles: no program may come from Mesa's disk cache.
        setenv("MESA_SHADER_CACHE_DISABLE", "true", 1);
        zgl::HeadlessGlBackend::Options options;
        // drawnPixels reads 16 x 16 pixels and samePixels reports out of 256, so this size must
        // change together with them.
        options.pbufferWidth = 16;
        options.pbufferHeight = 16;
        // Kept for the whole program, like the context it makes current.
        static zgl::HeadlessGlBackend* const backend = new zgl::HeadlessGlBackend(16, 16, options);
        // A GL context is current per thread, so GL calls must come from the thread that first got
        // here.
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
        // Deleting an attached shader just marks it; GL frees it with the program, so deleting the
        // program later is enough.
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
        // One untimed build supplies the sources, copied out before the program is destroyed.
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
        // Querying the program inside the timed span makes it include the link, as the hand-built
        // half does.
        benchmark::DoNotOptimize(gl->getProgramParameter(*program.program, 35714));
        // The sample is taken before destroy, so releasing the program is not counted.
        library.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        program.destroy();
        quiet.clear();
        // The reference, interleaved: the same two sources compiled and linked by hand.
        state.PauseTiming();
        // The benchmark's own timer is paused here, so this half is timed by the clock alone.
        const auto rawStart = Clock::now();
        const uint32_t handProgram = linkProgram(*gl, vertexShader.c_str(), fragmentShader.c_str());
        benchmark::DoNotOptimize(gl->getProgramParameter(handProgram, 35714)); // waits for the link
        raw.push_back(std::chrono::duration<double>(Clock::now() - rawStart).count());
        gl->deleteProgram(handProgram);
        state.ResumeTiming();
    }
    const double reference = zarvane::bench::median(std::move(raw));
    // Medians of 3 ms for the library and 2 ms by hand give 1.5; a zero reference gives 0 instead
    // of a division by zero.
    state.counters["vs_raw"] =
            reference > 0 ? zarvane::bench::median(std::move(library)) / reference : 0;
}

std::shared_ptr<lib3d::BufferGeometry> smallGeometry() {
    // Face f lies on axis f / 2, on its positive side when f is odd; its four corners take the
    // other two axes' signs from the corner number's two bits.
    std::vector<double> positions, normals;
    for (int face = 0; face < 6; ++face) {
        const int axis = face / 2;
        const double side = face % 2 ? 0.5 : -0.5;
        // Corners are not shared between faces, since each face needs its own normal. Face 3,
        // corner 1: axis 1, side 0.5, so the position is (-0.5, 0.5, 0.5) and the normal (0, 1,
        // 0).
        for (int corner = 0; corner < 4; ++corner) {
            double p[3], n[3] = {0, 0, 0};
            p[axis] = side;
            p[(axis + 1) % 3] = corner & 1 ? 0.5 : -0.5;
            p[(axis + 2) % 3] = corner & 2 ? 0.5 : -0.5;
            n[axis] = side * 2;
            positions.insert(positions.end(), p, p + 3);
            normals.insert(normals.end(), n, n + 3);
        }
    }
    auto geometry = std::make_shared<lib3d::BufferGeometry>();
    geometry->setAttribute("position", std::make_shared<lib3d::Float32BufferAttribute>(
                                               zgl::Float32Array::from(positions), 3));
    geometry->setAttribute("normal", std::make_shared<lib3d::Float32BufferAttribute>(
                                             zgl::Float32Array::from(normals), 3));
    std::vector<double> index;
    for (int face = 0; face < 6; ++face) {
        const double v = face * 4;
        // Two triangles share the diagonal between corners 1 and 2: face 2 starts at vertex 8 and
        // gives 8, 9, 10 and 10, 9, 11.
        index.insert(index.end(), {v, v + 1, v + 2, v + 2, v + 1, v + 3});
    }
    geometry->setIndex(index);
    return geometry;
}

std::vector<uint8_t> drawnPixels(const std::function<void()>& draw) {
    // The context first: the entry point is looked up through the GL library it loads.
    const auto& gl = benchContext();
    using ReadPixels = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);
    static const auto readPixels = reinterpret_cast<ReadPixels>(
            zgl::GlEntryPoints::system()->loadFunction("glReadPixels"));
    constexpr uint32_t kRasterizerDiscard = 0x8C89;
    // Discard also suppresses clears, so it must be off before the callback runs, not just before
    // its draw calls.
    gl->disable(kRasterizerDiscard);
    draw();
    std::vector<uint8_t> pixels(16 * 16 * 4);
    constexpr uint32_t kPackAlignment = 0x0D05;
    gl->pixelStorei(kPackAlignment, 1);
    readPixels(0, 0, 16, 16, gl->RGBA, gl->UNSIGNED_BYTE, pixels.data());
    // The benchmarks time with rasterisation off.
    gl->enable(kRasterizerDiscard);
    return pixels;
}

std::string samePixels(const std::function<void()>& library,
                       const std::function<void()>& reference) {
    const std::vector<uint8_t> drawn = drawnPixels(library);
    const std::vector<uint8_t> expected = drawnPixels(reference);
    int differing = 0;
    bool varied = false;
    for (size_t i = 0; i < drawn.size(); i += 4) {
        // A pixel counts once however many of its four channels differ, and the match is exact,
        // with no tolerance.
        differing += !std::equal(&drawn[i], &drawn[i] + 4, &expected[i]);
        // Checking the library's frame alone is enough: this result is used when no pixel differs,
        // and then both frames are identical.
        varied = varied || !std::equal(&drawn[i], &drawn[i] + 4, &drawn[0]);
    }
    if (differing > 0) {
        return "the library's frame differs from the reference's in " + std::to_string(differing) +
               " of 256 pixels";
    }
    return varied ? "" : "the frame covers no pixel";
}

} // namespace bench
