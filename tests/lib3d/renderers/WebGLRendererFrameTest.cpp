// The renderer's frame on the real context: first pixels of a shader material, what a frame walks
// and draws (visibility, layers, material lists, draw spans and groups, double-sided transparency,
// mirrored objects, wireframe, a light walking across the view's edge, the unlit entries that fill
// the light counts up to a step), the uploads of program
// choice as call logs, material disposal, nested render calls, and how a render call unwinds when
// something throws.
#include "gl/native_array/NativeArray.h"
#include "gl/openGL/GlEntryPoints.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/InterleavedBuffer.h"
#include "lib3d/core/InterleavedBufferAttribute.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/geometries/SphereGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/lights/LightShadow.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Plane.h"
#include "lib3d/objects/Bone.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/Skeleton.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/webgl/WebGLAttributes.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderLists.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace lib3d::test {
namespace {

using C = zgl::OpenGL30Constant;
using Calls = std::vector<std::string>;
using Pixel = std::vector<uint8_t>;

const Pixel kRed{255, 0, 0, 255};
const Pixel kGreen{0, 255, 0, 255};
const Pixel kBlue{0, 0, 255, 255};
const Pixel kClear{0, 0, 0, 255};

// Reads every matrix a draw can upload, so that none is optimised away.
const char* const kAllMatricesVertex =
        "void main() {\n"
        "  vec4 p = projectionMatrix * viewMatrix * modelMatrix * vec4(position, 1.0);\n"
        "  if (modelViewMatrix[3][3] + normalMatrix[2][2] > 1e30) p = vec4(0.0);\n"
        "  gl_Position = p;\n}\n";
const char* const kTintFragment = "uniform vec4 tint;\n"
                                  "void main() { gl_FragColor = tint; }\n";

// The lower-left half of the view ([-1, 1] square), or the upper-right one.
const std::vector<double> kLowerLeft = {-1, -1, 0, 1, -1, 0, -1, 1, 0};
const std::vector<double> kUpperRight = {1, -1, 0, 1, 1, 0, -1, 1, 0};

std::shared_ptr<BufferGeometry> geometryOf(const std::vector<double>& positions) {
    auto geometry = std::make_shared<BufferGeometry>();
    geometry->setAttribute("position", std::make_shared<Float32BufferAttribute>(
                                               zgl::Float32Array::from(positions), 3));
    return geometry;
}

std::shared_ptr<ShaderMaterial> tinted(double r, double g, double b, const char* vertex = nullptr) {
    auto material = std::make_shared<ShaderMaterial>();
    material->fragmentShader = kTintFragment;
    if (vertex) {
        material->vertexShader = vertex;
    }
    material->uniforms.set("tint", Uniform::of(kit::Value::of(math::Vector4(r, g, b, 1))));
    return material;
}

std::shared_ptr<Mesh> meshOf(const std::vector<double>& positions, kit::Value material) {
    return std::make_shared<Mesh>(geometryOf(positions), std::move(material));
}

// The integer location that a recorded uniform call starts with.
int32_t locationOf(const std::string& call) {
    const size_t open = call.find('(');
    return static_cast<int32_t>(std::strtol(call.c_str() + open + 1, nullptr, 10));
}

bool isUniformCall(const std::string& call) {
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

TEST_F(FrameTest, FirstPixelsOfAShaderMaterial) {
    scene->add(meshOf(kLowerLeft, std::make_shared<ShaderMaterial>()));
    render();
    const Image image = read();
    // Rows come top first: the lower-left triangle covers the bottom-left corner.
    EXPECT_EQ(image.pixel(8, 55), kRed);
    EXPECT_EQ(image.pixel(20, 40), kRed);
    EXPECT_EQ(image.pixel(55, 8), kClear);
    EXPECT_EQ(image.pixel(40, 20), kClear);
    EXPECT_EQ(renderer->info->render.calls, 1);
    EXPECT_EQ(renderer->info->render.triangles, 1);
    expectUnwound();
}

// A renderer made with a size draws into it from its first frame: its start from a known GL state
// sends no viewport of its own.
TEST_F(FrameTest, ANewRendererDrawsIntoItsOwnSize) {
    constexpr int n = kDefaultFramebufferSize;
    // The lower-left quarter of the view: with the whole framebuffer as viewport, its 8 x 8 corner
    // (pixel centres lie off the quarter's edges, so the count is exact).
    const std::vector<double> quarter = {-1, -1, 0, 0, -1, 0, -1, 0, 0,
                                         0,  -1, 0, 0, 0,  0, -1, 0, 0};
    WebGLRenderer fresh(WebGLRendererOptions{.width = n, .height = n, .gl = gl});
    scene->add(meshOf(quarter, tinted(1, 0, 0)));
    fresh.render(scene, camera);
    const Image image = readPixels(*fresh.state, std::nullopt, n, n);
    int red = 0;
    int outside = 0;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (image.pixel(x, y) == kRed) {
                ++red;
                // Rows come top first.
                outside += x >= n / 2 || y < n / 2 ? 1 : 0;
            }
        }
    }
    EXPECT_EQ(red, n * n / 4);
    EXPECT_EQ(outside, 0);
    EXPECT_EQ(fresh.info->render.calls, 1);
    fresh.dispose();
}

TEST_F(FrameTest, WhatTheWalkDraws) {
    struct Case {
        const char* name;
        std::function<void(Scene&)> build;
        Calls expected;
    };
    const auto red = [] { return std::make_shared<ShaderMaterial>(); };
    const std::vector<Case> cases = {
            {"an invisible group hides its subtree",
             [&](Scene& s) {
                 auto group = std::make_shared<Group>();
                 group->visible = false;
                 group->add(meshOf(kLowerLeft, red()));
                 s.add(group);
             },
             {}},
            {"a layer miss still draws visible children",
             [&](Scene& s) {
                 auto parent = meshOf(kUpperRight, red());
                 parent->layers.mask = 2;
                 parent->add(meshOf(kLowerLeft, red()));
                 s.add(parent);
             },
             {"drawArrays(4, 0, 3)"}},
            {"a material list without groups draws once per visible material",
             [&](Scene& s) {
                 auto hidden = red();
                 hidden->visible = false;
                 s.add(meshOf(kLowerLeft, kit::List{red(), hidden, red()}));
             },
             {"drawArrays(4, 0, 3)", "drawArrays(4, 0, 3)"}},
            {"materials of several classes in turn, and a value that is none, between them",
             [&](Scene& s) {
                 s.add(meshOf(kLowerLeft, red()));
                 s.add(meshOf(kLowerLeft, std::make_shared<MeshBasicMaterial>()));
                 s.add(meshOf(kLowerLeft, 3.0));
                 s.add(meshOf(kLowerLeft, red()));
                 s.add(meshOf(kLowerLeft, std::make_shared<MeshBasicMaterial>()));
             },
             {"drawArrays(4, 0, 3)", "drawArrays(4, 0, 3)", "drawArrays(4, 0, 3)",
              "drawArrays(4, 0, 3)"}},
            // The walk tells a material by its family tag: objects of the other families are
            // none, and a class of the caller's is one.
            {"library objects that are no material are not drawn, a material of the caller's is",
             [&](Scene& s) {
                 struct OwnMaterial : ShaderMaterial {};
                 s.add(meshOf(kLowerLeft, std::make_shared<Texture>()));
                 s.add(meshOf(kLowerLeft, red()));
                 s.add(meshOf(kLowerLeft, std::make_shared<Group>()));
                 s.add(meshOf(kLowerLeft, std::make_shared<OwnMaterial>()));
                 s.add(meshOf(kLowerLeft, std::make_shared<Texture>()));
             },
             {"drawArrays(4, 0, 3)", "drawArrays(4, 0, 3)"}},
            {"a draw span of 6 and 3 draws vertices 6 to 8",
             [&](Scene& s) {
                 std::vector<double> positions;
                 for (int i = 0; i < 4; ++i) {
                     positions.insert(positions.end(), kLowerLeft.begin(), kLowerLeft.end());
                 }
                 auto mesh = meshOf(positions, red());
                 mesh->geometry->drawSpan = {6, 3};
                 s.add(mesh);
             },
             {"drawArrays(4, 6, 3)"}},
            {"a draw span of 6 and 3 with a group of 0 and 4 draws nothing",
             [&](Scene& s) {
                 std::vector<double> positions;
                 for (int i = 0; i < 4; ++i) {
                     positions.insert(positions.end(), kLowerLeft.begin(), kLowerLeft.end());
                 }
                 auto mesh = meshOf(positions, kit::List{red()});
                 mesh->geometry->drawSpan = {6, 3};
                 mesh->geometry->groups.push_back({0, 4, 0});
                 s.add(mesh);
             },
             {}},
            {"draw-span sums and products beyond the largest integer count as unbounded",
             [&](Scene& s) {
                 auto material = red();
                 material->wireframe = true;
                 auto mesh = meshOf(kLowerLeft, material);
                 mesh->geometry->drawSpan = {1, std::numeric_limits<int64_t>::max()};
                 s.add(mesh);
             },
             {"drawElements(1, 4, 5123, 4)"}},
            {"a wireframe mesh draws its wireframe index as lines",
             [&](Scene& s) {
                 auto material = red();
                 material->wireframe = true;
                 s.add(meshOf(kLowerLeft, material));
             },
             {"drawElements(1, 6, 5123, 0)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        scene = std::make_shared<Scene>();
        c.build(*scene);
        gl->clear();
        render();
        EXPECT_EQ(draws(), c.expected);
        expectUnwound();
    }
}

TEST_F(FrameTest, BrokenObjectsAreSkippedWithOneLine) {
    auto skinned = std::make_shared<SkinnedMesh>(geometryOf(kUpperRight),
                                                 kit::Value(std::make_shared<ShaderMaterial>()));
    auto grouped = meshOf(kLowerLeft, kit::List{std::make_shared<ShaderMaterial>()});
    grouped->geometry->groups.push_back({0, 3, 0});
    grouped->geometry->groups.push_back({0, 3, 5});
    scene->add(skinned);
    scene->add(grouped);
    kit::ConsoleCapture console;
    render();
    EXPECT_EQ(console.lines().size(), 2u);
    EXPECT_EQ(draws(), Calls{"drawArrays(4, 0, 3)"});
    expectUnwound();
}

TEST_F(FrameTest, TransparentDoubleSidedDrawsBackThenFront) {
    auto material = std::make_shared<ShaderMaterial>();
    material->transparent = true;
    material->side = DoubleSide;
    scene->add(meshOf(kLowerLeft, material));
    render();
    const int64_t version = material->version;
    gl->clear();
    render();
    Calls faces;
    for (const std::string& call : gl->calls()) {
        if (call.rfind("cullFace", 0) == 0 || call.rfind("frontFace", 0) == 0 ||
            call.rfind("drawArrays", 0) == 0) {
            faces.push_back(call);
        }
    }
    // Back faces are drawn by culling the front ones, then the other way round; the front face
    // stays as it is, so the program sees each face as it faces.
    EXPECT_EQ(faces, (Calls{"cullFace(1028)", "drawArrays(4, 0, 3)", "cullFace(1029)",
                            "drawArrays(4, 0, 3)"}));
    EXPECT_EQ(material->side, DoubleSide);
    EXPECT_EQ(material->version, version) << "the passes change nothing of the material";
    EXPECT_EQ(renderer->properties->get(std::shared_ptr<Material>(material)).programs->size(), 1u);
    // The front pass draws the front-facing triangle: it is red in the end.
    EXPECT_EQ(read().pixel(8, 55), kRed);
}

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

TEST_F(FrameTest, MirroredObjectsTurnTheFrontFace) {
    auto mesh = meshOf(kLowerLeft, std::make_shared<ShaderMaterial>());
    mesh->scale().x = -1;
    scene->add(mesh);
    render();
    EXPECT_EQ(gl->callsOf("frontFace"), Calls{"frontFace(2304)"});
    // Mirrored into the lower-right half, still drawn (front faces stay front).
    EXPECT_EQ(read().pixel(55, 55), kRed);
}

// The front face turns exactly when the world matrix's determinant is below 0, also for a matrix
// that is not affine, whose 3x3 part alone would say otherwise.
TEST_F(FrameTest, FrontFaceFollowsTheWholeWorldMatrix) {
    struct Row {
        const char* name;
        std::array<float, 16> elements;
        Calls expected;
    };
    const Row rows[] = {
            {"affine, mirrored",
             {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
             {"frontFace(2304)"}},
            // Upper three rows that alone would say mirrored, right after a mirrored draw; the
            // whole determinant is 1.
            {"upper rows as above, last row 0, 0, 0, -1",
             {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},
             {}},
            {"affine, not mirrored", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, {}},
            // Points keep x and y and turn z round; the 3x3 part's determinant is 1.
            {"last row 0, 0, 0, -1",
             {-1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1},
             {"frontFace(2304)"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto mesh = meshOf(kLowerLeft, std::make_shared<ShaderMaterial>());
        mesh->matrixAutoUpdate = false;
        mesh->matrix.elements = row.elements;
        mesh->matrixWorldNeedsUpdate = true;
        scene->add(mesh);
        gl->clear();
        render();
        EXPECT_EQ(gl->callsOf("drawArrays").size(), 1u);
        EXPECT_EQ(gl->callsOf("frontFace"), row.expected);
        scene->remove(mesh.get());
        // Counter-clockwise again for the next row.
        renderer->state->setFlipSided(false);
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

TEST_F(FrameTest, ANewLightReResolvesEveryMaterialWithALightsEntry) {
    auto unlit = std::make_shared<ShaderMaterial>();
    auto lit = tinted(0, 0, 1);
    lit->lights = true;
    scene->add(meshOf(kLowerLeft, unlit));
    scene->add(meshOf(kUpperRight, lit));
    {
        kit::ConsoleCapture console;
        render();
        // The lit material lacks the light records: one line, and it is still drawn.
        EXPECT_EQ(console.lines().size(), 1u)
                << (console.lines().empty() ? "" : console.lines()[0]);
    }
    const int64_t before = renderer->renderStates->get(*scene).lights.state.version;
    // A point light changes the light counts, so the light state takes a new version.
    scene->add(std::make_shared<PointLight>(kit::Value(0x404040)));
    kit::ConsoleCapture console;
    render();
    const int64_t after = renderer->renderStates->get(*scene).lights.state.version;
    ASSERT_NE(before, after);
    for (const auto& material :
         {std::shared_ptr<Material>(unlit), std::shared_ptr<Material>(lit)}) {
        MaterialProperties& record = renderer->properties->get(material);
        EXPECT_TRUE(record.needsLights.has_value());
        EXPECT_EQ(record.lightsStateVersion, after);
    }
    EXPECT_EQ(renderer->properties->get(std::shared_ptr<Material>(unlit)).needsLights, false);
    EXPECT_EQ(renderer->properties->get(std::shared_ptr<Material>(lit)).needsLights, true);
    EXPECT_EQ(read().pixel(55, 8), kBlue);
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

TEST_F(FrameTest, NestedRenderIntoASecondTarget) {
    auto inner = std::make_shared<Scene>();
    inner->add(meshOf(kLowerLeft, tinted(0, 0, 1)));
    auto second = std::make_shared<WebGLRenderTarget>(32, 32);

    auto outerFirst = meshOf(kLowerLeft, std::make_shared<ShaderMaterial>());
    auto outerSecond = meshOf(kUpperRight, tinted(0, 1, 0));
    outerFirst->onBeforeRender() = [&](const BeforeRenderArgs& args) {
        EXPECT_EQ(args.renderer, static_cast<kit::Object*>(renderer.get()));
        EXPECT_EQ(args.mesh, outerFirst.get());
        std::shared_ptr<RenderTarget> previous = renderer->getRenderTarget();
        renderer->setRenderTarget(second);
        renderer->render(inner, camera);
        EXPECT_EQ(renderer->renderStateStack.size(), 1u);
        renderer->setRenderTarget(previous);
    };
    scene->add(outerFirst);
    scene->add(outerSecond);
    render();
    const Image outer = read();
    EXPECT_EQ(outer.pixel(8, 55), kRed);
    EXPECT_EQ(outer.pixel(55, 8), kGreen);
    const Image nested = read(second);
    EXPECT_EQ(nested.pixel(4, 27), kBlue);
    EXPECT_EQ(nested.pixel(27, 4), kClear);
    expectUnwound();
    second->dispose();
}

// A shader that does not compile throws out of render; the call leaves nothing pushed, and the
// next frame draws.
TEST_F(FrameTest, AFailedCompileUnwindsEveryLevel) {
    auto broken = std::make_shared<ShaderMaterial>();
    broken->fragmentShader = "void main() { this does not compile }\n";
    broken->transparent = true;
    broken->side = DoubleSide;
    for (bool nested : {false, true}) {
        SCOPED_TRACE(nested ? "from a nested render" : "from the outer render");
        scene = std::make_shared<Scene>();
        auto good = meshOf(kLowerLeft, std::make_shared<ShaderMaterial>());
        if (nested) {
            auto inner = std::make_shared<Scene>();
            inner->add(meshOf(kLowerLeft, broken));
            good->onBeforeRender() = [&, inner](const BeforeRenderArgs&) {
                renderer->render(inner, camera);
            };
        } else {
            scene->add(meshOf(kUpperRight, broken));
        }
        scene->add(good);
        {
            ExpectGlErrors errors;
            kit::ConsoleCapture console;
            EXPECT_ANY_THROW(render());
        }
        expectUnwound();
        // A double-sided transparent material is double-sided again after the throw.
        EXPECT_EQ(broken->side, DoubleSide);

        // The next frame, without the broken material, draws.
        auto next = std::make_shared<Scene>();
        next->add(meshOf(kLowerLeft, std::make_shared<ShaderMaterial>()));
        renderer->render(next, camera);
        EXPECT_EQ(read().pixel(8, 55), kRed);
        EXPECT_EQ(calls(), 1);
        expectUnwound();
    }
}

// However a render ends, the context is left sending each call at once (the draws' calls are
// held only while the list is drawn): a call after it is in GL before the next operation. Read
// straight from GL, past the context.
TEST_F(FrameTest, ARenderLeavesNoCallHeld) {
    const auto boundArray = [] {
        int32_t value[4] = {};
        zgl::GlEntryPoints::system()->glGetIntegerv(0x85B5 /* VERTEX_ARRAY_BINDING */, value);
        return static_cast<uint32_t>(value[0]);
    };
    const uint32_t array = gl->createVertexArray();
    scene->add(meshOf(kLowerLeft, std::make_shared<ShaderMaterial>()));
    for (bool hookThrows : {false, true}) {
        SCOPED_TRACE(hookThrows ? "a hook threw" : "the list ended");
        if (hookThrows) {
            auto second = meshOf(kUpperRight, tinted(0, 1, 0));
            second->onBeforeRender() = [](const BeforeRenderArgs&) {
                throw std::runtime_error("a hook that fails");
            };
            scene->add(second);
            EXPECT_THROW(render(), std::runtime_error);
        } else {
            render();
        }
        gl->bindVertexArray(array);
        EXPECT_EQ(boundArray(), array);
        // The renderer's record of the bound array holds again.
        gl->bindVertexArray(renderer->bindingStates->currentState->object.value_or(0));
    }
    gl->deleteVertexArray(array);
    expectUnwound();
}

// A compile inside a render gives the outer call its render state back.
TEST_F(FrameTest, CompileInsideARenderLeavesTheOuterFrameDrawing) {
    auto other = std::make_shared<Scene>();
    other->add(meshOf(kLowerLeft, tinted(0, 0, 1)));
    auto first = meshOf(kLowerLeft, std::make_shared<ShaderMaterial>());
    first->onBeforeRender() = [&](const BeforeRenderArgs&) {
        WebGLRenderState* outer = renderer->currentRenderState;
        renderer->compile(other, camera);
        EXPECT_EQ(renderer->currentRenderState, outer);
    };
    scene->add(first);
    scene->add(meshOf(kUpperRight, tinted(0, 1, 0)));
    render();
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(read().pixel(55, 8), kGreen);
    // The other scene's material has its program without having been drawn.
    EXPECT_TRUE(renderer->properties->get(other->children()[0]->material.get<Material>())
                        .currentProgram);
    expectUnwound();
}

// Several renderers draw one geometry, each from buffers and vertex arrays of its own: more
// managers keep records of it than it has renderer slots, so they take turns. Each sees the
// geometry's changes, and each gives back its own GL objects when the geometry goes.
// A scene that goes takes its render list and render state with it: the objects and lights its
// last frame held are let go by the next frame of another scene.
TEST_F(FrameTest, AGoneSceneLetsGoOfWhatItsLastFrameHeld) {
    auto mesh = meshOf(kLowerLeft, tinted(1, 0, 0));
    auto light = std::make_shared<AmbientLight>(kit::Value(0xffffff));
    scene->add(mesh);
    scene->add(light);
    render();
    const std::weak_ptr<Mesh> weakMesh = mesh;
    const std::weak_ptr<Light> weakLight = light;
    mesh.reset();
    light.reset();
    scene = std::make_shared<Scene>();
    render();
    EXPECT_TRUE(weakMesh.expired());
    EXPECT_TRUE(weakLight.expired());
    EXPECT_EQ(renderer->renderLists->size(), 1u);
    EXPECT_EQ(renderer->renderStates->size(), 1u);
}

// A root that is no scene (a mesh, as the library's own cube conversion and environment prefilter
// draw; a light) is not kept by its call's list or lights: once dropped it goes, and its list and
// state go with it at the next call. Also the first node a program makes, whose id is 0 (a mesh
// made before its renderer).
TEST_F(FrameTest, ARootThatIsNoSceneIsLetGoAfterItsCall) {
    render();
    const size_t lists = renderer->renderLists->size();
    const size_t states = renderer->renderStates->size();
    ASSERT_NE(scene->id, 0);
    ASSERT_NE(camera->id, 0);
    for (const bool firstNode : {false, true}) {
        SCOPED_TRACE(firstNode ? "id 0" : "a later id");
        const int64_t next = Object3D::peekNextId();
        if (firstNode) {
            Object3D::resetIdCounter(0);
        }
        auto mesh = meshOf(kLowerLeft, tinted(1, 0, 0));
        Object3D::resetIdCounter(std::max(next, Object3D::peekNextId()));
        ASSERT_EQ(mesh->id == 0, firstNode);
        auto light = std::make_shared<AmbientLight>(kit::Value(0xffffff));
        renderer->render(mesh, camera);
        EXPECT_EQ(read().pixel(8, 55), kRed) << "the mesh is drawn";
        renderer->render(light, camera);
        const std::weak_ptr<Mesh> weakMesh = mesh;
        const std::weak_ptr<Light> weakLight = light;
        mesh.reset();
        light.reset();
        EXPECT_TRUE(weakMesh.expired());
        EXPECT_TRUE(weakLight.expired());
        render();
        EXPECT_EQ(renderer->renderLists->size(), lists);
        EXPECT_EQ(renderer->renderStates->size(), states);
    }
}

// A renderer made on a context that another renderer drew with starts from a known GL state: the
// earlier one leaves blending on and the front face turned (a transparent back-sided draw), and
// the new one's shadowed ground still reads the ambient term alone in the umbra (0.2 of white).
TEST_F(FrameTest, ANewRendererOnAUsedContextStartsFromAKnownState) {
    auto earlier = std::make_shared<MeshBasicMaterial>();
    earlier->transparent = true;
    earlier->opacity = 0.5;
    earlier->side = BackSide;
    scene->add(std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2), kit::Value(earlier)));
    render();
    ASSERT_TRUE(renderer->state->currentBlendingEnabled)
            << "the earlier renderer leaves blending on";
    ASSERT_EQ(renderer->state->currentFlipSided, true) << "and the front face turned";

    WebGLRenderer fresh(WebGLRendererOptions{.width = 64, .height = 64, .gl = gl});
    fresh.shadowMap->enabled = true;
    auto ground = std::make_shared<MeshPhongMaterial>();
    ground->setSpecular(std::make_shared<math::Color>(0, 0, 0));
    auto plane = std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2), kit::Value(ground));
    plane->receiveShadow = true;
    auto box = std::make_shared<Mesh>(std::make_shared<BoxGeometry>(0.2, 0.2, 0.2),
                                      kit::Value(std::make_shared<MeshBasicMaterial>()));
    box->position().set(0.5, 0, 0.5);
    box->castShadow = true;
    auto light = std::make_shared<SpotLight>(kit::Value(0xffffff));
    light->intensity = 0.6;
    light->angle = std::numbers::pi / 4;
    light->position().set(1.5, 0, 1.5);
    light->castShadow = true;
    auto ambient = std::make_shared<AmbientLight>(kit::Value(0xffffff));
    ambient->intensity = 0.2;
    auto shadowed = std::make_shared<Scene>();
    for (const std::shared_ptr<Object3D>& node :
         {std::shared_ptr<Object3D>(plane), std::shared_ptr<Object3D>(box),
          std::shared_ptr<Object3D>(light), std::shared_ptr<Object3D>(ambient)}) {
        shadowed->add(node);
    }
    auto freshTarget = std::make_shared<WebGLRenderTarget>(64, 64);
    fresh.setRenderTarget(freshTarget);
    fresh.render(shadowed, camera);
    const Image image = readPixels(*fresh.state,
                                   fresh.properties->get(std::shared_ptr<RenderTarget>(freshTarget))
                                           .webglFramebuffer->at(0),
                                   64, 64);
    // 8-bit rounding of 0.2 x 255 = 51.
    EXPECT_NEAR(image.at(32, 32)[0], 51, 1);
    light->shadow->dispose();
    freshTarget->dispose();
    fresh.dispose();
}

TEST_F(FrameTest, SeveralRenderersDrawOneGeometry) {
    auto geometry = geometryOf(kLowerLeft);
    scene->add(std::make_shared<Mesh>(geometry, kit::Value(tinted(1, 0, 0))));
    scene->add(std::make_shared<Mesh>(geometry, kit::Value(tinted(1, 0, 0))));
    struct Drawer {
        std::unique_ptr<WebGLRenderer> renderer;
        std::shared_ptr<WebGLRenderTarget> target;
    };
    std::vector<Drawer> drawers;
    drawers.push_back({std::move(renderer), target});
    for (int i = 0; i < 2; ++i) {
        drawers.push_back({std::make_unique<WebGLRenderer>(
                                   WebGLRendererOptions{.width = 64, .height = 64, .gl = gl}),
                           std::make_shared<WebGLRenderTarget>(64, 64)});
    }
    // The renderers share the context: each starts its frame from a known state.
    const auto frame = [&](Drawer& drawer) {
        drawer.renderer->state->reset();
        drawer.renderer->bindingStates->reset();
        drawer.renderer->setRenderTarget(nullptr);
        drawer.renderer->setRenderTarget(drawer.target);
        drawer.renderer->render(scene, camera);
        return readPixels(
                *drawer.renderer->state,
                drawer.renderer->properties->get(std::shared_ptr<RenderTarget>(drawer.target))
                        .webglFramebuffer->at(0),
                64, 64);
    };
    for (int round = 0; round < 2; ++round) {
        for (size_t i = 0; i < drawers.size(); ++i) {
            SCOPED_TRACE("renderer " + std::to_string(i) + ", round " + std::to_string(round));
            const Image image = frame(drawers[i]);
            EXPECT_EQ(image.pixel(8, 55), kRed);
            EXPECT_EQ(image.pixel(55, 8), kClear);
            EXPECT_EQ(drawers[i].renderer->info->render.calls, 2);
            EXPECT_EQ(drawers[i].renderer->info->memory.geometries, 1);
        }
    }

    // New positions: every renderer uploads them into its own buffer.
    auto& positions = *geometry->getAttribute("position");
    for (int64_t i = 0; i < 3; ++i) {
        positions.setXYZ(i, kUpperRight[i * 3], kUpperRight[i * 3 + 1], kUpperRight[i * 3 + 2]);
    }
    positions.needsUpdate();
    for (size_t i = 0; i < drawers.size(); ++i) {
        SCOPED_TRACE("renderer " + std::to_string(i));
        const Image image = frame(drawers[i]);
        EXPECT_EQ(image.pixel(55, 8), kRed);
        EXPECT_EQ(image.pixel(8, 55), kClear);
    }

    // Disposal: one position buffer and one vertex-array object per renderer.
    gl->clear();
    geometry->dispose();
    EXPECT_EQ(gl->count("deleteBuffer"), 3);
    EXPECT_EQ(gl->count("deleteVertexArray"), 3);
    for (Drawer& drawer : drawers) {
        EXPECT_EQ(drawer.renderer->info->memory.geometries, 0);
    }
    // Drawn again: registered and uploaded again by each.
    for (size_t i = 0; i < drawers.size(); ++i) {
        SCOPED_TRACE("renderer " + std::to_string(i));
        EXPECT_EQ(frame(drawers[i]).pixel(55, 8), kRed);
        EXPECT_EQ(drawers[i].renderer->info->memory.geometries, 1);
    }

    gl->clear();
    geometry->dispose();
    EXPECT_EQ(gl->count("deleteBuffer"), 3);
    for (size_t i = 1; i < drawers.size(); ++i) {
        drawers[i].target->dispose();
        drawers[i].renderer->dispose();
    }
    renderer = std::move(drawers[0].renderer);
    renderer->state->reset();
    renderer->bindingStates->reset();
}

// A point light with a cut-off distance walked frame by frame from beyond the view's right edge
// into reach and back out, as a torch passes while the player walks: every lit material keeps its
// program (no link, no switch of program), and the light shows exactly while it reaches the view.
TEST_F(FrameTest, ALightWalkingAcrossTheViewsEdgeKeepsEveryProgram) {
    const auto plane = std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2),
                                              kit::Value(std::make_shared<MeshPhongMaterial>(
                                                      kit::Map{{"color", kit::Value(0xffffff)}})));
    scene->add(plane);
    scene->add(std::make_shared<AmbientLight>(kit::Value(0x202020)));
    auto light = std::make_shared<PointLight>(kit::Value(0xffffff));
    light->intensity = 10;
    light->distance = 1.5;
    light->decay = 1;
    // The view is x and y in [-1, 1]: at x = 3 the reach ends 0.5 before the right edge.
    light->position().set(3, 0, 1);
    scene->add(light);
    render();
    const Image unlit = read();
    gl->clear();
    // Steps of 0.25 from 3 to 1.5 and back; the reach (1.5 around the light, 1 above the plane)
    // touches the right edge from x = 1 + sqrt(1.5^2 - 1) = 2.12 in.
    const double steps[] = {2.75, 2.5, 2.25, 2, 1.75, 1.5, 1.75, 2, 2.25, 2.5, 2.75, 3};
    for (const double x : steps) {
        SCOPED_TRACE(x);
        light->position().x = x;
        render();
        const Image lit = read();
        if (x < 2) {
            // Within 1.12 of the edge's middle: lit, whatever the falloff's exact figure.
            EXPECT_GT(lit.pixel(62, 32)[0], unlit.pixel(62, 32)[0] + 5);
        } else if (x > 2.25) {
            EXPECT_EQ(lit.pixels, unlit.pixels);
        }
    }
    EXPECT_EQ(gl->count("linkProgram"), 0);
    EXPECT_EQ(gl->count("useProgram"), 0);
}

// The light counts filled up to a step with unlit entries change no pixel: the lit materials'
// programs loop over two more point lights and three more spot lights, black ones, beside
// shadow-casting point and spot lights, a plain point light with a cut-off and a directional light,
// in both falloff models. The picture is the one drawn with the lights counted exactly, byte for
// byte.
TEST_F(FrameTest, UnlitEntriesChangeNoPixel) {
    renderer->shadowMap->enabled = true;
    auto view = std::make_shared<PerspectiveCamera>(50, 1, 0.1, 20);
    view->position().set(0, 1.5, 4);
    view->lookAt(math::Vector3(0, 0, 0));
    auto ground = std::make_shared<Mesh>(
            std::make_shared<PlaneGeometry>(6, 6),
            kit::Value(std::make_shared<MeshStandardMaterial>(kit::Map{
                    {"color", kit::Value(0xc0a080)}, {"roughness", 0.4}, {"metalness", 0.2}})));
    ground->rotateX(-std::numbers::pi / 2);
    ground->receiveShadow = true;
    scene->add(ground);
    const kit::Value materials[] = {
            kit::Value(std::make_shared<MeshPhongMaterial>(
                    kit::Map{{"color", kit::Value(0x80c0ff)}, {"shininess", 30.0}})),
            kit::Value(std::make_shared<MeshPhysicalMaterial>(
                    kit::Map{{"color", kit::Value(0xffffff)}, {"clearcoat", 1.0}})),
    };
    double x = -0.7;
    for (const kit::Value& material : materials) {
        auto ball = std::make_shared<Mesh>(std::make_shared<SphereGeometry>(0.5, 24, 12), material);
        ball->position().set(x, 0.5, 0);
        ball->castShadow = true;
        ball->receiveShadow = true;
        scene->add(ball);
        x += 1.4;
    }
    auto ambient = std::make_shared<AmbientLight>(kit::Value(0x202020));
    auto torch = std::make_shared<PointLight>(kit::Value(0xffa500));
    torch->position().set(-1.5, 1, 1);
    torch->castShadow = true;
    auto near = std::make_shared<PointLight>(kit::Value(0x6cd5fb));
    near->position().set(1.2, 0.3, 1);
    near->distance = 2.0;
    near->decay = 1;
    auto spot = std::make_shared<SpotLight>(kit::Value(0xffffff));
    spot->position().set(0, 3, 1);
    spot->angle = 0.6;
    spot->penumbra = 0.5;
    spot->castShadow = true;
    auto sun = std::make_shared<DirectionalLight>(kit::Value(0x404040));
    sun->position().set(1, 2, 1);
    for (const std::shared_ptr<Object3D>& light :
         std::initializer_list<std::shared_ptr<Object3D>>{ambient, torch, near, spot, sun}) {
        scene->add(light);
    }
    const LightCountSteps exact{1, 1, false};
    const LightCountSteps filled{4, 4, false};
    for (const bool physical : {false, true}) {
        SCOPED_TRACE(physical ? "physical falloff" : "legacy falloff");
        renderer->physicallyCorrectLights = physical;
        std::vector<Image> images;
        for (const LightCountSteps& steps : {exact, filled}) {
            renderer->lightCountSteps = steps;
            renderer->render(scene, view);
            images.push_back(read());
            const LightCounts& counts = renderer->renderStates->get(*scene).lights.state.hash;
            EXPECT_EQ(counts.pointLength, steps.point == 1 ? 2 : 4);
            EXPECT_EQ(counts.spotLength, steps.spot == 1 ? 1 : 4);
            EXPECT_EQ(counts.numPointShadows, 1);
            EXPECT_EQ(counts.numSpotShadows, 1);
        }
        EXPECT_TRUE(images[0].pixels == images[1].pixels);
        // The lights do light the picture: the ground under the spot is brighter than its far
        // corner.
        EXPECT_GT(images[0].pixel(32, 40)[0], images[0].pixel(2, 2)[0] + 20);
    }
    torch->shadow->dispose();
    spot->shadow->dispose();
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
        EXPECT_NE(reports[0].find("a program whose key differs from a full choice's "
                                  "(customProgramCacheKey)"),
                  std::string::npos)
                << reports[0];
    }
}

TEST_F(FrameTest, AGeometryDisposedWithinAFrameIsUploadedAgain) {
    auto mesh = meshOf(kLowerLeft, kit::Value(tinted(1, 0, 0)));
    scene->add(mesh);
    renderer->info->autoReset = false;
    render();
    EXPECT_EQ(read().pixel(8, 55), kRed);
    {
        kit::ConsoleCapture quiet; // the geometry's dispose line
        mesh->geometry->dispose();
    }
    EXPECT_EQ(renderer->info->memory.geometries, 0);
    gl->clear();
    kit::ConsoleCapture console;
    render();
    EXPECT_TRUE(console.lines().empty());
    EXPECT_EQ(gl->count("bufferData"), 1) << "the positions";
    EXPECT_EQ(renderer->info->memory.geometries, 1);
    EXPECT_EQ(read().pixel(8, 55), kRed);
    EXPECT_EQ(read().pixel(55, 8), kClear);
    expectUnwound();
}

// An index whose upload callback disposes its geometry in the middle of its draw: that draw
// meets the released vertex array (GL reports it) but nothing else goes wrong, and the next frame
// registers the geometry again and draws it.
TEST_F(FrameTest, AnIndexUploadCallbackMayDisposeTheGeometry) {
    auto mesh = meshOf(kLowerLeft, kit::Value(tinted(1, 0, 0)));
    BufferGeometry* geometry = mesh->geometry.get();
    geometry->setIndex(std::vector<double>{0, 1, 2});
    geometry->index->onUploadCallback = [geometry] { geometry->dispose(); };
    scene->add(mesh);
    kit::ConsoleCapture quiet;
    {
        ExpectGlErrors errors;
        render();
        while (realContext()->getError() != 0) {
        }
    }
    EXPECT_EQ(renderer->info->memory.geometries, 0);
    render();
    EXPECT_EQ(renderer->info->memory.geometries, 1);
    EXPECT_EQ(read().pixel(8, 55), kRed);
    expectUnwound();
}

// A change between two frames to a geometry whose draws had become steady (the second frame binds
// its vertex input and uploads nothing) shows in the third frame, whichever way it is made. The
// shader colours a fragment red where the `shade` attribute is 1, green where it is missing.
TEST_F(FrameTest, EachChangeToAGeometryBetweenFramesIsDrawn) {
    const std::vector<double> both = {-1, -1, 0, 1, -1, 0, -1, 1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    const auto floats = [](const std::vector<double>& values, int64_t itemSize) {
        return std::make_shared<Float32BufferAttribute>(zgl::Float32Array::from(values), itemSize);
    };
    const auto writeAll = [](BufferAttribute& attribute, const std::vector<double>& values) {
        for (size_t i = 0; i < values.size(); ++i) {
            attribute.array()->setNumber(static_cast<int64_t>(i), values[i]);
        }
    };
    // Both triangles' vertices, the lower-left one indexed.
    const auto indexedBoth = [&](BufferGeometry& g) {
        g.setAttribute("position", floats(both, 3));
        g.setIndex(std::vector<double>{0, 1, 2});
    };
    const auto interleaved = [](const std::vector<double>& positions) {
        return std::make_shared<InterleavedBuffer>(zgl::Float32Array::from(positions), 3);
    };
    struct Row {
        const char* name;
        std::function<void(BufferGeometry&)> arrange;
        std::function<void(BufferGeometry&)> change;
        bool lowerLeft, upperRight; // drawn after the change
        Pixel lowerLeftColour = kGreen;
    };
    const Row rows[] = {
            {"positions edited and marked", nullptr,
             [&](BufferGeometry& g) {
                 writeAll(*g.getAttribute("position"), kUpperRight);
                 g.getAttribute("position")->needsUpdate();
             },
             false, true},
            {"positions versioned by assignment", nullptr,
             [&](BufferGeometry& g) {
                 writeAll(*g.getAttribute("position"), kUpperRight);
                 g.getAttribute("position")->version = 5;
             },
             false, true},
            {"a new attribute", nullptr,
             [&](BufferGeometry& g) {
                 g.setAttribute("shade", floats({1, 1, 1}, 1));
             },
             true, false, kRed},
            {"an attribute deleted",
             [&](BufferGeometry& g) {
                 g.setAttribute("shade", floats({1, 1, 1}, 1));
             },
             [](BufferGeometry& g) { g.attributes.erase("shade"); }, true, false},
            {"the positions replaced by another attribute", nullptr,
             [&](BufferGeometry& g) { g.setAttribute("position", floats(kUpperRight, 3)); }, false,
             true},
            {"a new index", indexedBoth,
             [](BufferGeometry& g) {
                 g.setIndex(std::vector<double>{3, 4, 5});
             },
             false, true},
            {"the index edited and marked", indexedBoth,
             [&](BufferGeometry& g) {
                 writeAll(*g.index, {3, 4, 5});
                 g.index->needsUpdate();
             },
             false, true},
            {"the index taken away", indexedBoth, [](BufferGeometry& g) { g.setIndex(nullptr); },
             true, true},
            {"the item count cut by a copy",
             [&](BufferGeometry& g) { g.setAttribute("position", floats(both, 3)); },
             [&](BufferGeometry& g) { g.getAttribute("position")->copy(*floats(kLowerLeft, 3)); },
             true, false},
            {"the draw span cut",
             [&](BufferGeometry& g) { g.setAttribute("position", floats(both, 3)); },
             [](BufferGeometry& g) { g.drawSpan.count = 3; }, true, false},
            {"an interleaved buffer edited and marked",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", std::make_shared<InterleavedBufferAttribute>(
                                                    interleaved(kLowerLeft), 3, 0));
             },
             [&](BufferGeometry& g) {
                 writeAll(*g.getAttribute("position"), kUpperRight);
                 g.getAttribute("position")->dataRef()->needsUpdate();
             },
             false, true},
            {"an interleaved buffer's array swapped for a longer one",
             [&](BufferGeometry& g) {
                 g.setAttribute("position", std::make_shared<InterleavedBufferAttribute>(
                                                    interleaved(kLowerLeft), 3, 0));
             },
             [&](BufferGeometry& g) {
                 InterleavedBuffer& buffer = *g.getAttribute("position")->dataRef();
                 buffer.array = zgl::Float32Array::from(both);
                 buffer.count = 6;
                 buffer.needsUpdate();
             },
             true, true},
    };
    auto material = std::make_shared<ShaderMaterial>();
    material->vertexShader = "attribute float shade;\n"
                             "varying float vShade;\n"
                             "void main() {\n"
                             "  vShade = shade;\n"
                             "  gl_Position = projectionMatrix * modelViewMatrix *"
                             " vec4(position, 1.0);\n}\n";
    material->fragmentShader = "varying float vShade;\n"
                               "void main() { gl_FragColor = vec4(vShade, 1.0 - vShade, 0, 1); }\n";
    // Where the geometry has no shade, the constant 0 (green).
    material->attributeDefaults = kit::Map{{"shade", kit::List{0}}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto geometry = geometryOf(kLowerLeft);
        if (row.arrange) {
            row.arrange(*geometry);
        }
        scene = std::make_shared<Scene>();
        scene->add(std::make_shared<Mesh>(geometry, kit::Value(material)));
        render();
        gl->clear();
        render();
        // Steady: nothing uploaded, no vertex input set up again.
        EXPECT_EQ(gl->count("bufferData") + gl->count("bufferSubData"), 0);
        EXPECT_EQ(gl->count("vertexAttribPointer"), 0);
        row.change(*geometry);
        render();
        EXPECT_EQ(read().pixel(8, 55), row.lowerLeft ? row.lowerLeftColour : kClear);
        EXPECT_EQ(read().pixel(55, 8), row.upperRight ? kGreen : kClear);
        expectUnwound();
    }
}

// What a steady geometry's draw takes for granted but its change stamp does not follow: buffers
// given back (through another geometry that shares its positions, or one by one), a reset of the
// binding states, and morph attributes set in place. The frame after any of these uploads or sets
// up again, and draws: a vertex array that pointed at a buffer given back is pointed at the new
// one (without, an index given back left the draw with no index buffer and crashed the driver).
TEST_F(FrameTest, ASteadyGeometryStillSeesWhatItsStampDoesNotFollow) {
    struct Row {
        const char* name;
        std::function<void(Mesh& other, Mesh& drawn)> between;
        const char* call;
        int64_t count;
        // The drawn geometry shares the other's index too.
        bool sharedIndex = false;
    };
    const Row rows[] = {
            {"the buffers given back by a geometry sharing the positions",
             [&](Mesh& other, Mesh&) {
                 scene->remove(&other);
                 kit::ConsoleCapture quiet;
                 other.geometry->dispose();
             },
             "bufferData", 1},
            {"the buffers given back by a geometry sharing the positions and the index",
             [&](Mesh& other, Mesh&) {
                 scene->remove(&other);
                 kit::ConsoleCapture quiet;
                 other.geometry->dispose();
             },
             "bufferData", 2, true},
            {"the index's buffer given back",
             [&](Mesh&, Mesh& drawn) { renderer->attributes->remove(drawn.geometry->index); },
             "bufferData", 1},
            {"the binding states reset",
             [&](Mesh&, Mesh&) {
                 kit::ConsoleCapture quiet; // the default state has no vertex array
                 renderer->bindingStates->reset();
             },
             "vertexAttribPointer", 1},
            {"morph attributes set in place",
             [](Mesh&, Mesh& drawn) {
                 drawn.geometry->morphAttributes.set(
                         "color", std::vector<std::shared_ptr<BufferAttribute>>{
                                          std::make_shared<Float32BufferAttribute>(
                                                  std::make_shared<zgl::Float32Array>(9), 3)});
             },
             "bufferData", 1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        auto shared = geometryOf(kLowerLeft);
        shared->setIndex(std::vector<double>{0, 1, 2});
        auto own = std::make_shared<BufferGeometry>();
        own->setAttribute("position", shared->getAttribute("position"));
        if (row.sharedIndex) {
            own->index = shared->index;
        } else {
            own->setIndex(std::vector<double>{0, 1, 2});
        }
        auto material = tinted(1, 0, 0);
        auto other = std::make_shared<Mesh>(shared, kit::Value(material));
        auto drawn = std::make_shared<Mesh>(own, kit::Value(material));
        scene = std::make_shared<Scene>();
        scene->add(other);
        scene->add(drawn);
        render();
        render();
        row.between(*other, *drawn);
        gl->clear();
        render();
        EXPECT_EQ(gl->count(row.call), row.count);
        EXPECT_EQ(read().pixel(8, 55), kRed);
        expectUnwound();
    }
}

bool hasCall(const Calls& calls, const std::string& prefix) {
    return std::any_of(calls.begin(), calls.end(),
                       [&](const std::string& call) { return call.rfind(prefix, 0) == 0; });
}

// A mesh over the lower-left triangle, skinned to one bone that stays where it is.
std::shared_ptr<SkinnedMesh> skinnedOf(std::shared_ptr<Material> material) {
    auto geometry = geometryOf(kLowerLeft);
    geometry->setAttribute(
            "skinIndex", std::make_shared<Uint16BufferAttribute>(
                                 zgl::Uint16Array::from({0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 4));
    geometry->setAttribute(
            "skinWeight",
            std::make_shared<Float32BufferAttribute>(
                    zgl::Float32Array::from({1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}), 4));
    auto mesh = std::make_shared<SkinnedMesh>(geometry, kit::Value(std::move(material)));
    auto bone = std::make_shared<Bone>();
    mesh->add(bone);
    mesh->updateMatrixWorld(true);
    mesh->bind(std::make_shared<Skeleton>(Skeleton::BoneList{bone}, nullptr), mesh->matrixWorld);
    return mesh;
}

// Three meshes of one material drawn in turn, in a frame after the one that made their programs:
// each draw sees what changed since the draw before it, whether code of the game's own changed it
// (the second mesh's onBeforeRender, an upload callback) or its object or geometry differs from
// the one before. With nothing of that, the later draws send only the object's matrices.
TEST_F(FrameTest, EachDrawSeesWhatChangedSinceTheDrawBefore) {
    struct Setup {
        std::shared_ptr<Material> material;
        std::shared_ptr<Mesh> meshes[3];
    };
    using Step = std::function<void(Setup&)>;
    using Check = std::function<void(Setup&, const std::vector<Calls>& between, const Calls&)>;
    struct Row {
        const char* name;
        Step arrange;    // before the first frame
        Step afterFirst; // between the frames
        Step hook;       // the second mesh's onBeforeRender, in the second frame
        Check check;
    };
    const auto programChangesTwice = [](Setup&, const std::vector<Calls>& between, const Calls&) {
        EXPECT_TRUE(hasCall(between[0], "useProgram"));
        EXPECT_TRUE(hasCall(between[1], "useProgram"));
    };
    const auto programChangesOnce = [](Setup&, const std::vector<Calls>& between, const Calls&) {
        EXPECT_TRUE(hasCall(between[0], "useProgram"));
        EXPECT_FALSE(hasCall(between[1], "useProgram"));
    };
    const auto withGeometry = [](Setup& setup, size_t i, std::shared_ptr<BufferGeometry> g) {
        setup.meshes[i]->geometry = std::move(g);
    };
    auto second = std::make_shared<WebGLRenderTarget>(64, 64);
    const Row rows[] = {
            {"nothing between", nullptr, nullptr, nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 for (const Calls& calls : between) {
                     EXPECT_FALSE(calls.empty());
                     for (const std::string& call : calls) {
                         EXPECT_EQ(call.rfind("uniformMatrix", 0), 0u) << call;
                     }
                 }
             }},
            {"a state field set by the hook", nullptr, nullptr,
             [](Setup& setup) { setup.material->depthWrite = false; },
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 EXPECT_TRUE(hasCall(between[0], "depthMask(false)"));
                 EXPECT_FALSE(hasCall(between[1], "depthMask"));
             }},
            {"a version bump to another program", nullptr, nullptr,
             [](Setup& setup) {
                 setup.material->vertexColors = true;
                 setup.material->setNeedsUpdate(true);
             },
             programChangesOnce},
            {"the scene's fog set by the hook", nullptr, nullptr,
             [&](Setup&) { scene->fog = std::make_shared<Fog>(kit::Value(0x808080), 1, 10); },
             programChangesOnce},
            {"a light added and compiled by the hook",
             [](Setup& setup) { setup.material = std::make_shared<MeshPhongMaterial>(); }, nullptr,
             [&](Setup&) {
                 scene->add(std::make_shared<PointLight>(kit::Value(0xffffff)));
                 renderer->compile(scene, camera);
             },
             programChangesOnce},
            {"a clipping plane added by the hook",
             [&](Setup& setup) {
                 renderer->localClippingEnabled = true;
                 setup.material->clippingPlanes = std::vector<std::shared_ptr<math::Plane>>{
                         std::make_shared<math::Plane>(math::Vector3(1, 0, 0), 1)};
             },
             nullptr,
             [](Setup& setup) {
                 setup.material->clippingPlanes->push_back(
                         std::make_shared<math::Plane>(math::Vector3(0, 1, 0), 1));
             },
             programChangesOnce},
            {"vertex alphas of the second geometry",
             [&](Setup& setup) {
                 setup.material->vertexColors = true;
                 for (size_t i = 0; i < 3; ++i) {
                     auto geometry = geometryOf(kLowerLeft);
                     const int size = i == 1 ? 4 : 3;
                     geometry->setAttribute(
                             "color", std::make_shared<Float32BufferAttribute>(
                                              std::make_shared<zgl::Float32Array>(3 * size), size));
                     withGeometry(setup, i, geometry);
                 }
             },
             nullptr, nullptr, programChangesTwice},
            {"tangents of the second geometry under a normal map",
             [&](Setup& setup) {
                 setup.material = std::make_shared<MeshPhongMaterial>();
                 setup.material->normalMap = std::make_shared<Texture>();
                 auto geometry = geometryOf(kLowerLeft);
                 geometry->setAttribute("tangent",
                                        std::make_shared<Float32BufferAttribute>(
                                                std::make_shared<zgl::Float32Array>(12), 4));
                 withGeometry(setup, 1, geometry);
             },
             nullptr, nullptr, programChangesTwice},
            {"a null tangent entry in the first geometry, tangents in the second",
             [&](Setup& setup) {
                 setup.material = std::make_shared<MeshPhongMaterial>();
                 setup.material->normalMap = std::make_shared<Texture>();
                 auto held = geometryOf(kLowerLeft);
                 held->attributes.set("tangent", nullptr);
                 withGeometry(setup, 0, held);
                 auto real = geometryOf(kLowerLeft);
                 real->setAttribute("tangent", std::make_shared<Float32BufferAttribute>(
                                                       std::make_shared<zgl::Float32Array>(12), 4));
                 withGeometry(setup, 1, real);
             },
             nullptr, nullptr,
             [&](Setup& setup, const std::vector<Calls>& between, const Calls& draws) {
                 programChangesTwice(setup, between, draws);
                 int withTangents = 0;
                 for (const auto& [key, program] :
                      *renderer->properties->get(setup.material).programs) {
                     withTangents += program->parameters.vertexTangents ? 1 : 0;
                 }
                 EXPECT_EQ(withTangents, 1);
             }},
            {"morph targets of the second geometry",
             [&](Setup& setup) {
                 auto geometry = geometryOf(kLowerLeft);
                 geometry->morphAttributes.set(
                         "position", std::vector<std::shared_ptr<BufferAttribute>>{
                                             std::make_shared<Float32BufferAttribute>(
                                                     std::make_shared<zgl::Float32Array>(9), 3)});
                 withGeometry(setup, 1, geometry);
             },
             nullptr, nullptr, programChangesTwice},
            {"another geometry for the second object",
             [&](Setup& setup) { withGeometry(setup, 1, geometryOf(kUpperRight)); }, nullptr,
             nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 EXPECT_TRUE(hasCall(between[0], "bindVertexArray"));
                 EXPECT_TRUE(hasCall(between[1], "bindVertexArray"));
                 EXPECT_FALSE(hasCall(between[0], "useProgram"));
             }},
            {"a skinned second object",
             [&](Setup& setup) {
                 setup.meshes[1] = skinnedOf(setup.material);
                 setup.meshes[1]->renderOrder = 1;
             },
             nullptr, nullptr, programChangesTwice},
            // Skinning is the one input of the choice that comes with the object, not the
            // geometry: a plain mesh after a skinned one of the same geometry draws unskinned.
            {"a skinned first object of the others' geometry",
             [&](Setup& setup) {
                 setup.meshes[0] = skinnedOf(setup.material);
                 withGeometry(setup, 1, setup.meshes[0]->geometry);
                 withGeometry(setup, 2, setup.meshes[0]->geometry);
             },
             nullptr, nullptr,
             [&](Setup& setup, const std::vector<Calls>& between, const Calls&) {
                 EXPECT_TRUE(hasCall(between[0], "useProgram"));
                 EXPECT_FALSE(hasCall(between[1], "useProgram"));
                 const auto& last = renderer->properties->get(setup.material).currentProgram;
                 ASSERT_TRUE(last);
                 EXPECT_FALSE(last->parameters.skinning);
             }},
            {"a mirrored second object", [](Setup& setup) { setup.meshes[1]->scale().x = -1; },
             nullptr, nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 EXPECT_TRUE(hasCall(between[0], "frontFace(2304)"));
                 EXPECT_TRUE(hasCall(between[1], "frontFace(2305)"));
             }},
            {"an index upload callback in the second draw", nullptr,
             [&](Setup& setup) {
                 auto geometry = geometryOf(kLowerLeft);
                 geometry->setIndex(std::vector<double>{0, 1, 2});
                 Material* material = setup.material.get();
                 geometry->index->onUploadCallback = [material] { material->colorWrite = false; };
                 withGeometry(setup, 1, geometry);
             },
             nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 EXPECT_FALSE(hasCall(between[0], "colorMask"));
                 EXPECT_TRUE(hasCall(between[1], "colorMask(false, false, false, false)"));
             }},
            {"the shared index replaced by the hook",
             [&](Setup& setup) {
                 auto geometry = geometryOf(kLowerLeft);
                 geometry->setIndex(std::vector<double>{0, 1, 2});
                 for (size_t i = 0; i < 3; ++i) {
                     withGeometry(setup, i, geometry);
                 }
             },
             nullptr,
             [](Setup& setup) {
                 setup.meshes[1]->geometry->setIndex(std::vector<double>{0, 1, 2, 0, 2, 1});
             },
             [](Setup&, const std::vector<Calls>&, const Calls& draws) {
                 ASSERT_EQ(draws.size(), 3u);
                 EXPECT_EQ(draws[0].rfind("drawElements(4, 3,", 0), 0u) << draws[0];
                 EXPECT_EQ(draws[1].rfind("drawElements(4, 6,", 0), 0u) << draws[1];
                 EXPECT_EQ(draws[2].rfind("drawElements(4, 6,", 0), 0u) << draws[2];
             }},
            {"wireframe set by the hook", nullptr, nullptr,
             [](Setup& setup) { setup.material->wireframe = true; },
             [](Setup&, const std::vector<Calls>&, const Calls& draws) {
                 ASSERT_EQ(draws.size(), 3u);
                 EXPECT_EQ(draws[0].rfind("drawArrays(4,", 0), 0u) << draws[0];
                 EXPECT_EQ(draws[1].rfind("drawElements(1,", 0), 0u) << draws[1];
                 EXPECT_EQ(draws[2].rfind("drawElements(1,", 0), 0u) << draws[2];
             }},
            {"double-sided transparency",
             [](Setup& setup) {
                 setup.material->transparent = true;
                 setup.material->side = DoubleSide;
             },
             nullptr, nullptr,
             [](Setup&, const std::vector<Calls>& between, const Calls& draws) {
                 ASSERT_EQ(draws.size(), 6u);
                 for (size_t i = 0; i < between.size(); ++i) {
                     SCOPED_TRACE(i);
                     EXPECT_TRUE(
                             hasCall(between[i], i % 2 == 0 ? "cullFace(1029)" : "cullFace(1028)"));
                 }
             }},
            {"the target switched by the hook", nullptr, nullptr,
             [&](Setup&) { renderer->setRenderTarget(second); },
             [](Setup&, const std::vector<Calls>& between, const Calls&) {
                 EXPECT_TRUE(hasCall(between[0], "bindFramebuffer"));
             }},
            {"a nested render of the material from another camera", nullptr, nullptr,
             [&](Setup& setup) {
                 auto inner = std::make_shared<Scene>();
                 inner->add(std::make_shared<Mesh>(setup.meshes[0]->geometry,
                                                   kit::Value(setup.material)));
                 auto other = std::make_shared<OrthographicCamera>(-2, 2, 2, -2, 0.1, 10);
                 other->position().z = 5;
                 renderer->render(inner, other);
             },
             [&](Setup& setup, const std::vector<Calls>& between, const Calls& draws) {
                 // The outer second draw follows the nested one, and sends its camera again.
                 ASSERT_EQ(draws.size(), 4u);
                 const uint32_t program =
                         *renderer->properties->get(setup.material).currentProgram->program;
                 const int32_t projection =
                         realContext()->getUniformLocation(program, "projectionMatrix");
                 EXPECT_TRUE(hasCall(between[1],
                                     "uniformMatrix4fv(" + std::to_string(projection) + ","));
             }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        renderer->setRenderTarget(target);
        renderer->localClippingEnabled = false;
        scene = std::make_shared<Scene>();
        Setup setup;
        setup.material = std::make_shared<MeshBasicMaterial>();
        auto shared = geometryOf(kLowerLeft);
        for (size_t i = 0; i < 3; ++i) {
            setup.meshes[i] = std::make_shared<Mesh>(shared, kit::Value(setup.material));
            setup.meshes[i]->renderOrder = static_cast<int64_t>(i);
        }
        if (row.arrange) {
            row.arrange(setup);
        }
        for (size_t i = 0; i < 3; ++i) {
            setup.meshes[i]->material = kit::Value(setup.material);
            setup.meshes[i]->position().x += 0.1 * static_cast<double>(i);
            scene->add(setup.meshes[i]);
        }
        {
            kit::ConsoleCapture quiet;
            render();
            if (row.afterFirst) {
                row.afterFirst(setup);
            }
            // Only where the row has one: a hook is code of the game's own, after which a draw
            // checks everything again anyway.
            bool hooked = false;
            if (row.hook) {
                setup.meshes[1]->onBeforeRender() = [&](const BeforeRenderArgs&) {
                    if (!hooked) {
                        hooked = true;
                        row.hook(setup);
                    }
                };
            }
            gl->clear();
            render();
        }
        const std::vector<Calls> between = betweenDraws();
        ASSERT_GE(between.size(), 2u);
        row.check(setup, between, draws());
        expectUnwound();
    }
    renderer->setRenderTarget(target);
    second->dispose();
}

// Two meshes share a geometry whose upload callback disposes it while the first is walked: the
// second brings it up to date again (registered anew) and both are drawn.
TEST_F(FrameTest, AGeometryDisposedByItsUploadIsBroughtUpToDateForTheNextNode) {
    auto geometry = geometryOf(kLowerLeft);
    BufferGeometry* raw = geometry.get();
    bool disposed = false;
    (*geometry->attributes.find("position"))->onUploadCallback = [raw, &disposed] {
        if (!disposed) {
            disposed = true;
            raw->dispose();
        }
    };
    auto material = tinted(1, 0, 0);
    auto first = std::make_shared<Mesh>(geometry, kit::Value(material));
    auto second = std::make_shared<Mesh>(geometry, kit::Value(material));
    second->position().x = 1;
    scene->add(first);
    scene->add(second);
    renderer->info->autoReset = false;
    kit::ConsoleCapture console;
    render();
    EXPECT_TRUE(disposed);
    EXPECT_EQ(renderer->info->memory.geometries, 1);
    EXPECT_EQ(calls(), 2);
    EXPECT_EQ(read().pixel(8, 55), kRed);
    EXPECT_EQ(read().pixel(40, 55), kRed);
    expectUnwound();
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
