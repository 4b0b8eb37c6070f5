#pragma once
// Scenes drawn through the renderer's own frame: one renderer and one 64x64 RGBA8 target shared by
// every suite built on this fixture (as the game has one renderer), an orthographic camera at
// z = 10 looking down -Z over x and y from -1 to 1, a blue clear colour, linear output and no tone
// mapping unless a test changes them.
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/scenes/Scene.h"

#include <memory>

namespace lib3d::test {

class SceneDrawTest : public RenderTest {
public:
    static constexpr int kSize = 64;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;

    // Renders the scene into the target (or the default framebuffer) and reads it back.
    Image render(bool defaultFramebuffer = false);

    static WebGLRenderer* renderer;
    static std::shared_ptr<WebGLRenderTarget> target;
    std::shared_ptr<Scene> scene;
    std::shared_ptr<OrthographicCamera> camera;
};

} // namespace lib3d::test
