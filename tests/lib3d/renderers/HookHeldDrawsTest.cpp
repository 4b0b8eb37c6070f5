// The hooks a list calls while its draws' GL calls are held: each runs with nothing held, so a GL
// call of its own, made straight to GL past the context, sees every draw before it; and a render
// nested in a hook leaves the outer list holding its draws again after it.
#include "gl/native_array/NativeArray.h"
#include "gl/openGL/GlEntryPoints.h"
#include "gl/openGL/RecordingGlContext.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/support/FrameTest.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/scenes/Scene.h"

#include <cstdint>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

// A namespace of its own: the folder's sources are compiled in batches.
namespace lib3d::test::hook_held_draws {
namespace {

constexpr int kSize = 64;
constexpr uint32_t kDrawFramebufferBinding = 0x8CA6;
constexpr uint32_t kReadFramebufferBinding = 0x8CAA;

// A mesh of the default shader material, which draws red.
std::shared_ptr<Mesh> redMeshOf(const std::vector<double>& positions) {
    return meshOf(positions, kit::Value(std::make_shared<ShaderMaterial>()));
}

// The RGBA pixels with some red in them.
int64_t redPixels(const std::vector<uint8_t>& pixels) {
    int64_t red = 0;
    for (size_t i = 0; i < pixels.size(); i += 4) {
        red += pixels[i] != 0 ? 1 : 0;
    }
    return red;
}

// The red pixels of the bound draw framebuffer, read straight from GL: nothing held by the context
// is sent first.
int64_t redPixelsInGl() {
    zgl::GlEntryPoints& raw = *zgl::GlEntryPoints::system();
    int32_t draw = 0;
    int32_t read = 0;
    raw.glGetIntegerv(kDrawFramebufferBinding, &draw);
    raw.glGetIntegerv(kReadFramebufferBinding, &read);
    raw.glBindFramebuffer(zgl::GlContext::READ_FRAMEBUFFER, static_cast<uint32_t>(draw));
    using ReadPixels = void (*)(int32_t, int32_t, int32_t, int32_t, uint32_t, uint32_t, void*);
    static const auto glReadPixels = reinterpret_cast<ReadPixels>(raw.loadFunction("glReadPixels"));
    std::vector<uint8_t> pixels(static_cast<size_t>(kSize) * kSize * 4);
    glReadPixels(0, 0, kSize, kSize, zgl::GlContext::RGBA, zgl::GlContext::UNSIGNED_BYTE,
                 pixels.data());
    raw.glBindFramebuffer(zgl::GlContext::READ_FRAMEBUFFER, static_cast<uint32_t>(read));
    return redPixels(pixels);
}

// The recording context, also noting whether draws were held at each draw call.
class HoldWatch : public zgl::RecordingGlContext {
public:
    using RecordingGlContext::RecordingGlContext;

    bool holdDraws(bool on) override {
        holding = on;
        return RecordingGlContext::holdDraws(on);
    }
    void drawArrays(uint32_t mode, int32_t first, int32_t count) override {
        heldAtDraws.push_back(holding);
        RecordingGlContext::drawArrays(mode, first, count);
    }

    bool holding = false;
    std::vector<bool> heldAtDraws;
};

class HookHeldDrawsTest : public RenderTest {
protected:
    void SetUp() override {
        RenderTest::SetUp();
        watch = std::make_shared<HoldWatch>(realContext());
        renderer = std::make_unique<WebGLRenderer>(
                WebGLRendererOptions{.width = kSize, .height = kSize, .gl = watch});
        target = std::make_shared<WebGLRenderTarget>(kSize, kSize);
        renderer->setRenderTarget(target);
        camera = std::make_shared<OrthographicCamera>(-1, 1, 1, -1, 0.1, 10);
        camera->position().z = 5;
        scene = std::make_shared<Scene>();
    }
    void TearDown() override {
        target->dispose();
        renderer.reset();
        resetContextState();
        RenderTest::TearDown();
    }

    // The target's red pixels, read through the renderer's state after the render.
    int64_t redPixelsAfter() {
        return redPixels(readPixels(*renderer->state,
                                    renderer->properties->get(target).webglFramebuffer->at(0),
                                    kSize, kSize)
                                 .pixels);
    }

    std::shared_ptr<HoldWatch> watch;
    std::unique_ptr<WebGLRenderer> renderer;
    std::shared_ptr<WebGLRenderTarget> target;
    std::shared_ptr<OrthographicCamera> camera;
    std::shared_ptr<Scene> scene;
};

// A hook of the second mesh reads the target back with GL's own call (the context has no
// read-back): it finds the first mesh's triangle whole, as the list drew it before the hook. The
// second mesh draws green, so the red pixels after the render are the first mesh's.
TEST_F(HookHeldDrawsTest, AHookReadingGlSeesEveryDrawBeforeIt) {
    struct Case {
        const char* name;
        std::function<void(Mesh&, std::function<void()>)> hook;
    };
    const Case cases[] = {
            {"the object's hook before its draw",
             [](Mesh& mesh, std::function<void()> readBack) {
                 mesh.onBeforeRender() = [readBack](const BeforeRenderArgs&) { readBack(); };
             }},
            {"the material's hook before its program is built",
             [](Mesh& mesh, std::function<void()> readBack) {
                 mesh.material.get<Material>()->compileHook = std::make_shared<CompileHook>(
                         [readBack](kit::Object&, kit::Object&) { readBack(); });
             }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene = std::make_shared<Scene>();
        auto first = redMeshOf(kLowerLeft);
        first->renderOrder = 0;
        auto second = redMeshOf(kUpperRight);
        second->renderOrder = 1;
        auto green = std::make_shared<ShaderMaterial>();
        green->fragmentShader = "void main() { gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0); }\n";
        second->material = kit::Value(green);
        std::vector<int64_t> seen;
        c.hook(*second, [&seen] { seen.push_back(redPixelsInGl()); });
        scene->add(first);
        scene->add(second);

        renderer->render(scene, camera);
        const int64_t drawn = redPixelsAfter();
        EXPECT_GT(drawn, kSize * kSize / 4);
        ASSERT_EQ(seen.size(), 1u);
        // Exactly: the same pixels read twice, as the second mesh covers none of them.
        EXPECT_EQ(seen[0], drawn);
    }
}

// A render nested in a hook (a mirror's, say) draws its own list with its calls held, and the
// outer list holds its draws' calls again after it: the hook's mesh and the one after it.
TEST_F(HookHeldDrawsTest, ARenderNestedInAHookLeavesTheOuterListHolding) {
    auto nested = std::make_shared<Scene>();
    nested->add(redMeshOf(kLowerLeft));
    auto first = redMeshOf(kLowerLeft);
    first->renderOrder = 0;
    auto hooked = redMeshOf(kUpperRight);
    hooked->renderOrder = 1;
    auto last = redMeshOf(kUpperRight);
    last->renderOrder = 2;
    std::vector<bool> heldInHook;
    hooked->onBeforeRender() = [&](const BeforeRenderArgs&) {
        heldInHook.push_back(watch->holding);
        renderer->render(nested, camera);
        heldInHook.push_back(watch->holding);
    };
    for (const auto& mesh : {first, hooked, last}) {
        scene->add(mesh);
    }

    renderer->render(scene, camera);
    EXPECT_EQ(heldInHook, (std::vector<bool>{false, false}));
    // The first mesh, the nested scene's, the hooked one and the last.
    EXPECT_EQ(watch->heldAtDraws, (std::vector<bool>{true, true, true, true}));
    EXPECT_FALSE(watch->holding) << "nothing held once the render is over";
}

} // namespace
} // namespace lib3d::test::hook_held_draws
