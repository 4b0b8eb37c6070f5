#pragma once
// A renderer as programs and the program cache see it: a GL context and the settings programs read,
// both set by the test.
#include "gl/openGL/RecordingGlContext.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/renderers/shaders/ShaderLib.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLExtensions.h"
#include "lib3d/renderers/webgl/WebGLProgram.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/textures/RenderTarget.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace lib3d::test {

// Every flag off, the shader material's own texts (which read none of the flags, so a program of
// them compiles whichever are set).
inline WebGLParameters allFalse() {
    WebGLParameters p;
    p.shaderName = "ShaderMaterial - ";
    p.vertexShader = ShaderMaterial::defaultVertexShader;
    p.fragmentShader = ShaderMaterial::defaultFragmentShader;
    return p;
}

class TestProgramHost : public WebGLProgramHost {
public:
    explicit TestProgramHost(std::shared_ptr<zgl::GlContext> gl) : gl(std::move(gl)) {}
    std::shared_ptr<zgl::GlContext> getContext() override { return gl; }
    Settings programSettings() const override { return settings; }

    std::shared_ptr<zgl::GlContext> gl;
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

// A test with a program cache on the shared context: the host, the capabilities read from the
// context and the cache; every listed program is destroyed after the test.
class ProgramCacheTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        host = std::make_unique<TestProgramHost>(gl);
        capabilities = std::make_shared<WebGLCapabilities>(
                gl, std::make_shared<WebGLExtensions>(gl), kit::Map{});
        programs = std::make_unique<WebGLPrograms>(*host, nullptr, nullptr, *capabilities, nullptr);
    }
    void TearDown() override {
        for (const auto& program : programs->programs) {
            program->destroy();
        }
        RenderTest::TearDown();
    }

    std::unique_ptr<TestProgramHost> host;
    std::shared_ptr<WebGLCapabilities> capabilities;
    std::unique_ptr<WebGLPrograms> programs;
};

// A material drawing with a built-in entry's texts and copies of its uniforms: how the programs
// that no material kind selects are drawn.
inline std::shared_ptr<ShaderMaterial> fromShaderLib(const std::string& entryName) {
    const auto& entry = *ShaderLib().find(entryName);
    auto material = std::make_shared<ShaderMaterial>();
    material->vertexShader = entry->vertexShader();
    material->fragmentShader = entry->fragmentShader();
    material->uniforms = cloneUniforms(entry->uniforms);
    return material;
}

} // namespace lib3d::test
