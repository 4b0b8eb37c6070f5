// The mirror, the refractor and the flowing water: their passes by formula, the renderer's state
// after each pass, the frame rules (no nesting, unwinding, degenerate planes) and the flow clock.
#include "EffectsFixture.h"
#include "effects/EffectsState.h"
#include "effects/Reflector.h"
#include "effects/Refractor.h"
#include "effects/Water.h"
#include "engine/Space.h"
#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLShadowMap.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <cmath>
#include <numbers>

namespace effects::test {
namespace {

constexpr int kSize = 32;

double overlay(double b, double c) {
    return b < 0.5 ? 2 * b * c : 1 - 2 * (1 - b) * (1 - c);
}

std::shared_ptr<lib3d::Mesh> quad(double w, double h, const lib3d::Color& colour) {
    auto material = std::make_shared<lib3d::MeshBasicMaterial>(
            kit::Map{{"color", kit::Value(std::make_shared<lib3d::Color>(colour))}});
    material->side = lib3d::DoubleSide;
    return std::make_shared<lib3d::Mesh>(
            std::make_shared<lib3d::PlaneGeometry>(w, h),
            kit::Value(std::static_pointer_cast<lib3d::Material>(material)));
}

std::shared_ptr<lib3d::PerspectiveCamera> cameraAt(double z) {
    auto camera = std::make_shared<lib3d::PerspectiveCamera>(50, 1, 0.1, 100);
    camera->position().set(0, 0, z);
    camera->lookAt(lib3d::Vector3(0, 0, 0));
    camera->updateMatrixWorld();
    return camera;
}

// The colour texture of a surface's target, read through a plain framebuffer of our own.
Image readTarget(const std::shared_ptr<lib3d::WebGLRenderTarget>& target) {
    auto& r = renderer();
    const auto& record = r.properties->get(target);
    return lib3d::test::readPixels(*r.state, record.webglFramebuffer->at(0), target->width,
                                   target->height);
}

void expectPixel(const Image& image, int x, int y, const std::array<double, 3>& expected,
                 double tolerance) {
    SCOPED_TRACE(::testing::Message() << "pixel " << x << ", " << y);
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(image.at(x, y)[c], expected[c] * 255, tolerance * 255) << "channel " << c;
    }
}

class SurfacesTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        Effects::state().windowWidth = 160;
        Effects::state().windowHeight = 100;
    }
    std::shared_ptr<lib3d::Scene> scene = std::make_shared<lib3d::Scene>();
};

// A scene of one colour: every interior pixel of the mirror is overlay(scene colour, colour).
TEST_F(SurfacesTest, MirrorBlendsItsImageByOverlay) {
    const lib3d::Color k(0.2, 0.6, 0.9);
    scene->background = std::make_shared<lib3d::Color>(k);
    for (int hex : {0x7f7f7f, 0x404040}) {
        SCOPED_TRACE(hex);
        auto mirror = std::make_shared<Reflector>(
                std::make_shared<lib3d::PlaneGeometry>(4, 4),
                ReflectorOptions{.color = hex, .textureWidth = kSize, .textureHeight = kSize});
        scene->add(mirror);
        const Image image = render(scene, cameraAt(2), kSize, kSize);
        const lib3d::Color c = lib3d::Color::fromHex(hex);
        for (int p : {8, 16, 24}) {
            expectPixel(image, p, p, {overlay(k.r, c.r), overlay(k.g, c.g), overlay(k.b, c.b)},
                        2.0 / 255);
        }
        scene->remove(mirror);
        mirror->dispose();
    }
}

TEST_F(SurfacesTest, MirrorMaterialNames) {
    auto geometry = std::make_shared<lib3d::PlaneGeometry>(1, 1);
    Reflector plain(geometry, ReflectorOptions{.textureWidth = 4, .textureHeight = 4});
    EXPECT_EQ(plain.material.get<lib3d::Material>()->name, "ReflectorShader");
    EXPECT_EQ(plain.type, "Reflector");
    kit::Map shader = Reflector::reflectorShader();
    shader.erase("name");
    Reflector unnamed(geometry,
                      ReflectorOptions{.textureWidth = 4, .textureHeight = 4, .shader = shader});
    EXPECT_EQ(unnamed.material.get<lib3d::Material>()->name, "unspecified");
    // Each mirror has its own records.
    EXPECT_NE(plain.material.get<lib3d::Material>()->uniforms.find("color")->get(),
              unnamed.material.get<lib3d::Material>()->uniforms.find("color")->get());
    plain.dispose();
    unnamed.dispose();
}

// A green quad between the mirror plane and the mirrored camera is clipped away; the clip bias
// lowers the projection's e[10] by itself.
TEST_F(SurfacesTest, MirrorClipsAtItsPlane) {
    scene->background = std::make_shared<lib3d::Color>(1, 0, 0);
    auto mirror = std::make_shared<Reflector>(
            std::make_shared<lib3d::PlaneGeometry>(4, 4),
            ReflectorOptions{.textureWidth = kSize, .textureHeight = kSize});
    scene->add(mirror);
    auto behind = quad(8, 8, lib3d::Color(0, 1, 0));
    behind->position().set(0, 0, -1);
    scene->add(behind);
    auto camera = cameraAt(2);
    render(scene, camera, kSize, kSize);
    const Image reflection = readTarget(mirror->renderTarget);
    expectPixel(reflection, 16, 16, {1, 0, 0}, 1.0 / 255);

    const float unbiased = mirror->reflectionCamera->projectionMatrix.elements[10];
    auto biased = std::make_shared<Reflector>(
            std::make_shared<lib3d::PlaneGeometry>(4, 4),
            ReflectorOptions{.textureWidth = 4, .textureHeight = 4, .clipBias = 0.25});
    biased->updateMatrixWorld();
    biased->beforeRender(lib3d::BeforeRenderArgs{.camera = camera.get()});
    EXPECT_NEAR(biased->reflectionCamera->projectionMatrix.elements[10], unbiased - 0.25, 1e-6);
    mirror->dispose();
    biased->dispose();
}

// Behind the mirror: no pass, the target keeps its image; in the plane: a pass.
TEST_F(SurfacesTest, MirrorPassesOnlyFromTheFront) {
    auto mirror = std::make_shared<Reflector>(
            std::make_shared<lib3d::PlaneGeometry>(4, 4),
            ReflectorOptions{.textureWidth = kSize, .textureHeight = kSize});
    scene->add(mirror);
    scene->background = std::make_shared<lib3d::Color>(0, 0, 1);
    render(scene, cameraAt(2), kSize, kSize);
    scene->background = std::make_shared<lib3d::Color>(0, 1, 0);
    render(scene, cameraAt(-2), kSize, kSize);
    expectPixel(readTarget(mirror->renderTarget), 16, 16, {0, 0, 1}, 1.0 / 255);

    auto inPlane = std::make_shared<lib3d::PerspectiveCamera>(50, 1, 0.1, 100);
    inPlane->position().set(0, 0, 0);
    inPlane->lookAt(lib3d::Vector3(1, 0, 0));
    inPlane->updateMatrixWorld();
    mirror->updateMatrixWorld();
    auto& r = renderer();
    r.setRenderTarget(nullptr);
    mirror->beforeRender(
            lib3d::BeforeRenderArgs{.renderer = &r, .scene = scene.get(), .camera = inPlane.get()});
    EXPECT_FALSE(Effects::state().surfacePassRunning);
    expectPixel(readTarget(mirror->renderTarget), 16, 16, {0, 1, 0}, 1.0 / 255);
    mirror->dispose();
}

// A red wall behind the surface and a green quad in front of it: the refractor's target is red
// where the quad stands and the surface shows overlay(red, colour).
TEST_F(SurfacesTest, RefractorSeesOnlyWhatLiesBehind) {
    auto refractor = std::make_shared<Refractor>(
            std::make_shared<lib3d::PlaneGeometry>(4, 4),
            RefractorOptions{.textureWidth = kSize, .textureHeight = kSize});
    EXPECT_EQ(refractor->width, 160);
    EXPECT_EQ(refractor->height, 100);
    scene->add(refractor);
    auto wall = quad(20, 20, lib3d::Color(1, 0, 0));
    wall->position().set(0, 0, -1);
    scene->add(wall);
    auto front = quad(0.5, 0.5, lib3d::Color(0, 1, 0));
    front->position().set(0, 0, 1);
    scene->add(front);
    const Image image = render(scene, cameraAt(3), kSize, kSize);
    expectPixel(readTarget(refractor->renderTarget), 16, 16, {1, 0, 0}, 1.0 / 255);
    const lib3d::Color c = lib3d::Color::fromHex(0x7f7f7f);
    expectPixel(image, 4, 4, {overlay(1, c.r), overlay(0, c.g), overlay(0, c.b)}, 2.0 / 255);

    // A camera marked "refractor", or one behind the surface: no pass.
    wall->material.get<lib3d::Material>()->color->setRGB(0, 0, 1);
    auto marked = cameraAt(3);
    marked->userData().set("refractor", true);
    render(scene, marked, kSize, kSize);
    render(scene, cameraAt(-3), kSize, kSize);
    expectPixel(readTarget(refractor->renderTarget), 16, 16, {1, 0, 0}, 1.0 / 255);
    refractor->dispose();
}

// After a pass the renderer has its previous target, shadow switch and viewport, at pixel ratios
// 1 and 1.5, for both surfaces and a water.
TEST_F(SurfacesTest, PassesLeaveTheRendererAsTheyFoundIt) {
    auto& r = renderer();
    auto geometry = std::make_shared<lib3d::PlaneGeometry>(4, 4);
    auto mirror = std::make_shared<Reflector>(
            geometry, ReflectorOptions{.textureWidth = 8, .textureHeight = 8});
    auto refractor = std::make_shared<Refractor>(
            geometry, RefractorOptions{.textureWidth = 8, .textureHeight = 8});
    auto camera = cameraAt(2);
    auto other = std::make_shared<lib3d::WebGLRenderTarget>(300, 200);
    for (double ratio : {1.0, 1.5}) {
        r.setPixelRatio(ratio);
        for (auto target : {std::shared_ptr<lib3d::WebGLRenderTarget>(), other}) {
            for (lib3d::Object3D* surface : {static_cast<lib3d::Object3D*>(mirror.get()),
                                             static_cast<lib3d::Object3D*>(refractor.get())}) {
                SCOPED_TRACE(::testing::Message()
                             << "ratio " << ratio << (target ? " target" : " screen") << " "
                             << surface->type);
                r.setRenderTarget(target);
                r.shadowMap->autoUpdate = ratio == 1.0;
                const lib3d::Vector4 viewport = r.state->currentViewport;
                surface->updateMatrixWorld();
                surface->onBeforeRender()(lib3d::BeforeRenderArgs{
                        .renderer = &r, .scene = scene.get(), .camera = camera.get()});
                EXPECT_EQ(r.getRenderTarget(), target);
                EXPECT_EQ(r.shadowMap->autoUpdate, ratio == 1.0);
                EXPECT_TRUE(r.state->currentViewport.equals(viewport));
                EXPECT_TRUE(surface->visible);
            }
        }
    }
    r.setPixelRatio(1);
    r.setRenderTarget(nullptr);
    r.shadowMap->autoUpdate = true;
    other->dispose();
    mirror->dispose();
    refractor->dispose();
}

// A degenerate mirror matrix skips the pass and leaves no NaN behind.
TEST_F(SurfacesTest, ZeroScaleMirrorSkipsThePass) {
    auto mirror =
            std::make_shared<Reflector>(std::make_shared<lib3d::PlaneGeometry>(4, 4),
                                        ReflectorOptions{.textureWidth = 8, .textureHeight = 8});
    mirror->scale().set(0, 0, 0);
    mirror->updateMatrixWorld();
    int passes = 0;
    auto counter = quad(1, 1, lib3d::Color(1, 1, 1));
    counter->onBeforeRender() = [&](const lib3d::BeforeRenderArgs&) { ++passes; };
    scene->add(counter);
    auto camera = cameraAt(2);
    mirror->beforeRender(lib3d::BeforeRenderArgs{
            .renderer = &renderer(), .scene = scene.get(), .camera = camera.get()});
    EXPECT_EQ(passes, 0);
    for (float e : mirror->textureMatrix().elements) {
        EXPECT_TRUE(std::isfinite(e));
    }
    for (float e : mirror->reflectionCamera->projectionMatrix.elements) {
        EXPECT_TRUE(std::isfinite(e));
    }
    mirror->dispose();
}

// The flow on a hand-driven clock: 5 s at 0.03 wraps once; offsets stay half a cycle apart.
TEST_F(SurfacesTest, FlowOffsetsCycle) {
    Water water(std::make_shared<lib3d::PlaneGeometry>(1, 1));
    water.updateFlow(); // starts the clock: delta 0
    EXPECT_EQ(water.config->x.toDouble(), 0);
    EXPECT_EQ(water.config->y.toDouble(), 0.075);
    clock->advance(5000);
    water.updateFlow();
    EXPECT_EQ(water.config->x.toDouble(), 0);
    EXPECT_EQ(water.config->y.toDouble(), 0.075);
    for (int i = 0; i < 300; ++i) {
        clock->advance(40);
        water.updateFlow();
        const double x = water.config->x.toDouble();
        const double y = water.config->y.toDouble();
        ASSERT_GE(x, 0);
        ASSERT_LT(x, 0.15);
        ASSERT_GE(y, 0);
        ASSERT_LT(y, 0.15);
        EXPECT_NEAR(std::fmod(y - x + 0.15, 0.15), 0.075, 1e-12);
    }
    // A long hide restarts both.
    clock->advance(100000);
    water.updateFlow();
    EXPECT_EQ(water.config->x.toDouble(), 0);
    EXPECT_EQ(water.config->y.toDouble(), 0.075);
}

// A 2 x 2 normal map that points straight up: (128, 128, 255).
std::shared_ptr<lib3d::Texture> flatNormals() {
    auto pixels = std::make_shared<zgl::Uint8Array>(16);
    for (int i = 0; i < 4; ++i) {
        pixels->data()[i * 4 + 0] = 128;
        pixels->data()[i * 4 + 1] = 128;
        pixels->data()[i * 4 + 2] = 255;
        pixels->data()[i * 4 + 3] = 255;
    }
    auto texture = std::make_shared<lib3d::DataTexture>(pixels, 2, 2);
    texture->setNeedsUpdate(true);
    return texture;
}

// Red floor below, blue ceiling above, the water at height 0 seen straight from above at height 2.
class WaterScene : public SurfacesTest {
protected:
    void SetUp() override {
        SurfacesTest::SetUp();
        for (auto [height, colour] :
             {std::pair{-1.0, lib3d::Color(1, 0, 0)}, std::pair{3.0, lib3d::Color(0, 0, 1)}}) {
            auto plate = quad(40, 40, colour);
            plate->material.get<lib3d::Material>()->fog = false;
            plate->rotation().setX(-std::numbers::pi / 2);
            plate->position().set(0, height, 0);
            scene->add(plate);
        }
        camera = std::make_shared<lib3d::PerspectiveCamera>(50, 1, 0.1, 100);
        camera->position().set(0, 2, 0);
        camera->upDirection().set(0, 0, -1);
        camera->lookAt(lib3d::Vector3(0, 0, 0));
        camera->updateMatrixWorld();
    }
    std::shared_ptr<Water> makeWater(double reflectivity) {
        WaterOptions options;
        options.color = colour;
        options.textureWidth = kSize;
        options.textureHeight = kSize;
        options.reflectivity = reflectivity;
        options.normalMap0 = flatNormals();
        options.normalMap1 = flatNormals();
        auto water = Water::create(std::make_shared<lib3d::PlaneGeometry>(8, 8), options);
        water->rotation().setX(-std::numbers::pi / 2);
        scene->add(water);
        return water;
    }
    // The reflectance the shader computes at the centre, from our own eye vector and normal.
    static double reflectance(double r) {
        const double n = 128.0 / 255 * 2 - 1;
        const double length = std::sqrt(n * n + 1 + n * n);
        const double theta = std::min(1.0, 1.0 / length);
        return r + (1 - r) * std::pow(1 - theta, 5);
    }

    lib3d::Color colour{0.25, 0.3, 0.35};
    std::shared_ptr<lib3d::PerspectiveCamera> camera;
};

TEST_F(WaterScene, MixesRefractionAndReflectionByFresnel) {
    for (double r : {0.02, 0.5}) {
        SCOPED_TRACE(r);
        auto water = makeWater(r);
        ASSERT_TRUE(water->reflector);
        const Image image = render(scene, camera, kSize, kSize);
        const double f = reflectance(r);
        expectPixel(image, kSize / 2, kSize / 2, {colour.r * (1 - f), 0, colour.b * f}, 3.0 / 255);
        scene->remove(water);
        water->dispose();
    }
    // At reflectivity 0 the colour is added once more, over the refraction alone.
    auto water = makeWater(0);
    EXPECT_FALSE(water->reflector);
    const Image image = render(scene, camera, kSize, kSize);
    const double f = reflectance(0);
    expectPixel(image, kSize / 2, kSize / 2,
                {std::min(1.0, colour.r + colour.r * (1 - f)), colour.g, colour.b + colour.b * f},
                3.0 / 255);
    // The water's colour is nowhere in its own refraction.
    const Image refraction = readTarget(water->refractor->renderTarget);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            ASSERT_EQ(refraction.pixel(x, y), (std::vector<uint8_t>{255, 0, 0, 255}))
                    << x << ", " << y;
        }
    }
    water->dispose();
}

TEST_F(WaterScene, FogComesLastFromTheSharedChunk) {
    auto water = makeWater(0.02);
    const double f = reflectance(0.02);
    const std::array<double, 3> plain{colour.r * (1 - f), 0, colour.b * f};
    scene->fog = std::make_shared<lib3d::Fog>(kit::Value(0xffffff), 1, 3);
    // Depth 2 between near 1 and far 3: half way.
    expectPixel(render(scene, camera, kSize, kSize), kSize / 2, kSize / 2,
                {(plain[0] + 1) / 2, (plain[1] + 1) / 2, (plain[2] + 1) / 2}, 3.0 / 255);
    scene->fog = std::make_shared<lib3d::Fog>(kit::Value(0xffffff), 0.1, 0);
    expectPixel(render(scene, camera, kSize, kSize), kSize / 2, kSize / 2, plain, 3.0 / 255);
    water->dispose();
}

TEST_F(WaterScene, FlowMapAndDefaults) {
    WaterOptions defaults;
    EXPECT_EQ(defaults.color, lib3d::Color(1, 1, 1));
    EXPECT_EQ(defaults.textureWidth, 512);
    EXPECT_EQ(defaults.textureHeight, 512);
    EXPECT_EQ(defaults.flowDirection, lib3d::Vector2(1, 0));
    EXPECT_EQ(defaults.flowSpeed, 0.03);
    EXPECT_EQ(defaults.reflectivity, 0.02);
    EXPECT_EQ(defaults.scale, 1);

    WaterOptions options;
    options.normalMap0 = flatNormals();
    options.normalMap1 = flatNormals();
    options.flowMap = flatNormals();
    auto water = Water::create(std::make_shared<lib3d::PlaneGeometry>(1, 1), options);
    auto material = water->material.get<lib3d::Material>();
    ASSERT_TRUE(material);
    EXPECT_TRUE(material->defines->contains("USE_FLOWMAP"));
    EXPECT_FALSE(material->uniforms.contains("flowDirection"));
    EXPECT_TRUE(material->uniforms.contains("tFlowMap"));
    EXPECT_EQ(water->reflector->renderTarget->width, 512);
    EXPECT_EQ(water->type, "Water");
    water->dispose();
}

// No NaN anywhere in a float render of the water seen straight from above.
TEST_F(WaterScene, NoNaNStraightFromAbove) {
    auto water = makeWater(0.02);
    const FloatImage image = renderFloat(scene, camera, 64, 64);
    for (float v : image.pixels) {
        ASSERT_FALSE(std::isnan(v));
    }
    water->dispose();
}

// Two facing mirrors and two waters, all in view: one pass per surface per frame (the scene's own
// callback counts every render call), never one inside another.
TEST_F(WaterScene, PassesNeverNest) {
    std::vector<std::shared_ptr<lib3d::Object3D>> surfaces;
    for (double x : {-0.3, 0.3}) {
        auto mirror = std::make_shared<Reflector>(
                std::make_shared<lib3d::PlaneGeometry>(0.2, 0.2),
                ReflectorOptions{.textureWidth = 8, .textureHeight = 8});
        mirror->position().set(x, 0.5, 0);
        mirror->rotation().setY(x < 0 ? std::numbers::pi / 2 : -std::numbers::pi / 2);
        surfaces.push_back(mirror);
    }
    surfaces.push_back(makeWater(0.5));
    auto second = makeWater(0.5);
    second->position().set(0.5, 0.01, 0);
    surfaces.push_back(second);
    for (auto& s : surfaces) {
        scene->add(s);
    }
    int renders = 0;
    scene->onBeforeRender() = [&](const lib3d::BeforeRenderArgs&) { ++renders; };
    render(scene, camera, kSize, kSize);
    // The frame, one pass per mirror, two per water.
    EXPECT_EQ(renders, 1 + 1 + 1 + 2 + 2);
    EXPECT_FALSE(Effects::state().surfacePassRunning);
    for (auto& s : surfaces) {
        s->dispose();
    }
}

// A scene material that fails to compile throws out of render; everything is put back.
TEST_F(WaterScene, AFailingPassUnwinds) {
    auto water = makeWater(0.5);
    auto broken = std::make_shared<lib3d::ShaderMaterial>();
    broken->fragmentShader = "void main() { this does not compile }\n";
    auto bad = std::make_shared<lib3d::Mesh>(
            std::make_shared<lib3d::PlaneGeometry>(1, 1),
            kit::Value(std::static_pointer_cast<lib3d::Material>(broken)));
    bad->position().set(0, -0.5, 0);
    bad->rotation().setX(-std::numbers::pi / 2);
    scene->add(bad);
    auto& r = renderer();
    auto other = std::make_shared<lib3d::WebGLRenderTarget>(300, 200);
    r.setRenderTarget(other);
    const lib3d::Vector4 viewport = r.state->currentViewport;
    {
        lib3d::test::ExpectGlErrors errors;
        kit::ConsoleCapture console;
        water->updateMatrixWorld();
        EXPECT_ANY_THROW(water->onBeforeRender()(lib3d::BeforeRenderArgs{
                .renderer = &r, .scene = scene.get(), .camera = camera.get()}));
    }
    EXPECT_TRUE(water->visible);
    EXPECT_TRUE(water->reflector->visible);
    EXPECT_TRUE(water->refractor->visible);
    EXPECT_EQ(r.getRenderTarget(), other);
    EXPECT_TRUE(r.shadowMap->autoUpdate);
    EXPECT_TRUE(r.state->currentViewport.equals(viewport));
    EXPECT_FALSE(Effects::state().surfacePassRunning);
    r.setRenderTarget(nullptr);
    scene->remove(bad);
    const double f = reflectance(0.5);
    expectPixel(render(scene, camera, kSize, kSize), kSize / 2, kSize / 2,
                {colour.r * (1 - f), 0, colour.b * f}, 3.0 / 255);
    other->dispose();
    water->dispose();
}

// Ten create-draw-dispose cycles leave the renderer's texture and geometry counts where they were.
TEST_F(WaterScene, CyclesLeaveNothingBehind) {
    auto& r = renderer();
    render(scene, camera, kSize, kSize);
    const int64_t textures = r.info->memory.textures;
    const int64_t geometries = r.info->memory.geometries;
    for (int i = 0; i < 10; ++i) {
        auto water = makeWater(0.5);
        render(scene, camera, kSize, kSize);
        scene->remove(water);
        water->dispose();
        water->geometry->dispose();
        for (const char* map : {"tNormalMap0", "tNormalMap1"}) {
            (*water->material.get<lib3d::Material>()->uniforms.find(map))
                    ->value.get<lib3d::Texture>()
                    ->dispose();
        }
    }
    EXPECT_EQ(r.info->memory.textures, textures);
    EXPECT_EQ(r.info->memory.geometries, geometries);
}

// A water disposed before its maps arrive makes no target; a failing load prints one line.
TEST_F(WaterScene, SetUpStopsForADisposedWaterAndReportsAFailedLoad) {
    assets->put(Water::kNormalMap0, flatPng(2, 2, 128, 128, 255));
    assets->put(Water::kNormalMap1, flatPng(2, 2, 128, 128, 255));
    auto gone = Water::create(std::make_shared<lib3d::PlaneGeometry>(1, 1));
    gone->dispose();
    loop->runUntilIdle();
    EXPECT_FALSE(gone->refractor);
    EXPECT_TRUE(gone->material.isAbsent());

    auto loaded = Water::create(std::make_shared<lib3d::PlaneGeometry>(1, 1));
    loop->runUntilIdle();
    EXPECT_TRUE(loaded->refractor);
    loaded->dispose();

    assets->remove(Water::kNormalMap1);
    kit::ConsoleCapture console;
    auto failing = Water::create(std::make_shared<lib3d::PlaneGeometry>(1, 1));
    loop->runUntilIdle();
    EXPECT_FALSE(failing->refractor);
    EXPECT_TRUE(failing->material.isAbsent());
    EXPECT_EQ(console.lines().size(), 1u);
}

// A tileable 64 x 64 normal map of crossed sine ripples, `waves` of them along each side.
std::shared_ptr<lib3d::Texture> rippleNormals(int waves) {
    constexpr int n = 64;
    auto pixels = std::make_shared<zgl::Uint8Array>(n * n * 4);
    const double k = 2 * std::numbers::pi * waves / n;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            const double dx = -0.6 * std::cos(k * x) * std::cos(k * y);
            const double dy = 0.6 * std::sin(k * x) * std::sin(k * y);
            const double length = std::sqrt(dx * dx + dy * dy + 1);
            uint8_t* p = pixels->data() + (y * n + x) * 4;
            p[0] = static_cast<uint8_t>(std::lround((dx / length * 0.5 + 0.5) * 255));
            p[1] = static_cast<uint8_t>(std::lround((dy / length * 0.5 + 0.5) * 255));
            p[2] = static_cast<uint8_t>(std::lround((1 / length * 0.5 + 0.5) * 255));
            p[3] = 255;
        }
    }
    auto texture = std::make_shared<lib3d::DataTexture>(pixels, n, n);
    texture->setNeedsUpdate(true);
    return texture;
}

// A coloured fixture: a sky-blue clear, a sandy floor below the surfaces and three pillars.
void addFixture(lib3d::Scene& scene) {
    scene.background = std::make_shared<lib3d::Color>(0.55, 0.7, 0.9);
    auto floor = quad(10, 10, lib3d::Color(0.8, 0.65, 0.4));
    floor->rotation().setX(-std::numbers::pi / 2);
    floor->position().set(0, -0.3, 0);
    scene.add(floor);
    const std::array<lib3d::Color, 3> colours{
            lib3d::Color(0.8, 0.2, 0.2), lib3d::Color(0.2, 0.7, 0.3), lib3d::Color(0.9, 0.8, 0.2)};
    for (int i = 0; i < 3; ++i) {
        auto pillar = quad(0.3, 1.6, colours[i]);
        pillar->position().set(-0.7 + 0.7 * i, 0.5, -1.2 + 0.3 * i);
        scene.add(pillar);
    }
}

// The page's reflecting water over the fixture at flow times 0 and 2 s. The reason for the images:
// the pillars and floor seen through the tinted water, rippled by the two normal maps, which have
// moved along the flow in the second. Tolerance: half-float passes and the software rasteriser's
// rounding.
TEST_F(SurfacesTest, PageWaterGoldens) {
    addFixture(*scene);
    WaterOptions options;
    options.color = lib3d::Color(0.25, 0.3, 0.35);
    options.scale = 80;
    options.flowDirection = lib3d::Vector2(0.1, 0.1);
    options.textureWidth = 256;
    options.textureHeight = 256;
    options.reflectivity = 0.0;
    options.clipBias = 3.0;
    options.normalMap0 = rippleNormals(2);
    options.normalMap1 = rippleNormals(3);
    auto water = Water::create(std::make_shared<lib3d::PlaneGeometry>(20, 20), options);
    water->scale().set(0.08, 0.085, 1.0);
    engine::Space::setTurnPitchRoll(water, -16, 0, 90);
    water->position().set(0, 0.1, 0);
    scene->add(water);
    auto camera = std::make_shared<lib3d::PerspectiveCamera>(50, 1.6, 0.1, 100);
    camera->position().set(0, 1.2, 2.0);
    camera->lookAt(lib3d::Vector3(0, 0, -0.3));
    // The two normal maps' filtering rounds by a few steps; the ripples' sharpest crests may flip
    // 0.5 % of the surface's pixels (about 37 of its 7500).
    const lib3d::test::Tolerance tolerance{4, 0.005};
    lib3d::test::expectMatchesGolden(render(scene, camera, 160, 100), "effects-flowing-water-0s",
                                     tolerance);
    clock->advance(2000);
    lib3d::test::expectMatchesGolden(render(scene, camera, 160, 100), "effects-flowing-water-2s",
                                     tolerance);
    water->dispose();
}

// A default mirror standing behind the fixture: the reason for the image is the pillars and the
// floor mirrored, overlay-blended with the mid grey.
TEST_F(SurfacesTest, DefaultMirrorGolden) {
    addFixture(*scene);
    auto mirror = std::make_shared<Reflector>(std::make_shared<lib3d::PlaneGeometry>(3, 2));
    mirror->position().set(0, 0.6, -1.8);
    scene->add(mirror);
    auto camera = std::make_shared<lib3d::PerspectiveCamera>(50, 1.6, 0.1, 100);
    camera->position().set(0.8, 1.0, 1.5);
    camera->lookAt(lib3d::Vector3(0, 0.4, -1.0));
    // The reflection is resampled from its own target: a few steps per channel, and 0.5 % of the
    // subject's pixels (about 43 of 8560) along the mirrored pillars' edges.
    lib3d::test::expectMatchesGolden(render(scene, camera, 160, 100), "effects-mirror", {4, 0.005});
    mirror->dispose();
}

} // namespace
} // namespace effects::test
