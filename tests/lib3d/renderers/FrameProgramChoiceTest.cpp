// The renderer's program choice on the real context: one program for both passes of a
// double-sided material, what a draw uploads (only the object's matrices for a second mesh of the
// same material, no morph uniforms without morph targets, dirty uniforms, each object's normal
// matrix), programs kept, changed and released with their material, and the checked build's
// reports of a draw that took the draw before's choice over wrongly or drew with a program whose
// key a full choice would not give.
#include "gl/native_array/NativeArray.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/SphereGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/support/FrameTest.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/textures/Texture.h"

#include <array>
#include <functional>
#include <numbers>
#include <utility>

namespace lib3d::test {
namespace {

// A double-sided transparent mesh draws both its passes with its material's one double-sided
// program, and the picture is that of a back-sided copy drawn first and a front-sided one over it,
// byte for byte: an open half sphere seen from above its rim shows its inside (back faces) through
// its outside, under an ambient, a directional and a point light; lit materials of each kind, and
// one with a normal map.
TEST_F(FrameTest, TheTwoPassesOfADoubleSidedMaterialDrawWithItsOneProgram) {
    auto view = std::make_shared<PerspectiveCamera>(50, 1, 0.1, 20);
    view->position().set(0, 2.2, 2.6);
    view->lookAt(math::Vector3(0, 0, 0));
    auto sun = std::make_shared<DirectionalLight>(kit::Value(0x909090));
    sun->position().set(1, 2, 1);
    auto lamp = std::make_shared<PointLight>(kit::Value(0xffa060));
    lamp->position().set(-1, 0.5, 1.5);
    scene->add(std::make_shared<AmbientLight>(kit::Value(0x303030)));
    scene->add(sun);
    scene->add(lamp);
    // The top half of a sphere turned a little towards the camera, its open side up.
    auto bowl = std::make_shared<SphereGeometry>(1, 24, 12, 0, 2 * std::numbers::pi,
                                                 std::numbers::pi / 2, std::numbers::pi / 2);
    const std::function<std::shared_ptr<Material>()> kinds[] = {
            [] {
                return std::make_shared<MeshBasicMaterial>(
                        kit::Map{{"color", kit::Value(0x40c080)}});
            },
            [] {
                return std::make_shared<MeshPhongMaterial>(
                        kit::Map{{"color", kit::Value(0x80c0ff)}, {"shininess", 30.0}});
            },
            [] {
                return std::make_shared<MeshStandardMaterial>(kit::Map{
                        {"color", kit::Value(0xc0a080)}, {"roughness", 0.4}, {"metalness", 0.2}});
            },
            [] {
                return std::make_shared<MeshPhysicalMaterial>(
                        kit::Map{{"color", kit::Value(0xffffff)}, {"clearcoat", 1.0}});
            },
            // A normal map (without vertex tangents): tilted normals in a 2 x 2 pattern.
            [] {
                auto normals = std::make_shared<DataTexture>(
                        zgl::Uint8Array::from({200, 128, 220, 255, 128, 60, 230, 255, 90, 170, 240,
                                               255, 128, 128, 255, 255}),
                        2, 2);
                normals->generateMipmaps = false;
                normals->minFilter = LinearFilter;
                normals->setNeedsUpdate(true);
                auto material = std::make_shared<MeshStandardMaterial>(
                        kit::Map{{"color", kit::Value(0xa0c0e0)}, {"roughness", 0.3}});
                material->normalMap = normals;
                return material;
            },
    };
    for (const auto& kind : kinds) {
        const std::shared_ptr<Material> material = kind();
        SCOPED_TRACE(material->type);
        material->side = DoubleSide;
        material->opacity = 0.6;
        material->transparent = true;
        auto mesh = std::make_shared<Mesh>(bowl, kit::Value(material));
        mesh->rotateX(0.3);
        scene->add(mesh);
        gl->clear();
        renderer->render(scene, view);
        const Image twoPasses = read();
        EXPECT_EQ(gl->callsOf("drawElements").size(), 2u);
        const auto& programs = renderer->properties->get(material).programs;
        ASSERT_TRUE(programs);
        EXPECT_EQ(programs->size(), 1u);
        EXPECT_TRUE(programs->begin()->second->parameters.doubleSided);
        scene->remove(mesh.get());

        // The same drawn as two meshes, one per side, the back one first.
        std::shared_ptr<Mesh> sides[2];
        for (const int side : {BackSide, FrontSide}) {
            const std::shared_ptr<Material> copy = material->clone();
            copy->side = side;
            auto one = std::make_shared<Mesh>(bowl, kit::Value(copy));
            one->rotateX(0.3);
            one->renderOrder = side == BackSide ? 0 : 1;
            scene->add(one);
            sides[side] = one;
        }
        renderer->render(scene, view);
        const Image bySide = read();
        EXPECT_TRUE(twoPasses.pixels == bySide.pixels);
        // The bowl is drawn, inside and out: its middle is neither the clear colour nor the
        // rim's.
        EXPECT_NE(twoPasses.pixel(32, 32), kClear);
        for (const auto& one : sides) {
            scene->remove(one.get());
        }
        material->dispose();
    }
}

// The second draw of the same material and camera uploads only the object's matrices.
TEST_F(FrameTest, SecondMeshOfTheSameMaterialUploadsOnlyObjectMatrices) {
    auto material = tinted(0, 1, 0, kAllMatricesVertex);
    auto first = meshOf(kLowerLeft, material);
    auto second = meshOf(kLowerLeft, material);
    second->position().x = 0.25;
    second->rotation().setZ(0.5);
    scene->add(first);
    scene->add(second);
    render();

    const auto& calls = gl->calls();
    std::vector<size_t> drawAt;
    for (size_t i = 0; i < calls.size(); ++i) {
        if (calls[i].rfind("drawArrays", 0) == 0) {
            drawAt.push_back(i);
        }
    }
    ASSERT_EQ(drawAt.size(), 2u);
    const uint32_t program =
            *renderer->properties->get(std::shared_ptr<Material>(material)).currentProgram->program;
    auto real = realContext();
    std::vector<int32_t> expected = {real->getUniformLocation(program, "modelViewMatrix"),
                                     real->getUniformLocation(program, "normalMatrix"),
                                     real->getUniformLocation(program, "modelMatrix")};
    std::vector<int32_t> between;
    for (size_t i = drawAt[0] + 1; i < drawAt[1]; ++i) {
        EXPECT_EQ(calls[i].rfind("useProgram", 0), std::string::npos) << calls[i];
        if (isUniformCall(calls[i])) {
            between.push_back(locationOf(calls[i]));
        }
    }
    EXPECT_EQ(between, expected);
    EXPECT_EQ(read().pixel(8, 55), kGreen);
}

// Without morph targets nothing is uploaded to the morph uniforms, even to a shader of one's own
// that declares them.
TEST_F(FrameTest, ObjectsWithoutMorphTargetsUploadNoMorphUniforms) {
    auto material =
            tinted(1, 0, 0,
                   "uniform float morphTargetBaseInfluence;\n"
                   "void main() {\n"
                   "  gl_Position = projectionMatrix * modelViewMatrix *\n"
                   "                vec4(position * (1.0 + morphTargetBaseInfluence), 1.0);\n"
                   "}\n");
    scene->add(meshOf(kLowerLeft, material));
    scene->add(meshOf(kUpperRight, material));
    render();
    const uint32_t program =
            *renderer->properties->get(std::shared_ptr<Material>(material)).currentProgram->program;
    const int32_t location = realContext()->getUniformLocation(program, "morphTargetBaseInfluence");
    ASSERT_GE(location, 0);
    for (const std::string& call : gl->calls()) {
        if (isUniformCall(call)) {
            EXPECT_NE(locationOf(call), location) << call;
        }
    }
}

TEST_F(FrameTest, NeedsUpdateWithAnUnchangedKeyBuildsNoProgram) {
    auto material = std::make_shared<ShaderMaterial>();
    scene->add(meshOf(kLowerLeft, material));
    render();
    auto program = renderer->properties->get(std::shared_ptr<Material>(material)).currentProgram;
    material->setNeedsUpdate(true);
    gl->clear();
    render();
    EXPECT_EQ(gl->count("createProgram"), 0);
    EXPECT_EQ(renderer->properties->get(std::shared_ptr<Material>(material)).currentProgram,
              program);
    EXPECT_EQ(renderer->properties->get(std::shared_ptr<Material>(material)).version,
              material->version);
}

TEST_F(FrameTest, DisposingAMaterialReleasesEachProgramOnce) {
    auto never = std::make_shared<ShaderMaterial>();
    gl->clear();
    never->dispose();
    EXPECT_EQ(gl->count("deleteProgram"), 0);

    auto material = std::make_shared<ShaderMaterial>();
    scene->add(meshOf(kLowerLeft, material));
    render();
    // A second key: another define.
    material->defines->set("SECOND", 1);
    material->setNeedsUpdate(true);
    render();
    ASSERT_EQ(renderer->properties->get(std::shared_ptr<Material>(material)).programs->size(), 2u);
    gl->clear();
    material->dispose();
    EXPECT_EQ(gl->count("deleteProgram"), 2);
    EXPECT_FALSE(renderer->properties->get(std::shared_ptr<Material>(material)).programs);
    gl->clear();
    material->dispose();
    EXPECT_EQ(gl->count("deleteProgram"), 0);
    // The next draw starts from an empty record.
    render();
    EXPECT_EQ(gl->count("createProgram"), 1);
    EXPECT_EQ(read().pixel(8, 55), kRed);
}

TEST_F(FrameTest, DirtyUniformsAreUploadedOnTheNextDraw) {
    for (bool dirty : {false, true}) {
        SCOPED_TRACE(dirty ? "dirty" : "clean");
        auto material = tinted(0, 1, 0);
        auto first = meshOf(kLowerLeft, material);
        auto second = meshOf(kUpperRight, material);
        second->onBeforeRender() = [&](const BeforeRenderArgs&) {
            (*material->uniforms.find("tint"))->value.as<math::Vector4>()->set(0, 0, 1, 1);
            material->uniformsDirty = dirty;
        };
        scene = std::make_shared<Scene>();
        scene->add(first);
        scene->add(second);
        render();
        EXPECT_EQ(material->uniformsDirty, false);
        EXPECT_EQ(read().pixel(55, 8), dirty ? kBlue : kGreen);
    }
}

// A change of program gives the material's record a new uniforms map, or pairs the program's
// uniforms with the map again: the colour set after each must be the one drawn, through records
// the draw finds again rather than those of the map before.
TEST_F(FrameTest, AMaterialsColourIsDrawnAfterEachChangeOfItsProgram) {
    auto material = std::make_shared<MeshBasicMaterial>();
    scene->add(meshOf(kLowerLeft, material));
    // Starts beyond the far plane: the fogged program draws the colour untouched.
    const auto fog = std::make_shared<Fog>(kit::Value(0xffffff), 100, 200);
    struct Step {
        const char* name;
        std::function<void()> change;
        double r, g, b;
        Pixel expected;
    };
    const Step steps[] = {
            {"first draw", [] {}, 1, 0, 0, kRed},
            {"same program", [] {}, 0, 1, 0, kGreen},
            {"a new program: fog", [&] { scene->fog = fog; }, 0, 0, 1, kBlue},
            {"a new program: a define",
             [&] {
                 material->defines = kit::Map{{"UNUSED_DEFINE", kit::Value(1)}};
                 material->setNeedsUpdate(true);
             },
             1, 0, 0, kRed},
            {"back to the first program",
             [&] {
                 scene->fog = nullptr;
                 material->defines.reset();
                 material->setNeedsUpdate(true);
             },
             0, 1, 0, kGreen},
            {"and the same again", [] {}, 0, 0, 1, kBlue},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        material->color->setRGB(step.r, step.g, step.b);
        render();
        EXPECT_EQ(read().pixel(8, 55), step.expected);
    }
}

// The checked build tests every draw that takes the draw before's program choice or vertex input
// over against the full one. Made to take them over across the second mesh's hook, which changes
// an input of the choice or the shared geometry, it names the mesh, the material and what differs;
// without such a change it says nothing.
TEST_F(FrameTest, ACheckedDrawNamesWhatItTookOverWrongly) {
    if (!WebGLRenderer::checksDraws()) {
        GTEST_SKIP() << "draws are checked in the sanitizer build only";
    }
    struct Row {
        const char* name;
        std::function<void(BufferGeometry&)> hook;
        const char* expected; // none: no report
    };
    const Row rows[] = {
            {"nothing changed", [](BufferGeometry&) {}, nullptr},
            {"an input of the choice",
             [&](BufferGeometry&) { renderer->toneMapping = ACESFilmicToneMapping; },
             "program choice (tone mapping)"},
            {"the geometry",
             [](BufferGeometry& geometry) {
                 geometry.setIndex(std::make_shared<Uint16BufferAttribute>(
                         zgl::Uint16Array::from({0, 1, 2}), 1));
             },
             "vertex input"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scene = std::make_shared<Scene>();
        renderer->toneMapping = NoToneMapping;
        auto material = tinted(1, 0, 0);
        material->name = "tint";
        const auto geometry = geometryOf(kLowerLeft);
        auto first = std::make_shared<Mesh>(geometry, kit::Value(material));
        auto second = std::make_shared<Mesh>(geometry, kit::Value(material));
        second->name = "second";
        scene->add(first);
        scene->add(second);
        std::vector<std::string> reports;
        renderer->debug.onStaleDraw = [&](const std::string& report) { reports.push_back(report); };
        render();
        EXPECT_TRUE(reports.empty());
        second->onBeforeRender() = [&](const BeforeRenderArgs&) { row.hook(*geometry); };
        renderer->debug.takeOverAcrossEpochs = true;
        render();
        renderer->debug.takeOverAcrossEpochs = false;
        if (row.expected == nullptr) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("name: second"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("ShaderMaterial \"tint\""), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find(row.expected), std::string::npos) << reports[0];
    }
    renderer->toneMapping = NoToneMapping;
}

// A draw that keeps its material's program (its inputs as before) or takes the draw before's over
// is held, in the checked build, to the key a full choice would give. A key that follows the drawn
// object while the compared inputs do not (here a compile hook that each mesh's onBeforeRender
// puts in, as a new parameter would that reached the key and not the inputs) makes the second
// mesh's draw stop, naming the mesh, the material and the parameter; a key that stays says nothing.
TEST_F(FrameTest, ACheckedDrawNamesAProgramWhoseKeyAFullChoiceWouldNotGive) {
    if (!WebGLRenderer::checksDraws()) {
        GTEST_SKIP() << "draws are checked in the sanitizer build only";
    }
    struct Row {
        const char* name;
        bool takeOver; // the second draw takes the first's choice over instead of keeping it
        bool keyFollowsTheMesh;
    };
    const Row rows[] = {{"kept, the same key", false, false},
                        {"kept", false, true},
                        {"taken over", true, true}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        scene = std::make_shared<Scene>();
        auto material = tinted(1, 0, 0);
        material->name = "tint";
        const auto hooks = std::array{std::make_shared<CompileHook>(nullptr),
                                      std::make_shared<CompileHook>(nullptr)};
        const auto geometry = geometryOf(kLowerLeft);
        auto first = std::make_shared<Mesh>(geometry, kit::Value(material));
        auto second = std::make_shared<Mesh>(geometry, kit::Value(material));
        second->name = "second";
        first->onBeforeRender() = [&](const BeforeRenderArgs&) {
            material->compileHook = hooks[0];
        };
        second->onBeforeRender() = [&](const BeforeRenderArgs&) {
            material->compileHook = hooks[row.keyFollowsTheMesh ? 1 : 0];
        };
        scene->add(first);
        scene->add(second);
        std::vector<std::string> reports;
        renderer->debug.onStaleDraw = [&](const std::string& report) { reports.push_back(report); };
        renderer->debug.takeOverAcrossEpochs = row.takeOver;
        render();
        renderer->debug.takeOverAcrossEpochs = false;
        renderer->debug.onStaleDraw = nullptr;
        if (!row.keyFollowsTheMesh) {
            EXPECT_TRUE(reports.empty());
            continue;
        }
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_NE(reports[0].find("name: second"), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("ShaderMaterial \"tint\""), std::string::npos) << reports[0];
        EXPECT_NE(reports[0].find("a program whose parameters differ from a full choice's "
                                  "(customProgramCacheKey)"),
                  std::string::npos)
                << reports[0];
    }
}

// Each drawn object's normal matrix follows its own model-view matrix, whether or not its program
// reads it (then it is worked out on the first read); only the programs that read it get it.
TEST_F(FrameTest, TheNormalMatrixFollowsEachObjectsModelViewMatrix) {
    auto reads = tinted(0, 1, 0, kAllMatricesVertex);
    auto first = meshOf(kLowerLeft, reads);
    auto second = meshOf(kLowerLeft, reads);
    second->rotation().setZ(0.5);
    auto unread = meshOf(kUpperRight, std::make_shared<ShaderMaterial>());
    unread->rotation().setZ(0.5);
    for (const auto& mesh : {first, second, unread}) {
        scene->add(mesh);
    }
    render();
    for (const auto& mesh : {first, second, unread}) {
        math::Matrix3 expected;
        expected.getNormalMatrix(mesh->modelViewMatrix());
        EXPECT_EQ(std::as_const(*mesh).normalMatrix(), expected);
        EXPECT_EQ(mesh->normalMatrix(), expected);
    }
    EXPECT_NE(first->normalMatrix(), second->normalMatrix());
    EXPECT_NE(unread->normalMatrix(), math::Matrix3());
    EXPECT_EQ(gl->count("uniformMatrix3fv"), 2);
    EXPECT_EQ(read().pixel(8, 55), kGreen);
    // A model-view matrix written by hand after the draw leaves the draw's normal matrix alone.
    render();
    const math::Matrix3 drawn = unread->normalMatrix();
    render();
    unread->modelViewMatrix().identity();
    EXPECT_EQ(unread->normalMatrix(), drawn);
}

} // namespace
} // namespace lib3d::test
