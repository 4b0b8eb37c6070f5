/*
 * Draws test scenes with one renderer and render target that live as long as the suite, while
 * scene and camera are rebuilt for each test. Suite set-up creates the shared pair, SetUp resets
 * the settings listed there, and render draws and returns the pixels. The renderer uses the real
 * context directly, so its calls do not appear in the fixture's recording `gl`.
 */
#include "lib3d/renderers/support/SceneDrawTest.h"

#include "lib3d/core/Constants.h"
#include "lib3d/math/Color.h"
#include "lib3d/renderers/webgl/WebGLBackground.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"

namespace lib3d::test {

WebGLRenderer* SceneDrawTest::renderer = nullptr;
std::shared_ptr<WebGLRenderTarget> SceneDrawTest::target;

void SceneDrawTest::SetUpTestSuite() {
    renderer = new WebGLRenderer(
            WebGLRendererOptions{.width = kSize, .height = kSize, .gl = realContext()});
    target = std::make_shared<WebGLRenderTarget>(kSize, kSize);
}

void SceneDrawTest::TearDownTestSuite() {
    // The target is disposed while the renderer still exists; the context is reset last, when this
    // renderer's state cache is gone.
    target->dispose();
    target.reset();
    renderer->dispose();
    delete renderer;
    renderer = nullptr;
    resetContextState();
}

void SceneDrawTest::SetUp() {
    RenderTest::SetUp();
    scene = std::make_shared<Scene>();
    // With near 0.1, far 100 and the camera at z = 10, geometry is visible from z = 9.9 down to
    // -90.
    camera = std::make_shared<OrthographicCamera>(-1, 1, 1, -1, 0.1, 100);
    camera->position().set(0, 0, 10);
    // The renderer outlives each test, so changes to these settings would leak into the next one.
    // A test that changes any other setting has to restore it itself.
    renderer->background->clearColor = math::Color(0, 0, 1);
    renderer->background->clearAlpha = 1;
    renderer->outputEncoding = LinearEncoding;
    renderer->toneMapping = 0;
    renderer->toneMappingExposure = 1;
    renderer->physicallyCorrectLights = false;
    renderer->clippingPlanes.clear();
}

Image SceneDrawTest::render(bool defaultFramebuffer) {
    renderer->setRenderTarget(defaultFramebuffer ? nullptr : target);
    renderer->render(scene, camera);
    if (defaultFramebuffer) {
        return readPixels(*renderer->state, std::nullopt, kDefaultFramebufferSize,
                          kDefaultFramebufferSize);
    }
    const uint32_t framebuffer = renderer->properties->get(target).webglFramebuffer->at(0);
    return readPixels(*renderer->state, framebuffer, kSize, kSize);
}

} // namespace lib3d::test
