// A frame's state requests through the state cache against a hand-written shadow of the same
// states that sends only what changes, in one program on one headless context: 1,000 draws cycling
// three materials (opaque, transparent, double-sided with polygon offset), each with its program
// and texture. The counters report the GL calls per frame of each path; before timing, the two must
// send the same calls in a warm frame.
#include "BenchContext.h"
#include "gl/openGL/OpenGLContextDesktop.h"
#include "gl/openGL/RecordingGlContext.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLState.h"

#include <array>
#include <benchmark/benchmark.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using C = zgl::OpenGL30Constant;
constexpr int kDraws = 1000;

struct Setup {
    Setup() {
        context = bench::benchContext();
        auto& gl = *context;
        const char* vs = "#version 410 core\nvoid main() { gl_Position = vec4(0.0); }\n";
        const char* fs = "#version 410 core\nout vec4 c;\nvoid main() { c = vec4(1.0); }\n";
        for (uint32_t& program : programs) {
            program = bench::linkProgram(gl, vs, fs);
        }
        for (uint32_t& texture : textures) {
            texture = gl.createTexture();
            gl.bindTexture(gl.TEXTURE_2D, texture);
            gl.texStorage2D(gl.TEXTURE_2D, 1, gl.RGBA8, 1, 1);
        }
        materials[0] = std::make_shared<lib3d::MeshBasicMaterial>();
        materials[1] = std::make_shared<lib3d::MeshBasicMaterial>();
        materials[1]->transparent = true;
        materials[2] = std::make_shared<lib3d::MeshBasicMaterial>();
        materials[2]->side = lib3d::DoubleSide;
        materials[2]->polygonOffset = true;
        materials[2]->polygonOffsetFactor = 1;
        materials[2]->polygonOffsetUnits = 1;
    }

    std::shared_ptr<zgl::OpenGLContextDesktop> context;
    std::array<uint32_t, 3> programs{};
    std::array<uint32_t, 3> textures{};
    std::array<std::shared_ptr<lib3d::MeshBasicMaterial>, 3> materials;
};

Setup& setup() {
    static Setup* shared = new Setup();
    return *shared;
}

std::unique_ptr<lib3d::WebGLState> makeState(const std::shared_ptr<zgl::GlContext>& gl) {
    auto extensions = std::make_shared<lib3d::WebGLExtensions>(gl);
    auto capabilities = std::make_shared<lib3d::WebGLCapabilities>(gl, extensions, kit::Map{});
    return std::make_unique<lib3d::WebGLState>(gl, capabilities);
}

void cachedFrame(lib3d::WebGLState& state, const Setup& s) {
    for (int i = 0; i < kDraws; ++i) {
        const int k = i % 3;
        state.useProgram(s.programs[k]);
        state.setMaterial(*s.materials[k]);
        state.activeTexture(C::TEXTURE0);
        state.bindTexture(C::TEXTURE_2D, s.textures[k]);
    }
}

// The reference: what a careful renderer without the library's cache would write for the same
// draws: a flat shadow of the few states these materials touch, each sent only when it changes.
// Unknown (-1) until first sent, as the cache's values are on a new context.
struct Shadow {
    int64_t program = -1, cull = -1, frontFace = -1, blend = -1, blendSet = -1, depthFunc = -1,
            depthTest = -1, depthMask = -1, colorMask = -1, stencil = -1, offset = -1,
            alphaToCoverage = -1, activeTexture = -1;
    double offsetFactor = 0, offsetUnits = 0;
    bool offsetSet = false;
};

// Sets `slot` to `value`; true when it changed (so the caller sends it).
inline bool changed(int64_t& slot, int64_t value) {
    if (slot == value) {
        return false;
    }
    slot = value;
    return true;
}

inline void toggle(zgl::GlContext& gl, int64_t& slot, uint32_t capability, bool on) {
    if (changed(slot, on)) {
        on ? gl.enable(capability) : gl.disable(capability);
    }
}

void straightFrame(zgl::GlContext& gl, const Setup& s, Shadow& shadow) {
    for (int i = 0; i < kDraws; ++i) {
        const int k = i % 3;
        const lib3d::Material& m = *s.materials[k];
        if (changed(shadow.program, s.programs[k])) {
            gl.useProgram(s.programs[k]);
        }
        toggle(gl, shadow.cull, C::CULL_FACE, m.side != lib3d::DoubleSide);
        if (changed(shadow.frontFace, m.side == lib3d::BackSide)) {
            gl.frontFace(m.side == lib3d::BackSide ? C::CW : C::CCW);
        }
        toggle(gl, shadow.blend, C::BLEND, m.transparent);
        if (m.transparent && changed(shadow.blendSet, 1)) {
            gl.blendEquation(C::FUNC_ADD);
            gl.blendFuncSeparate(C::SRC_ALPHA, C::ONE_MINUS_SRC_ALPHA, C::ONE,
                                 C::ONE_MINUS_SRC_ALPHA);
        }
        if (changed(shadow.depthFunc, C::LEQUAL)) {
            gl.depthFunc(C::LEQUAL);
        }
        toggle(gl, shadow.depthTest, C::DEPTH_TEST, true);
        if (changed(shadow.depthMask, m.depthWrite)) {
            gl.depthMask(m.depthWrite);
        }
        if (changed(shadow.colorMask, m.colorWrite)) {
            gl.colorMask(m.colorWrite, m.colorWrite, m.colorWrite, m.colorWrite);
        }
        toggle(gl, shadow.stencil, C::STENCIL_TEST, false);
        toggle(gl, shadow.offset, C::POLYGON_OFFSET_FILL, m.polygonOffset);
        if (m.polygonOffset && (!shadow.offsetSet || shadow.offsetFactor != m.polygonOffsetFactor ||
                                shadow.offsetUnits != m.polygonOffsetUnits)) {
            gl.polygonOffset(m.polygonOffsetFactor, m.polygonOffsetUnits);
            shadow.offsetSet = true;
            shadow.offsetFactor = m.polygonOffsetFactor;
            shadow.offsetUnits = m.polygonOffsetUnits;
        }
        toggle(gl, shadow.alphaToCoverage, C::SAMPLE_ALPHA_TO_COVERAGE, false);
        if (changed(shadow.activeTexture, C::TEXTURE0)) {
            gl.activeTexture(C::TEXTURE0);
        }
        // A texture bind is sent for every draw, as the cache passes every one on.
        gl.bindTexture(C::TEXTURE_2D, s.textures[k]);
    }
}

// GL calls of one warm frame of each path, through the recording wrapper.
std::vector<std::string> callsOfFrame(bool cached) {
    Setup& s = setup();
    auto recording = std::make_shared<zgl::RecordingGlContext>(s.context);
    if (cached) {
        auto state = makeState(recording);
        cachedFrame(*state, s);
        recording->clear();
        cachedFrame(*state, s);
    } else {
        Shadow shadow;
        straightFrame(*recording, s, shadow);
        recording->clear();
        straightFrame(*recording, s, shadow);
    }
    return recording->calls();
}

// Checked once before timing: the cache must send what the careful reference sends.
bool sameCalls() {
    static const bool same = callsOfFrame(true) == callsOfFrame(false);
    return same;
}

void BM_FrameThroughStateCache(benchmark::State& bench) {
    if (!sameCalls()) {
        bench.SkipWithError("the state cache's GL calls differ from the reference's");
        return;
    }
    Setup& s = setup();
    auto state = makeState(s.context);
    for (auto _ : bench) {
        cachedFrame(*state, s);
    }
    s.context->flush();
    bench.counters["glCallsPerFrame"] = static_cast<double>(callsOfFrame(true).size());
}
BENCHMARK(BM_FrameThroughStateCache)->Unit(benchmark::kMicrosecond);

void BM_FrameStraightToContext(benchmark::State& bench) {
    if (!sameCalls()) {
        bench.SkipWithError("the state cache's GL calls differ from the reference's");
        return;
    }
    Setup& s = setup();
    Shadow shadow;
    for (auto _ : bench) {
        straightFrame(*s.context, s, shadow);
    }
    s.context->flush();
    bench.counters["glCallsPerFrame"] = static_cast<double>(callsOfFrame(false).size());
}
BENCHMARK(BM_FrameStraightToContext)->Unit(benchmark::kMicrosecond);

} // namespace
