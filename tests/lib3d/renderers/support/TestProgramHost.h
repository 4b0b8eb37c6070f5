#pragma once
// A renderer as programs and the program cache see it: a GL context, a current render target and
// the settings they read, all set by the test.
#include "gl/openGL/RecordingGlContext.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lib3d::test {

class TestProgramHost : public WebGLProgramHost {
public:
    explicit TestProgramHost(std::shared_ptr<zgl::GlContext> gl) : gl(std::move(gl)) {}
    std::shared_ptr<zgl::GlContext> getContext() override { return gl; }
    std::shared_ptr<RenderTarget> getRenderTarget() override { return renderTarget; }
    Settings programSettings() const override { return settings; }

    std::shared_ptr<zgl::GlContext> gl;
    std::shared_ptr<RenderTarget> renderTarget;
    Settings settings;
};

// A recording context that also keeps the names of the shaders and programs it created.
class NamingGlContext : public zgl::RecordingGlContext {
public:
    using RecordingGlContext::RecordingGlContext;
    uint32_t createShader(uint32_t type) override {
        shaders.push_back(RecordingGlContext::createShader(type));
        return shaders.back();
    }
    uint32_t createProgram() override {
        programs.push_back(RecordingGlContext::createProgram());
        return programs.back();
    }
    std::vector<uint32_t> shaders;
    std::vector<uint32_t> programs;
};

} // namespace lib3d::test
