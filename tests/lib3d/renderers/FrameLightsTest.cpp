// The renderer's lights on the real context: a new light resolving every material with a lights
// entry again, a light walking across the view's edge with every program kept, and the unlit
// entries that fill the light counts up to a step, which change no pixel (and, without shadows,
// are not even read), also in a shader material that does not say where the lit lights end.
#include "kit/Console.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/geometries/SphereGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/lights/LightShadow.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/shaders/ShaderLib.h"
#include "lib3d/renderers/support/FrameTest.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLRenderStates.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"

#include <functional>
#include <numbers>
#include <vector>

namespace lib3d::test {
namespace {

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

// A ground, a Phong and a physical ball, an ambient light, a plain point light (a torch),
// a point light with a cut-off, a spot light and a directional light; the torch, the spot and the
// balls cast shadows when `shadows` (the caller turns the shadow map on). Gives the two lights that
// hold shadow maps.
std::vector<std::shared_ptr<Light>> addLitScene(Scene& scene, bool shadows) {
    auto ground = std::make_shared<Mesh>(
            std::make_shared<PlaneGeometry>(6, 6),
            kit::Value(std::make_shared<MeshStandardMaterial>(kit::Map{
                    {"color", kit::Value(0xc0a080)}, {"roughness", 0.4}, {"metalness", 0.2}})));
    ground->rotateX(-std::numbers::pi / 2);
    ground->receiveShadow = shadows;
    scene.add(ground);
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
        ball->castShadow = shadows;
        ball->receiveShadow = shadows;
        scene.add(ball);
        x += 1.4;
    }
    auto ambient = std::make_shared<AmbientLight>(kit::Value(0x202020));
    auto torch = std::make_shared<PointLight>(kit::Value(0xffa500));
    torch->position().set(-1.5, 1, 1);
    torch->castShadow = shadows;
    auto near = std::make_shared<PointLight>(kit::Value(0x6cd5fb));
    near->position().set(1.2, 0.3, 1);
    near->distance = 2.0;
    near->decay = 1;
    auto spot = std::make_shared<SpotLight>(kit::Value(0xffffff));
    spot->position().set(0, 3, 1);
    spot->angle = 0.6;
    spot->penumbra = 0.5;
    spot->castShadow = shadows;
    auto sun = std::make_shared<DirectionalLight>(kit::Value(0x404040));
    sun->position().set(1, 2, 1);
    for (const std::shared_ptr<Object3D>& light :
         std::initializer_list<std::shared_ptr<Object3D>>{ambient, torch, near, spot, sun}) {
        scene.add(light);
    }
    return {torch, spot};
}

// The pictures of `scene` with the lights counted exactly and filled up to steps of four, in both
// falloff models: each pair must be the same byte for byte, and lit (the ground under the spot
// brighter than its far corner). `draw` renders and reads the picture back; `beforeFilled` runs
// before each filled render.
void expectFillersChangeNoPixel(WebGLRenderer& renderer, Scene& scene,
                                const std::function<Image()>& draw, int64_t pointShadows,
                                int64_t spotShadows, const std::function<void()>& beforeFilled) {
    const LightCountSteps exact{1, 1, false};
    const LightCountSteps filled{4, 4, false};
    for (const bool physical : {false, true}) {
        SCOPED_TRACE(physical ? "physical falloff" : "legacy falloff");
        renderer.physicallyCorrectLights = physical;
        std::vector<Image> images;
        for (const LightCountSteps& steps : {exact, filled}) {
            renderer.lightCountSteps = steps;
            if (&steps != &exact) {
                beforeFilled();
            }
            images.push_back(draw());
            const LightCounts& counts = renderer.renderStates->get(scene).lights.state.hash;
            EXPECT_EQ(counts.pointLength, steps.point == 1 ? 2 : 4);
            EXPECT_EQ(counts.spotLength, steps.spot == 1 ? 1 : 4);
            EXPECT_EQ(counts.numPointShadows, pointShadows);
            EXPECT_EQ(counts.numSpotShadows, spotShadows);
        }
        EXPECT_TRUE(images[0].pixels == images[1].pixels);
        EXPECT_GT(images[0].pixel(32, 40)[0], images[0].pixel(2, 2)[0] + 20);
    }
}

std::shared_ptr<PerspectiveCamera> litSceneView() {
    auto view = std::make_shared<PerspectiveCamera>(50, 1, 0.1, 20);
    view->position().set(0, 1.5, 4);
    view->lookAt(math::Vector3(0, 0, 0));
    return view;
}

// The light counts filled up to a step with unlit entries change no pixel: the lit materials'
// programs loop over two more point lights and three more spot lights, black ones, beside
// shadow-casting point and spot lights, a plain point light with a cut-off and a directional light,
// in both falloff models. The picture is the one drawn with the lights counted exactly, byte for
// byte.
TEST_F(FrameTest, UnlitEntriesChangeNoPixel) {
    renderer->shadowMap->enabled = true;
    const std::vector<std::shared_ptr<Light>> casters = addLitScene(*scene, true);
    const std::shared_ptr<PerspectiveCamera> view = litSceneView();
    const auto draw = [&] {
        renderer->render(scene, view);
        return read();
    };
    expectFillersChangeNoPixel(*renderer, *scene, draw, 1, 1, [] {});
    for (const std::shared_ptr<Light>& light : casters) {
        light->shadow->dispose();
    }
}

// Without shadows of their kind, the programs' point and spot loops stop at the lit lights and
// never read the entries past them: with those entries made white, the picture is still the one
// drawn with the lights counted exactly.
TEST_F(FrameTest, LoopsWithoutShadowsStopAtTheLitLights) {
    addLitScene(*scene, false);
    const std::shared_ptr<PerspectiveCamera> view = litSceneView();
    renderer->render(scene, view);
    WebGLLights& lights = renderer->renderStates->get(*scene).lights;
    const auto draw = [&] {
        renderer->render(scene, view);
        return read();
    };
    expectFillersChangeNoPixel(*renderer, *scene, draw, 0, 0, [&] {
        lights.unlitPoint->color.setRGB(1, 1, 1);
        lights.unlitSpot->color.setRGB(1, 1, 1);
        lights.unlitSpot->coneCos = -1;
        lights.unlitSpot->penumbraCos = -1;
    });
}

// A shader material written to the light uniforms without `litLights` (the built-in Phong texts
// and their uniforms, that one left out) draws its point and spot lights: its loops run over every
// light it declares, the black fillers of stepped counts too, which add nothing. Its pictures, with
// the lights counted exactly and in steps, are the ones of the same material with `litLights`.
TEST_F(FrameTest, AShaderMaterialWithoutLitLightsDrawsItsLights) {
    addLitScene(*scene, false);
    const std::shared_ptr<PerspectiveCamera> view = litSceneView();
    const std::shared_ptr<const ShaderLibEntry>& phong = *ShaderLib().find("phong");
    const auto shaderMaterial = [&](bool withLitLights) {
        auto material = std::make_shared<ShaderMaterial>();
        material->vertexShader = phong->vertexShader();
        material->fragmentShader = phong->fragmentShader();
        material->uniforms = cloneUniforms(phong->uniforms);
        if (!withLitLights) {
            material->uniforms.erase("litLights");
        }
        material->lights = true;
        return material;
    };
    // The ground, under every light.
    const std::shared_ptr<Object3D>& ground = scene->children()[0];
    const auto draw = [&](const std::shared_ptr<Material>& material, const LightCountSteps& steps) {
        ground->material = kit::Value(material);
        renderer->lightCountSteps = steps;
        renderer->render(scene, view);
        return read();
    };
    const std::shared_ptr<ShaderMaterial> with = shaderMaterial(true);
    const std::shared_ptr<ShaderMaterial> without = shaderMaterial(false);
    const Image reference = draw(with, LightCountSteps{1, 1, false});
    kit::ConsoleCapture console;
    for (const LightCountSteps& steps :
         {LightCountSteps{1, 1, false}, LightCountSteps{4, 4, false}}) {
        SCOPED_TRACE(steps.point);
        EXPECT_TRUE(draw(without, steps).pixels == reference.pixels);
        EXPECT_TRUE(draw(with, steps).pixels == reference.pixels);
    }
    EXPECT_EQ(console.lines(), std::vector<std::string>{});
    // The spot does light the ground: under it, brighter than the far corner.
    EXPECT_GT(reference.pixel(32, 40)[0], reference.pixel(2, 2)[0] + 20);
}

// Many point and spot lights, no shadows, counted exactly and in steps of several sizes, in both
// falloff models: each lit material's pictures are the same byte for byte, though the programs
// differ in their arrays' sizes (a light is drawn by the same code whatever the count).
TEST_F(FrameTest, SteppedCountsDrawTheExactCountsPicture) {
    struct Lights {
        int points;
        int spots;
    };
    const Lights lightSets[] = {{4, 2}, {9, 5}};
    const LightCountSteps stepSets[] = {{8, 3, false}, {3, 2, false}, {5, 2, false}};
    const kit::Value materials[] = {
            kit::Value(std::make_shared<MeshStandardMaterial>(kit::Map{
                    {"color", kit::Value(0xc0a080)}, {"roughness", 0.4}, {"metalness", 0.2}})),
            kit::Value(std::make_shared<MeshPhongMaterial>(
                    kit::Map{{"color", kit::Value(0x80c0ff)}, {"shininess", 30.0}})),
            kit::Value(std::make_shared<MeshPhysicalMaterial>(
                    kit::Map{{"color", kit::Value(0xff8060)}, {"clearcoat", 0.5}})),
    };
    const std::shared_ptr<PerspectiveCamera> view = litSceneView();
    for (const Lights& set : lightSets) {
        auto lit = std::make_shared<Scene>();
        auto ground = std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(6, 6));
        ground->rotateX(-std::numbers::pi / 2);
        lit->add(ground);
        auto ball = std::make_shared<Mesh>(std::make_shared<SphereGeometry>(0.6, 24, 12));
        ball->position().set(0.3, 0.6, 0.5);
        lit->add(ball);
        for (int i = 0; i < set.points; ++i) {
            auto light = std::make_shared<PointLight>(kit::Value(0x402010 * (i % 3 + 1)));
            light->position().set(-2.5 + 0.6 * i, 0.4 + 0.1 * i, 1.5 - 0.3 * i);
            light->distance = i % 2 == 0 ? 3.0 : 0.0;
            lit->add(light);
        }
        for (int i = 0; i < set.spots; ++i) {
            auto light = std::make_shared<SpotLight>(kit::Value(0x203040 * (i % 2 + 1)));
            light->position().set(-1.5 + 0.8 * i, 2.5, 1);
            light->angle = 0.5;
            light->penumbra = 0.3 * i;
            lit->add(light);
        }
        for (const kit::Value& material : materials) {
            ground->material = material;
            ball->material = material;
            for (const bool physical : {false, true}) {
                renderer->physicallyCorrectLights = physical;
                renderer->lightCountSteps = LightCountSteps{1, 1, false};
                renderer->render(lit, view);
                const Image exact = read();
                for (const LightCountSteps& steps : stepSets) {
                    SCOPED_TRACE(std::to_string(set.points) + " points, " +
                                 std::to_string(set.spots) + " spots, " +
                                 material.get<Material>()->type + (physical ? ", physical" : "") +
                                 ", steps " + std::to_string(steps.point) + "/" +
                                 std::to_string(steps.spot) + (steps.hold ? " held" : ""));
                    renderer->lightCountSteps = steps;
                    renderer->render(lit, view);
                    const LightCounts& counts = renderer->renderStates->get(*lit).lights.state.hash;
                    EXPECT_GT(counts.pointLength + counts.spotLength, set.points + set.spots);
                    EXPECT_TRUE(read().pixels == exact.pixels);
                }
            }
        }
    }
}

} // namespace
} // namespace lib3d::test
