// One GL operation through the context object (a virtual call, the first-use check and the argument
// conversion) against the same GL entry point called bare, in the same program on the same headless
// context.
#include "gl/openGL/OpenGLContextDesktop.h"
#include "gl/plugin/HeadlessGlBackend.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <dlfcn.h>

namespace {

using Uniform4f = void (*)(int32_t, float, float, float, float);
using BlendFunc = void (*)(uint32_t, uint32_t);

// Shared by the four benchmarks below. The steps depend on their order: a context must be current
// before any GL call, and the program must be linked before its uniform can be looked up.
struct Setup {
    Setup() {
        // The final 0 keeps a value already set in the environment, so a run can choose another
        // driver. Both variables must be in place before the backend brings up EGL.
        setenv("LIBGL_ALWAYS_SOFTWARE", "1", 0);
        setenv("EGL_PLATFORM", "surfaceless", 0);
        backend = new zgl::HeadlessGlBackend(16, 16);
        backend->makeCurrent();
        context = zgl::getContext();
        // The handle is never closed, so the two function pointers stay valid for the whole run.
        void* library = dlopen("libOpenGL.so.0", RTLD_NOW | RTLD_LOCAL);
        uniform4f = reinterpret_cast<Uniform4f>(dlsym(library, "glUniform4f"));
        blendFunc = reinterpret_cast<BlendFunc>(dlsym(library, "glBlendFunc"));

        const char* vs = "#version 300 es\nvoid main() { gl_Position = vec4(0.0); }\n";
        // The output reads color, which keeps the uniform active; an unused one could be dropped
        // at link time, giving location -1, and glUniform4f silently ignores -1.
        const char* fs =
                "#version 300 es\nprecision mediump float;\nuniform vec4 color;\nout vec4 c;\n"
                "void main() { c = color; }\n";
        auto& gl = *context;
        const uint32_t program = gl.createProgram();
        for (auto [type, source] :
             {std::pair{gl.VERTEX_SHADER, vs}, std::pair{gl.FRAGMENT_SHADER, fs}}) {
            const uint32_t shader = gl.createShader(type);
            gl.shaderSource(shader, source);
            gl.compileShader(shader);
            gl.attachShader(program, shader);
        }
        gl.linkProgram(program);
        // glUniform4f writes to the program in use, so this one has to stay bound for both uniform
        // benchmarks.
        gl.useProgram(program);
        location = gl.getUniformLocation(program, "color");
    }

    zgl::HeadlessGlBackend* backend;
    std::shared_ptr<zgl::OpenGLContextDesktop> context;
    Uniform4f uniform4f;
    BlendFunc blendFunc;
    int32_t location = -1;
};

Setup& setup() {
    // Built on first use and never deleted, so no GL teardown runs during static destruction.
    static Setup* s = new Setup();
    return *s;
}

// The context as the renderer holds it: through the interface, so that the call stays virtual.
zgl::GlContext& context() {
    zgl::GlContext* gl = setup().context.get();
    // Hides where the pointer came from, so the compiler cannot resolve the concrete type and turn
    // the virtual calls into direct ones.
    benchmark::DoNotOptimize(gl);
    return *gl;
}

void BM_Uniform4f_Context(benchmark::State& state) {
    zgl::GlContext& gl = context();
    const int32_t location = setup().location;
    double x = 0;
    for (auto _ : state) {
        gl.uniform4f(location, x, 0.5, 0.25, 1.0);
        x += 1e-3;
    }
}
BENCHMARK(BM_Uniform4f_Context);

void BM_Uniform4f_Bare(benchmark::State& state) {
    // Copied out before the loop, which keeps the static's initialisation check in setup() out of
    // the timing.
    const Uniform4f uniform4f = setup().uniform4f;
    const int32_t location = setup().location;
    double x = 0;
    for (auto _ : state) {
        uniform4f(location, static_cast<float>(x), 0.5f, 0.25f, 1.0f);
        x += 1e-3;
    }
}
BENCHMARK(BM_Uniform4f_Bare);

void BM_BlendFunc_Context(benchmark::State& state) {
    zgl::GlContext& gl = context();
    uint32_t i = 0;
    for (auto _ : state) {
        // The factor alternates: i becomes 1 and picks ONE_MINUS_SRC_ALPHA, then 2 and picks ONE,
        // so no call repeats the previous state.
        gl.blendFunc(gl.SRC_ALPHA, (++i & 1) ? gl.ONE_MINUS_SRC_ALPHA : gl.ONE);
    }
}
BENCHMARK(BM_BlendFunc_Context);

void BM_BlendFunc_Bare(benchmark::State& state) {
    const BlendFunc blendFunc = setup().blendFunc;
    uint32_t i = 0;
    for (auto _ : state) {
        blendFunc(zgl::OpenGL20Constant::SRC_ALPHA,
                  (++i & 1) ? zgl::OpenGL20Constant::ONE_MINUS_SRC_ALPHA
                            : zgl::OpenGL20Constant::ONE);
    }
}
BENCHMARK(BM_BlendFunc_Bare);

} // namespace
