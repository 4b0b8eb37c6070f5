// The renderer's frame on the real context, as a list is made and drawn: first pixels of a shader
// material and of a new renderer, what the walk puts into the lists (visibility, layers, material
// lists, draw spans and groups, wireframe), broken objects, the faces drawn (double-sided
// transparency, mirrored objects), callbacks and nested render or compile calls, the calls held
// while a list is drawn, how a render call unwinds when something throws, what a gone scene or a
// root that is no scene leaves held, and a new renderer on a context another one used.
#include "gl/openGL/GlEntryPoints.h"
#include "kit/Console.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/lights/LightShadow.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/objects/SkinnedMesh.h"
#include "lib3d/renderers/support/FrameTest.h"
#include "lib3d/renderers/webgl/WebGLBindingStates.h"
#include "lib3d/renderers/webgl/WebGLRenderLists.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <array>
#include <functional>
#include <limits>
#include <numbers>
#include <stdexcept>

namespace lib3d::test {
namespace {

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

// Drawing ahead draws every material of the graph once, hidden nodes and a material list's groups
// too, a few vertices each (back then front for double-sided transparency), into the current target
// alone, and leaves the draw spans and the render stacks as they were.
TEST_F(FrameTest, DrawingAheadDrawsEveryMaterialOnceIntoTheCurrentTargetAlone) {
    std::vector<double> positions;
    for (int i = 0; i < 4; ++i) {
        positions.insert(positions.end(), kLowerLeft.begin(), kLowerLeft.end());
    }
    auto red = tinted(1, 0, 0);
    auto whole = meshOf(positions, red);
    auto hidden = meshOf(kUpperRight, tinted(0, 1, 0));
    hidden->visible = false;
    auto glass = tinted(0, 0, 1);
    glass->transparent = true;
    glass->side = DoubleSide;
    auto grouped = meshOf(positions, kit::List{tinted(1, 1, 0), tinted(0, 1, 1)});
    grouped->geometry->groups.push_back({0, 3, 0});
    grouped->geometry->groups.push_back({6, 9, 1});
    grouped->visible = false;
    scene->add(whole);
    scene->add(hidden);
    scene->add(meshOf(kUpperRight, glass));
    scene->add(grouped);
    render();
    const Image frame = read();
    auto small = std::make_shared<WebGLRenderTarget>(1, 1);
    renderer->setRenderTarget(small);
    gl->clear();
    renderer->drawAhead(scene, camera);
    EXPECT_EQ(draws(),
              (Calls{"drawArrays(4, 0, 6)", "drawArrays(4, 0, 3)", "drawArrays(4, 0, 3)",
                     "drawArrays(4, 0, 3)", "drawArrays(4, 0, 3)", "drawArrays(4, 6, 6)"}));
    EXPECT_EQ(whole->geometry->drawSpan.count, std::numeric_limits<int64_t>::max());
    EXPECT_EQ(grouped->geometry->drawSpan.count, std::numeric_limits<int64_t>::max());
    expectUnwound();
    renderer->setRenderTarget(target);
    EXPECT_EQ(read().pixels, frame.pixels);

    // In parts: a node like one listed already (the same material and vertex layout) is not
    // listed, and one taken out of the graph after the listing is passed over.
    scene->add(meshOf(positions, red));
    const std::vector<std::shared_ptr<Object3D>> nodes = renderer->drawnAhead(*scene);
    EXPECT_EQ(nodes.size(), 4u);
    scene->remove(hidden.get());
    renderer->setRenderTarget(small);
    gl->clear();
    size_t next = 0;
    std::vector<size_t> parts;
    while (next < nodes.size()) {
        next = renderer->drawAhead(scene, camera, nodes, next, [] { return false; });
        parts.push_back(draws().size());
    }
    EXPECT_EQ(parts, (std::vector<size_t>{1, 1, 3, 5}));
    expectUnwound();
    small->dispose();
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

} // namespace
} // namespace lib3d::test
