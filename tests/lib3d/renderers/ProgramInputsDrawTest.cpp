// A draw's program follows what it depends on besides the material: each of the renderer's
// switches and the scene's fog flipped between two frames, both ways, reaches the program the next
// frame draws with; a flag that follows the drawn geometry without reaching what a draw compares,
// or a parameter the key leaves out, is named by the checked build, and a compile hook's edits are
// not.
#include "gl/native_array/NativeArray.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/math/Plane.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/support/SceneDrawTest.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"
#include "lib3d/scenes/Fog.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

// A fragment text that draws green where `define` is defined, red elsewhere.
std::string greenWhereDefined(const std::string& define) {
    return "void main() {\n#ifdef " + define +
           "\n  gl_FragColor = vec4(0.0, 1.0, 0.0, 1.0);\n#else\n"
           "  gl_FragColor = vec4(1.0, 0.0, 0.0, 1.0);\n#endif\n}\n";
}

class ProgramInputsDrawTest : public SceneDrawTest {
public:
    void TearDown() override {
        renderer->shadowMap->enabled = false;
        renderer->shadowMap->type = PCFShadowMap;
        renderer->localClippingEnabled = false;
        renderer->debug.onStaleDraw = nullptr;
        SceneDrawTest::TearDown();
    }

    // The parameters of the program the material drew with last.
    const WebGLParameters& drawnWith(const std::shared_ptr<Material>& material) {
        return renderer->properties->get(material).currentProgram->parameters;
    }
};

// A lit plane under a shadow-casting light, drawn for three frames with one switch off, on and off
// again: each frame's program shows the switch as it is, and the checked build reports nothing.
TEST_F(ProgramInputsDrawTest, EachSwitchFlippedBetweenFramesReachesTheProgram) {
    const std::shared_ptr<Material> lit = std::make_shared<MeshPhongMaterial>();
    struct Row {
        const char* name;
        std::function<void(bool on)> set;
        std::function<bool(const WebGLParameters&)> shows;
        bool onScreen = false; // the renderer's encoding applies on the screen alone
    };
    const math::Plane plane(math::Vector3(1, 0, 0), 0.5);
    const Row rows[] = {
            {"shadows", [&](bool on) { renderer->shadowMap->enabled = on; },
             [](const WebGLParameters& p) { return p.shadowMapEnabled; }},
            {"shadow map type",
             [&](bool on) {
                 renderer->shadowMap->enabled = true;
                 renderer->shadowMap->type = on ? VSMShadowMap : PCFShadowMap;
             },
             [](const WebGLParameters& p) { return p.shadowMapType == VSMShadowMap; }},
            {"physically correct lights", [&](bool on) { renderer->physicallyCorrectLights = on; },
             [](const WebGLParameters& p) { return p.physicallyCorrectLights; }},
            {"output encoding",
             [&](bool on) { renderer->outputEncoding = on ? sRGBEncoding : LinearEncoding; },
             [](const WebGLParameters& p) { return p.outputEncoding == sRGBEncoding; }, true},
            {"tone mapping",
             [&](bool on) { renderer->toneMapping = on ? ACESFilmicToneMapping : NoToneMapping; },
             [](const WebGLParameters& p) { return p.toneMapping == ACESFilmicToneMapping; }},
            {"clipping planes",
             [&](bool on) {
                 renderer->clippingPlanes.clear();
                 if (on) {
                     renderer->clippingPlanes.push_back(plane);
                 }
             },
             [](const WebGLParameters& p) { return p.numClippingPlanes == 1; }},
            {"local clipping",
             [&](bool on) {
                 lit->clippingPlanes = std::vector<std::shared_ptr<math::Plane>>{
                         std::make_shared<math::Plane>(plane)};
                 renderer->localClippingEnabled = on;
             },
             [](const WebGLParameters& p) { return p.numClippingPlanes == 1; }},
            {"fog",
             [&](bool on) {
                 scene->fog = on ? std::make_shared<Fog>(kit::Value(0xffffff), 1.0, 20.0) : nullptr;
             },
             [](const WebGLParameters& p) { return p.fog; }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        SetUp();
        lit->clippingPlanes.reset();
        auto mesh = std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2), kit::Value(lit));
        mesh->receiveShadow = true;
        scene->add(mesh);
        auto light = std::make_shared<DirectionalLight>(kit::Value(0xffffff));
        light->position().set(0, 0, 5);
        light->castShadow = true;
        scene->add(light);
        std::vector<std::string> reports;
        renderer->debug.onStaleDraw = [&](const std::string& report) { reports.push_back(report); };
        for (const bool on : {false, true, false}) {
            SCOPED_TRACE(on ? "on" : "off");
            row.set(on);
            render(row.onScreen);
            EXPECT_EQ(row.shows(drawnWith(lit)), on);
        }
        EXPECT_TRUE(reports.empty()) << reports.front();
    }
    lit->clippingPlanes.reset();
}

// Green where the drawn geometry carries a "marker" attribute, red elsewhere, by a define that
// each mesh's onBeforeRender writes into the one material they share: a newcomer's flag whose
// define follows the geometry. Left out of what a draw compares (the material is not told), the
// second mesh would draw with the first's program, red; the checked build stops that draw, naming
// the mesh, the material and the parameter. Added right (the material is told when the flag
// changes), each mesh draws with its own program and nothing is reported.
TEST_F(ProgramInputsDrawTest, ANewcomersGeometryFlagLeftOutOfTheComparedInputsIsNamed) {
    if (!WebGLRenderer::checksDraws()) {
        GTEST_SKIP() << "draws are checked in the sanitizer build only";
    }
    const auto geometryOf = [](const std::vector<double>& positions, bool marker) {
        auto geometry = std::make_shared<BufferGeometry>();
        geometry->setAttribute("position", std::make_shared<Float32BufferAttribute>(
                                                   zgl::Float32Array::from(positions), 3));
        if (marker) {
            geometry->setAttribute(
                    "marker", std::make_shared<Float32BufferAttribute>(
                                      zgl::Float32Array::from(std::vector<double>{0, 0, 0}), 1));
        }
        return geometry;
    };
    // The lower-left half of the view without the marker, the upper-right one with it.
    const auto plain = geometryOf({-1, -1, 0, 1, -1, 0, -1, 1, 0}, false);
    const auto marked = geometryOf({1, -1, 0, 1, 1, 0, -1, 1, 0}, true);
    for (const bool toldTheMaterial : {false, true}) {
        SCOPED_TRACE(toldTheMaterial ? "added right" : "left out");
        SetUp();
        auto material = std::make_shared<ShaderMaterial>();
        material->name = "marker";
        material->fragmentShader = greenWhereDefined("USE_MARKER");
        material->defines = kit::Map{};
        const auto follow = [&, toldTheMaterial](const BufferGeometry& geometry) {
            const bool marker = geometry.attributes.find("marker") != nullptr;
            if (material->defines->contains("USE_MARKER") == marker) {
                return;
            }
            material->defines = marker ? kit::Map{{"USE_MARKER", ""}} : kit::Map{};
            if (toldTheMaterial) {
                material->setNeedsUpdate(true);
            }
        };
        auto first = std::make_shared<Mesh>(plain, kit::Value(material));
        auto second = std::make_shared<Mesh>(marked, kit::Value(material));
        second->name = "second";
        first->onBeforeRender() = [&](const BeforeRenderArgs&) { follow(*plain); };
        second->onBeforeRender() = [&](const BeforeRenderArgs&) { follow(*marked); };
        scene->add(first);
        scene->add(second);
        std::vector<std::string> reports;
        renderer->debug.onStaleDraw = [&](const std::string& report) { reports.push_back(report); };
        const Image image = render();
        const auto pixel = [&](int x, int y) {
            const uint8_t* c = image.at(x, y);
            return std::vector<int>{c[0], c[1], c[2]};
        };
        EXPECT_EQ(pixel(4, kSize - 5), (std::vector<int>{255, 0, 0})) << "the plain half";
        if (toldTheMaterial) {
            EXPECT_TRUE(reports.empty()) << reports.front();
            EXPECT_EQ(pixel(kSize - 5, 4), (std::vector<int>{0, 255, 0})) << "the marked half";
        } else {
            EXPECT_EQ(pixel(kSize - 5, 4), (std::vector<int>{255, 0, 0}))
                    << "the first mesh's program";
            ASSERT_EQ(reports.size(), 1u);
            EXPECT_NE(reports[0].find("name: second"), std::string::npos) << reports[0];
            EXPECT_NE(reports[0].find("ShaderMaterial \"marker\""), std::string::npos)
                    << reports[0];
            EXPECT_NE(reports[0].find("whose parameters differ from a full choice's (defines)"),
                      std::string::npos)
                    << reports[0];
        }
    }
}

// The key leaves a custom material's GLSL version out, so a choice that differs from a program in
// it alone finds that program by its key: another material's, with the same texts and no version,
// or the material's own, when the second mesh's onBeforeRender sets the version and tells the
// material. Version "300 es" makes another program (its fragment text declares its own output),
// and the checked build, comparing values row by row and then the texts they give, names the
// parameter at the first draw that gets the wrong program.
TEST_F(ProgramInputsDrawTest, AParameterLeftOutOfTheKeyIsNamedAtTheFirstWrongDraw) {
    if (!WebGLRenderer::checksDraws()) {
        GTEST_SKIP() << "draws are checked in the sanitizer build only";
    }
    for (const bool ownProgram : {false, true}) {
        SCOPED_TRACE(ownProgram ? "the material's own program" : "another material's program");
        SetUp();
        auto first = std::make_shared<ShaderMaterial>();
        auto second = ownProgram ? first : std::make_shared<ShaderMaterial>();
        second->name = "versioned";
        auto firstMesh =
                std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(1, 1), kit::Value(first));
        auto secondMesh =
                std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(1, 1), kit::Value(second));
        secondMesh->name = "second";
        if (ownProgram) {
            secondMesh->onBeforeRender() = [&](const BeforeRenderArgs&) {
                second->glslVersion = "300 es";
                second->setNeedsUpdate(true);
            };
        } else {
            second->glslVersion = "300 es";
        }
        scene->add(firstMesh);
        scene->add(secondMesh);
        std::vector<std::string> reports;
        renderer->debug.onStaleDraw = [&](const std::string& report) { reports.push_back(report); };
        render();
        EXPECT_EQ(renderer->properties->get(first).currentProgram,
                  renderer->properties->get(second).currentProgram);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("name: second"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("ShaderMaterial \"versioned\" drew with a program whose "
                                  "parameters differ from a full choice's (glslVersion)"),
                  std::string::npos)
                << reports[0];
    }
}

// A compile hook may edit the parameters it is handed before its program is built: add a define,
// set dithering or the GLSL version. The edits reach the program (the define turns the view
// green), and over three frames of two meshes, each draw choosing afresh, keeping the program or
// taking the draw before's over, the checked build reports nothing: it compares a full choice
// with the choice the program's key was made from, before the hook.
TEST_F(ProgramInputsDrawTest, ACompileHooksEditsAreNoStaleDraw) {
    auto material = std::make_shared<ShaderMaterial>();
    material->name = "hooked";
    material->fragmentShader = greenWhereDefined("HOOKED");
    material->compileHook =
            std::make_shared<CompileHook>([](kit::Object& parameters, kit::Object&) {
                auto& p = dynamic_cast<WebGLParameters&>(parameters);
                if (!p.defines) {
                    p.defines.emplace();
                }
                p.defines->set("HOOKED", "");
                p.dithering = true;
                p.glslVersion = "330";
            });
    for (int i = 0; i < 2; ++i) {
        scene->add(std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2),
                                          kit::Value(material)));
    }
    std::vector<std::string> reports;
    renderer->debug.onStaleDraw = [&](const std::string& report) { reports.push_back(report); };
    for (int frame = 1; frame <= 3; ++frame) {
        SCOPED_TRACE("frame " + std::to_string(frame));
        const Image image = render();
        const uint8_t* c = image.at(kSize / 2, kSize / 2);
        EXPECT_EQ((std::vector<int>{c[0], c[1], c[2]}), (std::vector<int>{0, 255, 0}));
        EXPECT_TRUE(drawnWith(material).dithering);
        EXPECT_EQ(drawnWith(material).glslVersion, "330");
    }
    EXPECT_TRUE(reports.empty()) << reports.front();
}

} // namespace
} // namespace lib3d::test
