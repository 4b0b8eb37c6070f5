// The shadow pass through the renderer's own frame: its switches and size limit read without
// pixels, then a spot light's shadow on a receiving plane and a point light's 4 x 2 tiles read
// back. Lit values are the Phong formula (albedo x (ambient + intensity x cos theta x cone)),
// within 2/255.
#include "lib3d/renderers/webgl/WebGLShadowMap.h"

#include "kit/Errors.h"
#include "lib3d/cameras/Camera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/lights/LightShadow.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshDepthMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/support/SceneDrawTest.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <optional>
#include <utility>
#include <vector>

namespace lib3d::test {
namespace {

constexpr int kSize = SceneDrawTest::kSize;
constexpr double kAlbedo = 0.5;
constexpr double kAmbient = 0.2;
constexpr double kSpot = 0.6;

std::pair<double, double> worldOf(int px, int py) {
    return {(px + 0.5) * 2.0 / kSize - 1.0, 1.0 - (py + 0.5) * 2.0 / kSize};
}

class WebGLShadowMapTest : public SceneDrawTest {
public:
    void SetUp() override {
        SceneDrawTest::SetUp();
        WebGLShadowMap& shadows = *renderer->shadowMap;
        shadows.enabled = true;
        shadows.autoUpdate = true;
        shadows.needsUpdate = false;
        shadows.type = PCFShadowMap;
        shadows._maxTextureSize = renderer->capabilities->maxTextureSize;
        renderer->info->autoReset = true;
    }

    std::shared_ptr<Mesh> box(double size, double x, double y, double z) {
        auto mesh = std::make_shared<Mesh>(std::make_shared<BoxGeometry>(size, size, size),
                                           kit::Value(std::make_shared<MeshBasicMaterial>()));
        mesh->position().set(x, y, z);
        mesh->castShadow = true;
        return mesh;
    }

    std::shared_ptr<Light> spot(int mapSize) {
        auto light = std::make_shared<SpotLight>(kit::Value(0xffffff));
        light->intensity = kSpot;
        light->angle = std::numbers::pi / 4;
        light->penumbra = 0.2;
        light->position().set(1.5, 0, 1.5);
        light->castShadow = true;
        light->shadow->mapSize.set(mapSize, mapSize);
        return light;
    }

    // A grey Phong plane at z = 0 that receives shadows, lit by an ambient light, and a box at
    // (0.5, 0, 0.5) whose shadow from a light at (1.5, 0, 1.5) falls around the origin (the box
    // itself is seen at x 0.4 to 0.6).
    void addPlaneAndBox() {
        auto plane = std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2),
                                            kit::Value(std::make_shared<MeshPhongMaterial>()));
        auto& material = *plane->material.get<MeshPhongMaterial>();
        material.color->setRGB(kAlbedo, kAlbedo, kAlbedo);
        material.setSpecular(std::make_shared<math::Color>(0, 0, 0));
        plane->receiveShadow = true;
        scene->add(plane);
        scene->add(box(0.2, 0.5, 0, 0.5));
        auto ambient = std::make_shared<AmbientLight>(kit::Value(0xffffff));
        ambient->intensity = kAmbient;
        scene->add(ambient);
    }

    // Draws in a frame whose camera sees nothing (everything lies behind it), so that every draw
    // call counted belongs to the shadow pass.
    double shadowDrawCalls() {
        renderer->info->autoReset = false;
        renderer->info->reset();
        camera->position().set(0, 0, -5);
        renderer->setRenderTarget(target);
        renderer->render(scene, camera);
        renderer->info->autoReset = true;
        return renderer->info->render.calls;
    }
};

TEST_F(WebGLShadowMapTest, SwitchesDecideWhetherThePassRuns) {
    auto light = spot(16);
    scene->add(light);
    scene->add(box(0.2, 0, 0, 0.5));

    // Off: no map, no draw, the request kept.
    renderer->shadowMap->enabled = false;
    renderer->shadowMap->needsUpdate = true;
    EXPECT_EQ(shadowDrawCalls(), 0);
    EXPECT_EQ(light->shadow->map, nullptr);
    EXPECT_TRUE(renderer->shadowMap->needsUpdate);

    // Not updating automatically: one pass for the request, none after it.
    renderer->shadowMap->enabled = true;
    renderer->shadowMap->autoUpdate = false;
    EXPECT_EQ(shadowDrawCalls(), 1);
    EXPECT_FALSE(renderer->shadowMap->needsUpdate);
    ASSERT_NE(light->shadow->map, nullptr);
    EXPECT_EQ(shadowDrawCalls(), 0);

    renderer->shadowMap->setProperty("needsUpdate", true);
    EXPECT_EQ(shadowDrawCalls(), 1);
    EXPECT_THROW(renderer->shadowMap->setProperty("needsUpdate", 1.0), kit::TypeError);
}

TEST_F(WebGLShadowMapTest, EmptyLightListTouchesNoState) {
    renderer->setRenderTarget(target);
    renderer->state->setBlending(1);
    renderer->shadowMap->render({}, *scene, *camera);
    EXPECT_EQ(renderer->state->currentBlending, 1);
    EXPECT_EQ(renderer->getRenderTarget(), target);
    renderer->state->setBlending(0);
}

TEST_F(WebGLShadowMapTest, PointLightMapLimitedByTheTextureSize) {
    renderer->shadowMap->_maxTextureSize = 1024;
    auto light = std::make_shared<PointLight>(kit::Value(0xffffff));
    light->castShadow = true;
    light->name = "lamp";
    scene->add(light);
    shadowDrawCalls();
    ASSERT_NE(light->shadow->map, nullptr);
    EXPECT_EQ(light->shadow->map->width, 1024);
    EXPECT_EQ(light->shadow->map->height, 1024);
    EXPECT_EQ(light->shadow->mapSize.x, 256);
    EXPECT_EQ(light->shadow->mapSize.y, 512);
    EXPECT_EQ(light->shadow->map->texture->name, "lamp.shadowMap");

    auto unnamed = spot(8);
    scene->add(unnamed);
    shadowDrawCalls();
    ASSERT_NE(unnamed->shadow->map, nullptr);
    EXPECT_EQ(unnamed->shadow->map->texture->name, ".shadowMap");
}

TEST_F(WebGLShadowMapTest, DepthMaterialSwapsSides) {
    struct Case {
        int side;
        std::optional<int> shadowSide;
        int drawn;
    };
    auto light = spot(8);
    auto mesh = box(1, 0, 0, 0);
    for (const Case& c :
         {Case{0, {}, 1}, Case{1, {}, 0}, Case{2, {}, 2}, Case{0, 2, 2}, Case{2, 0, 0}}) {
        SCOPED_TRACE(c.side);
        MeshBasicMaterial material;
        material.side = c.side;
        material.shadowSide = c.shadowSide;
        material.wireframe = true;
        auto drawn = renderer->shadowMap->getDepthMaterial(*mesh, material, *light, 1, 10);
        EXPECT_EQ(drawn->side, c.drawn);
        EXPECT_TRUE(drawn->wireframe);
        EXPECT_EQ(drawn, renderer->shadowMap->getDepthMaterial(*mesh, material, *light, 1, 10));
    }
}

TEST_F(WebGLShadowMapTest, CastersFoundThroughTheirParents) {
    scene->add(spot(16));
    auto parent = box(0.2, 0, 0, 0.5);
    parent->castShadow = false;
    auto child = box(0.2, 0, 0.3, 0);
    parent->add(child);
    scene->add(parent);
    EXPECT_EQ(shadowDrawCalls(), 1);
    parent->visible = false;
    EXPECT_EQ(shadowDrawCalls(), 0);
}

TEST_F(WebGLShadowMapTest, AFailingPassRestoresTheTargetAndUnwindsTheFrame) {
    auto light = spot(16);
    light->shadow->camera = nullptr;
    scene->add(light);
    renderer->setRenderTarget(target);
    EXPECT_THROW(renderer->render(scene, camera), kit::StateError);
    EXPECT_EQ(renderer->getRenderTarget(), target);
    EXPECT_EQ(renderer->currentRenderState, nullptr);
    EXPECT_TRUE(renderer->renderStateStack.empty());
}

// Both programs of the variance blur pair build.
TEST_F(WebGLShadowMapTest, VarianceBlurProgramsBuild) {
    WebGLShadowMap& shadows = *renderer->shadowMap;
    for (const auto& material : {shadows._vsmVerticalMaterial, shadows._vsmHorizontalMaterial}) {
        scene->add(std::make_shared<Mesh>(shadows._fullScreenTriangle, kit::Value(material)));
    }
    ASSERT_NO_THROW(renderer->compile(scene, camera));
    for (const auto& material : {shadows._vsmVerticalMaterial, shadows._vsmHorizontalMaterial}) {
        const auto& program =
                renderer->properties->get(std::shared_ptr<Material>(material)).currentProgram;
        ASSERT_NE(program, nullptr);
        EXPECT_TRUE(program->program.has_value());
    }
}

// A spot light (the game's caster kind) over a receiving plane with a box between them: the umbra
// is the ambient term alone, a lit point the full Phong value, and the shadow factor falls
// monotonically across the edge. With shadows off the same point is lit and no map is made.
TEST_F(WebGLShadowMapTest, SpotLightShadowOnAPlane) {
    for (const bool enabled : {false, true}) {
        SCOPED_TRACE(enabled);
        SetUp();
        renderer->shadowMap->enabled = enabled;
        addPlaneAndBox();
        auto light = spot(512);
        scene->add(light);

        const Image image = render();
        const auto full = [&](double x, double y) {
            const double lx = 1.5 - x, ly = -y, lz = 1.5;
            const double length = std::sqrt(lx * lx + ly * ly + lz * lz);
            const double cosAxis = (lx + lz) / std::sqrt(2.0) / length;
            const double coneCos = std::cos(std::numbers::pi / 4);
            const double penumbraCos = std::cos(std::numbers::pi / 4 * 0.8);
            const double t = std::clamp((cosAxis - coneCos) / (penumbraCos - coneCos), 0.0, 1.0);
            const double cone = t * t * (3 - 2 * t);
            return kAlbedo * (kAmbient + kSpot * lz / length * cone);
        };
        const auto value = [&](int px, int py) { return image.at(px, py)[0] / 255.0; };

        // The umbra at the origin, a lit point away from the shadow.
        const int centre = kSize / 2;
        const auto [ux, uy] = worldOf(centre, centre);
        const double umbra = enabled ? kAlbedo * kAmbient : full(ux, uy);
        EXPECT_NEAR(value(centre, centre) * 255, umbra * 255, 2);
        const auto [lx, ly] = worldOf(8, 8);
        EXPECT_NEAR(value(8, 8) * 255, full(lx, ly) * 255, 2);
        EXPECT_EQ(light->shadow->map != nullptr, enabled);
        if (!enabled) {
            continue;
        }
        // From the lit side (x = -0.9) into the umbra, the lit fraction only falls (2/255 of
        // the light's term is about 0.03 of it).
        double previous = 1.03;
        for (int px = 1; px <= centre; ++px) {
            const auto [x, y] = worldOf(px, centre);
            const double lit = full(x, y);
            const double fraction =
                    (value(px, centre) - kAlbedo * kAmbient) / (lit - kAlbedo * kAmbient);
            EXPECT_LE(fraction, previous + 0.03) << "pixel " << px;
            previous = std::min(previous, fraction);
        }
        EXPECT_LT(previous, 0.05);
    }
}

// The shadow switch flipped between frames of one scene: the umbra at the origin shows on the
// frames drawn with shadows and only there, both ways (the lit value there is well above the
// umbra's, by far more than the 2/255 the shading may round by).
TEST_F(WebGLShadowMapTest, ShadowsSwitchedBetweenFramesFollow) {
    addPlaneAndBox();
    scene->add(spot(512));
    const int centre = kSize / 2;
    const double umbra = kAlbedo * kAmbient * 255;
    for (const bool enabled : {false, true, false, true}) {
        SCOPED_TRACE(enabled);
        renderer->shadowMap->enabled = enabled;
        const double value = render().at(centre, centre)[0];
        if (enabled) {
            EXPECT_NEAR(value, umbra, 2);
        } else {
            EXPECT_GT(value, umbra + 20);
        }
    }
}

// A point light's six faces on a 4 x 2 grid: the tile of the face that looks down at the box reads
// back non-white at its centre, every other tile centre white (nothing else casts).
TEST_F(WebGLShadowMapTest, PointLightTilesHoldTheBox) {
    auto light = std::make_shared<PointLight>(kit::Value(0xffffff));
    light->castShadow = true;
    light->shadow->mapSize.set(32, 32);
    light->position().set(0, 0, 2);
    scene->add(light);
    scene->add(box(1, 0, 0, 0));
    shadowDrawCalls();
    ASSERT_NE(light->shadow->map, nullptr);
    auto map = std::static_pointer_cast<WebGLRenderTarget>(light->shadow->map);
    ASSERT_EQ(map->width, 128);
    ASSERT_EQ(map->height, 64);
    const Image image =
            readPixels(*renderer->state, renderer->properties->get(map).webglFramebuffer->at(0),
                       map->width, map->height);

    int down = -1;
    for (int64_t vp = 0; vp < light->shadow->viewportCount; ++vp) {
        light->shadow->updateMatrices(*light, vp);
        const auto& m = light->shadow->camera->matrixWorld.elements;
        // The camera looks along its -Z: the third column, negated.
        if (-m[10] < -0.99) {
            down = static_cast<int>(vp);
        }
    }
    ASSERT_GE(down, 0);
    for (int64_t vp = 0; vp < 8; ++vp) {
        SCOPED_TRACE(vp);
        // Tiles counted from the bottom-left in GL; rows of the image start at the top.
        const int tx = static_cast<int>(vp % 4), ty = static_cast<int>(vp / 4);
        int px = tx * 32 + 16, py = 64 - 1 - (ty * 32 + 16);
        if (vp < light->shadow->viewportCount) {
            const auto& v = light->shadow->viewports[static_cast<size_t>(vp)];
            px = static_cast<int>(((v.x + v.z / 2) * 32).toDouble());
            py = 64 - 1 - static_cast<int>(((v.y + v.w / 2) * 32).toDouble());
        }
        const uint8_t* c = image.at(px, py);
        const bool white = c[0] == 255 && c[1] == 255 && c[2] == 255 && c[3] == 255;
        EXPECT_EQ(white, vp != down);
    }
}

// A spot light with distance 0 (no cut-off) casts its shadow from a camera that keeps its own far
// plane; a distance sets the far plane, and one set back to none or 0 gives the own far back. A
// point light's six faces do the same.
TEST_F(WebGLShadowMapTest, DistanceZeroKeepsTheShadowCameraFar) {
    addPlaneAndBox();
    auto light = spot(512);
    light->distance = 0.0;
    scene->add(light);
    const Image image = render();
    EXPECT_NEAR(image.at(kSize / 2, kSize / 2)[0], kAlbedo * kAmbient * 255, 2);
    EXPECT_EQ(light->shadow->camera->far(), 500);

    const std::vector<std::pair<std::optional<double>, double>> steps{
            {2.5, 2.5}, {std::nullopt, 500}, {2.5, 2.5}, {0.0, 500}};
    for (const auto& [distance, far] : steps) {
        light->distance = distance;
        render();
        EXPECT_EQ(light->shadow->camera->far(), far);
    }

    PointLight point(kit::Value(0xffffff));
    point.updateMatrixWorld();
    for (const auto& [distance, far] : std::vector<std::pair<std::optional<double>, double>>{
                 {0.0, 500}, {3.0, 3.0}, {0.0, 500}}) {
        point.distance = distance;
        point.shadow->updateMatrices(point, 4);
        EXPECT_EQ(point.shadow->camera->far(), far);
    }
    // A camera put in while a distance applies keeps its own far once the distance goes.
    point.distance = 3.0;
    point.shadow->updateMatrices(point, 4);
    point.shadow->camera = std::make_shared<PerspectiveCamera>(90, 1, 0.5, 20);
    point.distance = std::nullopt;
    point.shadow->updateMatrices(point, 4);
    EXPECT_EQ(point.shadow->camera->far(), 20);
}

// Variance shadows of a directional light darken the umbra as the other types do (the same plane
// and box, the light along (1, 0, 1)); a lit point keeps the full Phong value. The pass's shared
// depth material, kept by the renderer from type to type, draws with the program of each.
TEST_F(WebGLShadowMapTest, DirectionalLightShadowOfEachType) {
    for (const int type : {PCFShadowMap, PCFSoftShadowMap, VSMShadowMap}) {
        SCOPED_TRACE(type);
        SetUp();
        renderer->shadowMap->type = type;
        addPlaneAndBox();
        auto light = std::make_shared<DirectionalLight>(kit::Value(0xffffff));
        light->intensity = kSpot;
        light->position().set(1.5, 0, 1.5);
        light->castShadow = true;
        scene->add(light);

        const Image image = render();
        EXPECT_NEAR(image.at(kSize / 2, kSize / 2)[0], kAlbedo * kAmbient * 255, 2);
        EXPECT_NEAR(image.at(8, 8)[0], kAlbedo * (kAmbient + kSpot / std::sqrt(2.0)) * 255, 2);
        const auto& depthProgram =
                renderer->properties
                        ->get(std::shared_ptr<Material>(renderer->shadowMap->_depthMaterial))
                        .currentProgram;
        ASSERT_NE(depthProgram, nullptr);
        EXPECT_EQ(depthProgram->parameters.shadowMapType, type);
        light->shadow->dispose();
    }
    renderer->shadowMap->type = PCFShadowMap;
}

// Casters of each side drawn in turn into one map: the pass's shared depth material takes the
// side of each, and draws each with the program of its side.
TEST_F(WebGLShadowMapTest, CastersOfEachSideDrawWithTheProgramOfTheirSide) {
    // The programs earlier tests left it go: the ones counted below are this frame's.
    renderer->shadowMap->_depthMaterial->dispose();
    auto light = spot(16);
    scene->add(light);
    const int sides[] = {FrontSide, DoubleSide, BackSide, FrontSide};
    for (size_t i = 0; i < std::size(sides); ++i) {
        auto caster = box(0.2, -0.5 + 0.3 * static_cast<double>(i), 0, 0.5);
        caster->material.get<Material>()->side = sides[i];
        caster->renderOrder = static_cast<int64_t>(i);
        scene->add(caster);
    }
    std::vector<std::string> reports;
    renderer->debug.onStaleDraw = [&](const std::string& report) { reports.push_back(report); };
    render();
    renderer->debug.onStaleDraw = nullptr;
    EXPECT_TRUE(reports.empty()) << (reports.empty() ? "" : reports[0]);
    // Back faces for the front-sided casters, both for the double-sided one, front faces for the
    // back-sided one.
    const MaterialProperties& depth = renderer->properties->get(
            std::shared_ptr<Material>(renderer->shadowMap->_depthMaterial));
    ASSERT_TRUE(depth.programs.has_value());
    EXPECT_EQ(depth.programs->size(), 3u);
    light->shadow->dispose();
}

} // namespace
} // namespace lib3d::test
