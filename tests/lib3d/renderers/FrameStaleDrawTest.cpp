// What the checked build reports as a stale draw is a draw whose program differs from the one a
// renderer that never drew before would use: each scene here is drawn frame after frame, and each
// frame's picture set beside a fresh renderer's. Choices whose values differ while they make the
// same program (a shadow pass drawn before the frame's first light setup, a hook that swaps a
// material's defines between forms that write the same lines) draw that picture and are not
// reported; a swap the material is not told of, which keeps a program of other lines, is.
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/support/FrameTest.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"
#include "lib3d/renderers/webgl/WebGLState.h"

#include <algorithm>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

class FrameStaleDrawTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        renderer->debug.onStaleDraw = [this](const std::string& report) {
            reports.push_back(report);
        };
    }

    // A frame of the test's renderer, read back.
    Image frame() {
        render();
        return read();
    }

    // The scene as a renderer that never drew before draws it, with the test renderer's shadow
    // switch, on the same context; the test's renderer finds the context as it left it.
    Image freshPicture() {
        WebGLRenderer fresh(WebGLRendererOptions{.width = 64, .height = 64, .gl = gl});
        fresh.shadowMap->enabled = renderer->shadowMap->enabled;
        auto into = std::make_shared<WebGLRenderTarget>(64, 64);
        fresh.state->reset();
        fresh.setRenderTarget(into);
        fresh.render(scene, camera);
        const Image image = readPixels(
                *fresh.state,
                fresh.properties->get(std::shared_ptr<RenderTarget>(into)).webglFramebuffer->at(0),
                64, 64);
        into->dispose();
        fresh.dispose();
        renderer->state->reset();
        renderer->bindingStates->reset();
        renderer->setRenderTarget(nullptr);
        renderer->setRenderTarget(target);
        return image;
    }

    std::vector<std::string> reports;
};

// A lit plane that receives the shadow of a box from a directional, a point and a spot light, at
// the process's first light setup (the version counter starts over). The shadow pass runs before
// the frame's light setup, so the depth materials' first programs are chosen for a light state
// never set up, with no lights, and the next frame's for the state set up: the two must not pass
// for one state. Light counts are not written into a depth program, so each frame's picture is a
// fresh renderer's, and nothing is reported.
TEST_F(FrameStaleDrawTest, TheShadowPassUnderTheFirstLightSetupIsNoStaleDraw) {
    struct CounterKept {
        int64_t before = LightState::nextVersion;
        ~CounterKept() { LightState::nextVersion = std::max(before, LightState::nextVersion); }
    } kept;
    LightState::resetVersionCounter();

    renderer->shadowMap->enabled = true;
    camera->position().set(0, 0, 5);
    auto plane = std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2),
                                        kit::Value(std::make_shared<MeshPhongMaterial>()));
    plane->receiveShadow = true;
    scene->add(plane);
    auto box = std::make_shared<Mesh>(std::make_shared<BoxGeometry>(0.2, 0.2, 0.2),
                                      kit::Value(std::make_shared<MeshBasicMaterial>()));
    box->position().set(0.5, 0, 0.5);
    box->castShadow = true;
    scene->add(box);
    auto directional = std::make_shared<DirectionalLight>(kit::Value(0x808080));
    directional->position().set(1, 0, 3);
    auto point = std::make_shared<PointLight>(kit::Value(0x808080));
    point->position().set(0, 1, 2);
    auto spot = std::make_shared<SpotLight>(kit::Value(0x808080));
    spot->angle = std::numbers::pi / 4;
    spot->penumbra = 0.2;
    spot->position().set(1.5, 0, 1.5);
    for (const std::shared_ptr<Light>& light :
         std::vector<std::shared_ptr<Light>>{directional, point, spot}) {
        light->castShadow = true;
        scene->add(light);
    }

    std::vector<Image> frames;
    for (int i = 0; i < 3; ++i) {
        frames.push_back(frame());
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
    const Image fresh = freshPicture();
    EXPECT_NE(fresh.pixel(32, 32), kClear) << "the lit plane";
    for (size_t i = 0; i < frames.size(); ++i) {
        EXPECT_EQ(frames[i].pixels, fresh.pixels) << "frame " << i + 1;
    }
}

// A mesh's onBeforeRender swaps its material's defines every frame. Between no defines and an
// empty map, or between a define set to false and none, each frame's program writes the same
// lines (the first pair keeps one key too): each picture is a fresh renderer's and nothing is
// reported. Between a define and none, with the material not told, the second frame keeps the
// first's program, green where a fresh renderer draws red, and that draw alone is reported.
TEST_F(FrameStaleDrawTest, AHookSwappingDefinesIsReportedOnlyWhereTheProgramDiffers) {
    struct Row {
        const char* name;
        std::function<void(ShaderMaterial&, bool odd)> swap;
        bool stale;
    };
    const Row rows[] = {
            {"no defines and an empty map, the material told",
             [](ShaderMaterial& m, bool odd) {
                 if (odd) {
                     m.defines = kit::Map{};
                 } else {
                     m.defines.reset();
                 }
                 m.setNeedsUpdate(true);
             },
             false},
            {"a define set to false and none",
             [](ShaderMaterial& m, bool odd) {
                 m.defines = odd ? kit::Map{{"SWAPPED", false}} : kit::Map{};
             },
             false},
            {"a define and none, the material not told",
             [](ShaderMaterial& m, bool odd) {
                 m.defines = odd ? kit::Map{{"SWAPPED", ""}} : kit::Map{};
             },
             true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scene = std::make_shared<Scene>();
        reports.clear();
        auto material = std::make_shared<ShaderMaterial>();
        material->name = "swapped";
        material->fragmentShader = "void main() {\n#ifdef SWAPPED\n"
                                   "  gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n#else\n"
                                   "  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n#endif\n}\n";
        auto mesh = meshOf(kLowerLeft, kit::Value(material));
        int frameNumber = 0;
        mesh->onBeforeRender() = [&](const BeforeRenderArgs&) {
            row.swap(*material, frameNumber % 2 == 1);
        };
        scene->add(mesh);
        for (frameNumber = 1; frameNumber <= 3; ++frameNumber) {
            SCOPED_TRACE("frame " + std::to_string(frameNumber));
            const Image image = frame();
            const bool staleFrame = row.stale && frameNumber == 2;
            EXPECT_EQ(image.pixels == freshPicture().pixels, !staleFrame);
        }
        if (!row.stale) {
            EXPECT_TRUE(reports.empty()) << reports.front();
        } else if (WebGLRenderer::checksDraws()) {
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find("ShaderMaterial \"swapped\" drew with a program whose "
                                      "parameters differ from a full choice's (defines)"),
                      std::string::npos)
                    << reports[0];
        }
    }
}

} // namespace
} // namespace lib3d::test
