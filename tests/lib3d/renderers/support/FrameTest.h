#pragma once
// The frame tests' fixture: a renderer of its own on the real context, drawing into a 64x64 target
// through an orthographic camera at z = 5 that looks down -Z over x and y from -1 to 1; the call
// log is cleared before each test. With it, the colours and triangles the tests draw, and readers
// of the call log (the draws, the calls between them, a uniform call's location).
#include "gl/native_array/NativeArray.h"
#include "kit/Value.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/math/Vector4.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/scenes/Scene.h"

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace lib3d::test {

using C = zgl::OpenGL30Constant;
using Calls = std::vector<std::string>;
using Pixel = std::vector<uint8_t>;

inline const Pixel kRed{255, 0, 0, 255};
inline const Pixel kGreen{0, 255, 0, 255};
inline const Pixel kBlue{0, 0, 255, 255};
inline const Pixel kClear{0, 0, 0, 255};

// Reads every matrix a draw can upload, so that none is optimised away.
inline const char* const kAllMatricesVertex =
        "void main() {\n"
        "  vec4 p = projectionMatrix * viewMatrix * modelMatrix * vec4(position, 1.0);\n"
        "  if (modelViewMatrix[3][3] + normalMatrix[2][2] > 1e30) p = vec4(0.0);\n"
        "  gl_Position = p;\n}\n";
inline const char* const kTintFragment = "uniform vec4 tint;\n"
                                         "void main() { gl_FragColor = tint; }\n";

// The lower-left half of the view ([-1, 1] square), or the upper-right one.
inline const std::vector<double> kLowerLeft = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
inline const std::vector<double> kUpperRight = {1, -1, 0, 1, 1, 0, -1, 1, 0};

inline std::shared_ptr<BufferGeometry> geometryOf(const std::vector<double>& positions) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", std::make_shared<Float32BufferAttribute>(
                                               zgl::Float32Array::from(positions), 3));
    return geometry;
}

inline std::shared_ptr<ShaderMaterial> tinted(double r, double g, double b,
                                              const char* vertex = nullptr) {
    auto material = std::make_shared<ShaderMaterial>();
    material->fragmentShader = kTintFragment;
    if (vertex) {
        material->vertexShader = vertex;
    }
    material->uniforms.set("tint", Uniform::of(kit::Value::of(math::Vector4(r, g, b, 1))));
    return material;
}

inline std::shared_ptr<Mesh> meshOf(const std::vector<double>& positions, kit::Value material) {
    return std::make_shared<Mesh>(geometryOf(positions), std::move(material));
}

// The integer location that a recorded uniform call starts with.
inline int32_t locationOf(const std::string& call) {
    const size_t open = call.find('(');
    return static_cast<int32_t>(std::strtol(call.c_str() + open + 1, nullptr, 10));
}

inline bool isUniformCall(const std::string& call) {
    return call.rfind("uniform", 0) == 0;
}

class FrameTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        renderer = std::make_unique<WebGLRenderer>(
                WebGLRendererOptions{.width = 64, .height = 64, .gl = gl});
        target = std::make_shared<WebGLRenderTarget>(64, 64);
        renderer->setRenderTarget(target);
        camera = std::make_shared<OrthographicCamera>(-1, 1, 1, -1, 0.1, 10);
        camera->position().z = 5;
        scene = std::make_shared<Scene>();
        gl->clear();
    }
    void TearDown() override {
        target->dispose();
        renderer.reset();
        resetContextState();
        RenderTest::TearDown();
    }

    Image read(const std::shared_ptr<RenderTarget>& from) {
        return readPixels(*renderer->state, renderer->properties->get(from).webglFramebuffer->at(0),
                          from->width, from->height);
    }
    Image read() { return read(target); }
    void render() { renderer->render(scene, camera); }
    double calls() const { return renderer->info->render.calls; }
    Calls draws() const {
        Calls out;
        for (const std::string& call : gl->calls()) {
            if (call.rfind("drawArrays", 0) == 0 || call.rfind("drawElements", 0) == 0) {
                out.push_back(call);
            }
        }
        return out;
    }
    // The calls after each draw call and before the next one.
    std::vector<Calls> betweenDraws() const {
        std::vector<Calls> out;
        for (const std::string& call : gl->calls()) {
            if (call.rfind("drawArrays", 0) == 0 || call.rfind("drawElements", 0) == 0) {
                out.emplace_back();
            } else if (!out.empty()) {
                out.back().push_back(call);
            }
        }
        if (!out.empty()) {
            out.pop_back();
        }
        return out;
    }
    // The stacks and the marks a render call leaves behind.
    void expectUnwound() {
        EXPECT_TRUE(renderer->renderStateStack.empty());
        EXPECT_TRUE(renderer->renderListStack.empty());
        EXPECT_EQ(renderer->currentRenderState, nullptr);
        EXPECT_EQ(renderer->currentRenderList, nullptr);
        EXPECT_EQ(renderer->_currentMaterialId, -1);
        EXPECT_EQ(renderer->_currentCamera, nullptr);
    }

    std::unique_ptr<WebGLRenderer> renderer;
    std::shared_ptr<WebGLRenderTarget> target;
    std::shared_ptr<OrthographicCamera> camera;
    std::shared_ptr<Scene> scene;
};

} // namespace lib3d::test
