// Environment maps drawn end to end through the shared renderer: equirectangular images converted
// to cube maps, the prefiltered cube-UV maps of the standard family, and the transmission pass.
// Cube sizes stay at 16 to 64 (one run at 256) so that the whole program stays cheap on llvmpipe.
#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/geometries/SphereGeometry.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/extras/PMREMGenerator.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/SceneDrawTest.h"
#include "lib3d/renderers/webgl/WebGLBackground.h"
#include "lib3d/renderers/webgl/WebGLCubeMaps.h"
#include "lib3d/renderers/webgl/WebGLCubeUVMaps.h"
#include "lib3d/renderers/webgl/WebGLInfo.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/renderers/webgl/WebGLState.h"
#include "lib3d/textures/Texture.h"

#include <array>
#include <cmath>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <vector>

namespace lib3d::test {
namespace {

using Rgb = std::array<double, 3>;

// Face order of the cube-UV layout: +X, +Y, +Z, -X, -Y, -Z.
const std::array<Rgb, 6> kFaceColours{
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 0}, {0, 1, 1}, {1, 0, 1}}};

// The cube-UV face (0 to 5) a direction falls on: the axis of its largest component.
int faceOf(double x, double y, double z) {
    const double ax = std::abs(x), ay = std::abs(y), az = std::abs(z);
    if (ax >= ay && ax >= az) {
        return x > 0 ? 0 : 3;
    }
    if (ay >= az) {
        return y > 0 ? 1 : 4;
    }
    return z > 0 ? 2 : 5;
}

// An equirectangular image of six flat bands: each texel takes the colour of the cube face its
// direction falls on (the inverse of the shaders' equirectangular lookup). Image elements are
// uploaded as they are (flipping belongs to the decoder), so row 0 is v = 0.
std::shared_ptr<Texture> bandTexture(int width, int height,
                                     int mapping = EquirectangularReflectionMapping) {
    auto pixels = std::make_shared<zgl::Uint8Array>(static_cast<int64_t>(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        const double v = (row + 0.5) / height;
        const double theta = (v - 0.5) * std::numbers::pi;
        for (int column = 0; column < width; ++column) {
            const double u = (column + 0.5) / width;
            const double phi = (u - 0.5) * 2 * std::numbers::pi;
            const Rgb& c = kFaceColours[static_cast<size_t>(
                    faceOf(std::cos(theta) * std::cos(phi), std::sin(theta),
                           std::cos(theta) * std::sin(phi)))];
            uint8_t* p = pixels->data() + (static_cast<size_t>(row) * width + column) * 4;
            for (int i = 0; i < 3; ++i) {
                p[i] = static_cast<uint8_t>(c[static_cast<size_t>(i)] * 255);
            }
            p[3] = 255;
        }
    }
    auto texture = std::make_shared<Texture>(
            Source::Data(std::make_shared<ImageElement>(width, height, pixels)), mapping);
    texture->setNeedsUpdate(true);
    return texture;
}

// A texture whose image is only a size (no pixels): enough for the layout checks.
std::shared_ptr<Texture> sizedTexture(int width, int height, int mapping) {
    return std::make_shared<Texture>(
            Source::Data(std::make_shared<ImageElement>(width, height, nullptr)), mapping);
}

std::shared_ptr<CubeTexture> sizedCube(int size, int faces = 6) {
    ImageList images;
    for (int i = 0; i < faces; ++i) {
        images.push_back(std::make_shared<ImageElement>(size, size, nullptr));
    }
    return std::make_shared<CubeTexture>(images, CubeReflectionMapping);
}

class EnvironmentMapsTest : public SceneDrawTest {
protected:
    void TearDown() override {
        // Each test starts from empty caches; the targets die with their sources.
        renderer->cubemaps->dispose();
        renderer->cubeuvmaps->dispose();
        SceneDrawTest::TearDown();
    }

    // Render calls so far (every conversion draw is one).
    double drawCalls() const { return renderer->info->render.frame; }

    // GL's sRGB write switch as the state cache last set it.
    bool srgbEncodingOn() const {
        for (const auto& [capability, on] : renderer->state->enabledCapabilities) {
            if (capability == WebGLState::FRAMEBUFFER_SRGB) {
                return on;
            }
        }
        return false;
    }

    uint32_t framebufferOf(const std::shared_ptr<RenderTarget>& target) const {
        return renderer->properties->get(target).webglFramebuffer->at(0);
    }
};

// --- Cube maps ---

TEST_F(EnvironmentMapsTest, EquirectangularSourcesBecomeCubeTexturesOnce) {
    struct Case {
        int mapping;
        int cubeMapping;
    };
    for (const Case& c : {Case{EquirectangularReflectionMapping, CubeReflectionMapping},
                          Case{EquirectangularRefractionMapping, CubeRefractionMapping}}) {
        SCOPED_TRACE(c.mapping);
        auto source = sizedTexture(2048, 1024, c.mapping);
        const double before = drawCalls();
        std::shared_ptr<Texture> cube = renderer->cubemaps->get(source);
        ASSERT_TRUE(cube);
        EXPECT_EQ(drawCalls(), before + 6);
        EXPECT_NE(dynamic_cast<CubeTexture*>(cube.get()), nullptr);
        EXPECT_EQ(cube->mapping, c.cubeMapping);
        EXPECT_TRUE(cube->isRenderTargetTexture);
        const auto& stored = *renderer->cubemaps->targets.get(source);
        EXPECT_EQ(stored->width, 512);
        EXPECT_EQ(stored->height, 512);
        EXPECT_EQ(renderer->cubemaps->get(source), cube);
        EXPECT_EQ(drawCalls(), before + 6);
        EXPECT_EQ(renderer->getRenderTarget(), nullptr);

        // Disposing the source disposes its target and forgets it; a new source converts afresh.
        bool targetDisposed = false;
        stored->addEventListener("dispose", Listener([&](Event&) { targetDisposed = true; }));
        source->dispose();
        EXPECT_TRUE(targetDisposed);
        EXPECT_FALSE(renderer->cubemaps->targets.contains(source));
    }
}

TEST_F(EnvironmentMapsTest, OtherTexturesPassThroughAndUnloadedImagesWait) {
    EXPECT_EQ(renderer->cubemaps->get(nullptr), nullptr);
    for (int mapping :
         {UVMapping, CubeReflectionMapping, CubeRefractionMapping, CubeUVReflectionMapping}) {
        SCOPED_TRACE(mapping);
        auto texture = sizedTexture(64, 32, mapping);
        EXPECT_EQ(renderer->cubemaps->get(texture), texture);
    }
    auto targetTexture = sizedTexture(64, 32, EquirectangularReflectionMapping);
    targetTexture->isRenderTargetTexture = true;
    EXPECT_EQ(renderer->cubemaps->get(targetTexture), targetTexture);

    auto unloaded = std::make_shared<Texture>(Source::Data{}, EquirectangularReflectionMapping);
    EXPECT_EQ(renderer->cubemaps->get(unloaded), nullptr);
    EXPECT_FALSE(renderer->cubemaps->targets.contains(unloaded));
    EXPECT_EQ(renderer->cubeuvmaps->get(unloaded), nullptr);
    EXPECT_FALSE(renderer->cubeuvmaps->targets.contains(unloaded));
}

// An image one texel high still gets faces of one texel (half its height would be none).
TEST_F(EnvironmentMapsTest, OneTexelHighImageGetsOneTexelFaces) {
    auto source = bandTexture(2, 1);
    std::shared_ptr<Texture> cube = renderer->cubemaps->get(source);
    ASSERT_TRUE(cube);
    EXPECT_EQ(renderer->cubemaps->targets.get(source)->get()->width, 1);
}

TEST_F(EnvironmentMapsTest, SourceMinFilterIsPutBack) {
    auto source = sizedTexture(64, 32, EquirectangularReflectionMapping);
    source->minFilter = LinearMipmapLinearFilter;
    std::shared_ptr<Texture> cube = renderer->cubemaps->get(source);
    ASSERT_TRUE(cube);
    EXPECT_EQ(source->minFilter, LinearMipmapLinearFilter);
    EXPECT_EQ(cube->minFilter, LinearMipmapLinearFilter);
}

TEST_F(EnvironmentMapsTest, CubeTargetClearSelectsThePreviousTargetAgain) {
    auto cube = std::make_shared<WebGLCubeRenderTarget>(16);
    renderer->setRenderTarget(target);
    cube->clear(*renderer);
    EXPECT_EQ(renderer->getRenderTarget(), target);
    cube->dispose();
}

// A basic material facing the camera reflects the view straight back: +Z everywhere.
TEST_F(EnvironmentMapsTest, BasicMaterialReflectsTheFacingBand) {
    auto material = std::make_shared<MeshBasicMaterial>();
    material->setEnvMap(bandTexture(128, 64));
    scene->add(std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2), kit::Value(material)));
    const Image image = render();
    for (int y = 0; y < kSize; y += 7) {
        for (int x = 0; x < kSize; x += 7) {
            SCOPED_TRACE(testing::Message() << x << ", " << y);
            const std::vector<uint8_t> p = image.pixel(x, y);
            EXPECT_LE(p[0], 2);
            EXPECT_LE(p[1], 2);
            EXPECT_GE(p[2], 253);
        }
    }
}

// --- sRGB targets ---

// A flat grey image of sRGB-encoded texels.
std::shared_ptr<Texture> greyTexture(int width, int height, uint8_t grey, int mapping) {
    auto pixels = std::make_shared<zgl::Uint8Array>(static_cast<int64_t>(width) * height * 4);
    for (int64_t i = 0; i < pixels->length(); ++i) {
        pixels->data()[i] = i % 4 == 3 ? 255 : grey;
    }
    auto texture = std::make_shared<Texture>(
            Source::Data(std::make_shared<ImageElement>(width, height, pixels)), mapping);
    texture->encoding = sRGBEncoding;
    texture->setNeedsUpdate(true);
    return texture;
}

// Programs write linear colour: a target with an sRGB texture stores it encoded (0.25 -> 137) and
// gives it back decoded when sampled (137 -> 64 in a plain target); GL encodes only while such a
// target is bound, so the default framebuffer keeps its linear output.
TEST_F(EnvironmentMapsTest, SRGBTargetsEncodeOnWriteAndDecodeOnSampling) {
    auto srgb = std::make_shared<WebGLRenderTarget>(
            kSize, kSize,
            std::make_shared<WebGLRenderTargetOptions>(
                    WebGLRenderTargetOptions{.encoding = sRGBEncoding}));
    auto grey = std::make_shared<MeshBasicMaterial>();
    grey->color->setRGB(0.25, 0.25, 0.25);
    scene->add(std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2), kit::Value(grey)));
    renderer->setRenderTarget(srgb);
    renderer->render(scene, camera);
    EXPECT_TRUE(srgbEncodingOn());
    // 0.25 encoded is 0.537, 136.97 in bytes; the read gives the stored bytes.
    const Image stored = readPixels(*renderer->state, framebufferOf(srgb), kSize, kSize);
    EXPECT_NEAR(stored.at(32, 32)[0], 137, 1);

    auto sampling = std::make_shared<MeshBasicMaterial>();
    sampling->map = srgb->texture;
    scene = std::make_shared<Scene>();
    scene->add(std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2), kit::Value(sampling)));
    // 63.75, rounded either way by the 8-bit store.
    EXPECT_NEAR(render().at(32, 32)[0], 64, 1);
    EXPECT_FALSE(srgbEncodingOn());

    scene = std::make_shared<Scene>();
    scene->add(std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2), kit::Value(grey)));
    EXPECT_NEAR(render(true).at(8, 8)[0], 64, 1);
    EXPECT_FALSE(srgbEncodingOn());
    srgb->dispose();
}

// An sRGB equirectangular environment keeps its encoding through the cube conversion, so grey 128
// (0.216 linear) is reflected as 55 by a basic material (white times the environment) and a Phong
// one (mixed all the way to the environment).
TEST_F(EnvironmentMapsTest, SRGBEquirectangularEnvironmentReflectsItsLinearValue) {
    auto basic = std::make_shared<MeshBasicMaterial>();
    auto phong = std::make_shared<MeshPhongMaterial>();
    phong->combine = 1; // mix
    for (const std::shared_ptr<Material>& material :
         {std::shared_ptr<Material>(basic), std::shared_ptr<Material>(phong)}) {
        SCOPED_TRACE(material->type);
        SetUp();
        material->setEnvMap(greyTexture(16, 8, 128, EquirectangularReflectionMapping));
        scene->add(std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(2, 2),
                                          kit::Value(material)));
        // ((128 / 255 + 0.055) / 1.055)^2.4 = 0.2158, 55.03 in bytes.
        EXPECT_NEAR(render().at(32, 32)[0], 55, 1);
        renderer->cubemaps->dispose();
    }
}

// --- Prefiltered maps ---

TEST_F(EnvironmentMapsTest, CubeSourceOf256GivesTheFullLayout) {
    auto source = sizedCube(256);
    std::shared_ptr<Texture> cubeUV = renderer->cubeuvmaps->get(source);
    ASSERT_TRUE(cubeUV);
    EXPECT_EQ(cubeUV->mapping, CubeUVReflectionMapping);
    EXPECT_EQ(cubeUV->name, "PMREM.cubeUv");
    const auto& target = *renderer->cubeuvmaps->targets.get(source);
    EXPECT_EQ(target->width, 768);
    EXPECT_EQ(target->height, 1024);
    EXPECT_FALSE(target->scissorTest);
    EXPECT_TRUE(target->viewport.equals(math::Vector4(0, 0, 768, 1024)));

    PMREMGenerator& generator = *renderer->cubeuvmaps->generator;
    EXPECT_EQ(generator._lodMax, 8);
    EXPECT_EQ(generator.lodPlanes.size(), 11u);
    EXPECT_EQ(generator.sizeLods, (std::vector<int>{256, 128, 64, 32, 16, 16, 16, 16, 16, 16, 16}));
    std::vector<int> samples;
    for (size_t i = 1; i < generator.sigmas.size(); ++i) {
        const double sigma = std::sqrt(generator.sigmas[i] * generator.sigmas[i] -
                                       generator.sigmas[i - 1] * generator.sigmas[i - 1]);
        samples.push_back(generator._blurSamples(sigma, static_cast<int>(i) - 1));
    }
    EXPECT_EQ(samples, (std::vector<int>{4, 4, 4, 4, 4, 6, 8, 8, 8, 8}));
    EXPECT_EQ(renderer->cubeuvmaps->get(source), cubeUV);
}

TEST_F(EnvironmentMapsTest, SourceSizesPickTheirOwnLevelTables) {
    struct Case {
        std::shared_ptr<Texture> source;
        int cubeSize;
        int width;
        int height;
        std::vector<int> sizeLods;
    };
    // Width 200: log2(50) = 5.64 gives 32. Sizes 32 and 64 share a target width (336) but not a
    // level table; a cube below 16 is drawn at 16.
    const std::vector<Case> cases{
            {sizedTexture(200, 100, EquirectangularReflectionMapping),
             32,
             336,
             128,
             {32, 16, 16, 16, 16, 16, 16, 16}},
            {sizedCube(64), 64, 336, 256, {64, 32, 16, 16, 16, 16, 16, 16, 16}},
            {sizedCube(8), 16, 336, 64, {16, 16, 16, 16, 16, 16, 16}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cubeSize);
        ASSERT_TRUE(renderer->cubeuvmaps->get(c.source));
        const auto& target = *renderer->cubeuvmaps->targets.get(c.source);
        EXPECT_EQ(renderer->cubeuvmaps->generator->_cubeSize, c.cubeSize);
        EXPECT_EQ(target->width, c.width);
        EXPECT_EQ(target->height, c.height);
        EXPECT_EQ(renderer->cubeuvmaps->generator->sizeLods, c.sizeLods);
    }
    // A cube without images (which the cache never passes on) is drawn at 16: seven levels.
    PMREMGenerator& generator = *renderer->cubeuvmaps->generator;
    auto empty = std::make_shared<CubeTexture>(ImageList{}, CubeReflectionMapping);
    std::shared_ptr<WebGLRenderTarget> drawn = generator._fromTexture(empty, nullptr);
    EXPECT_EQ(drawn->width, 336);
    EXPECT_EQ(drawn->height, 64);
    EXPECT_EQ(generator.lodPlanes.size(), 7u);
    drawn->dispose();
}

TEST_F(EnvironmentMapsTest, IncompleteAndOtherSourcesAreNotConverted) {
    EXPECT_EQ(renderer->cubeuvmaps->get(nullptr), nullptr);
    EXPECT_EQ(renderer->cubeuvmaps->get(sizedCube(16, 5)), nullptr);
    auto holed = sizedCube(16);
    std::get<ImageList>(holed->image())[3] = nullptr;
    EXPECT_EQ(renderer->cubeuvmaps->get(holed), nullptr);
    for (int mapping : {UVMapping, CubeUVReflectionMapping}) {
        auto texture = sizedTexture(64, 32, mapping);
        EXPECT_EQ(renderer->cubeuvmaps->get(texture), texture);
    }
    EXPECT_EQ(renderer->cubeuvmaps->targets.size(), 0u);
}

// A cube camera's texture is filtered again into its own target when flagged, and only then.
TEST_F(EnvironmentMapsTest, CubeCameraTexturesAreRefilteredInPlace) {
    auto cubeTarget = std::make_shared<WebGLCubeRenderTarget>(16);
    cubeTarget->texture->mapping = CubeReflectionMapping;
    cubeTarget->texture->needsPMREMUpdate = true;
    std::shared_ptr<Texture> first = renderer->cubeuvmaps->get(cubeTarget->texture);
    ASSERT_TRUE(first);
    EXPECT_FALSE(cubeTarget->texture->needsPMREMUpdate);
    const double afterFirst = drawCalls();
    EXPECT_EQ(renderer->cubeuvmaps->get(cubeTarget->texture), first);
    EXPECT_EQ(drawCalls(), afterFirst);
    cubeTarget->texture->needsPMREMUpdate = true;
    EXPECT_EQ(renderer->cubeuvmaps->get(cubeTarget->texture), first);
    EXPECT_GT(drawCalls(), afterFirst);

    cubeTarget->texture->mapping = UVMapping;
    cubeTarget->texture->needsPMREMUpdate = true;
    EXPECT_EQ(renderer->cubeuvmaps->get(cubeTarget->texture), cubeTarget->texture);
    cubeTarget->dispose();
}

// Level 0 of the band image holds each face's colour at its tile centre.
TEST_F(EnvironmentMapsTest, LevelZeroFaceCentresHoldTheFaceColours) {
    auto source = bandTexture(128, 64);
    ASSERT_TRUE(renderer->cubeuvmaps->get(source));
    const auto& cubeUV = *renderer->cubeuvmaps->targets.get(source);
    const int size = renderer->cubeuvmaps->generator->_cubeSize;
    ASSERT_EQ(size, 32);
    const FloatImage image =
            readFloatPixels(*renderer->state, framebufferOf(cubeUV), cubeUV->width, cubeUV->height);
    for (int face = 0; face < 6; ++face) {
        SCOPED_TRACE(face);
        const int x = (face % 3) * size + size / 2;
        const int y = (face / 3) * size + size / 2;
        const std::vector<float> p = image.pixel(x, cubeUV->height - 1 - y);
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_NEAR(p[i], kFaceColours[static_cast<size_t>(face)][i], 1e-2);
        }
    }
}

// A flat environment stays flat through every blur: each level's face centres hold its colour,
// which only holds when every level reads the level before at its own place with weights that sum
// to one.
TEST_F(EnvironmentMapsTest, EveryLevelOfAFlatEnvironmentKeepsItsColour) {
    const Rgb colour{0.25, 0.5, 0.75};
    auto pixels = std::make_shared<zgl::Uint8Array>(128 * 64 * 4);
    for (int64_t i = 0; i < 128 * 64; ++i) {
        for (int c = 0; c < 3; ++c) {
            (*pixels)[i * 4 + c] = static_cast<uint8_t>(colour[static_cast<size_t>(c)] * 255 + 0.5);
        }
        (*pixels)[i * 4 + 3] = 255;
    }
    auto source =
            std::make_shared<Texture>(Source::Data(std::make_shared<ImageElement>(128, 64, pixels)),
                                      EquirectangularReflectionMapping);
    source->setNeedsUpdate(true);
    ASSERT_TRUE(renderer->cubeuvmaps->get(source));
    const auto& cubeUV = *renderer->cubeuvmaps->targets.get(source);
    const PMREMGenerator& generator = *renderer->cubeuvmaps->generator;
    const int cubeSize = generator._cubeSize;
    const FloatImage image =
            readFloatPixels(*renderer->state, framebufferOf(cubeUV), cubeUV->width, cubeUV->height);
    for (int level = 0; level < static_cast<int>(generator.sizeLods.size()); ++level) {
        const int size = generator.sizeLods[static_cast<size_t>(level)];
        const int extra = level - (generator._lodMax - 4);
        const int x0 = extra > 0 ? 3 * size * extra : 0;
        const int y0 = level == 0 ? 0 : 4 * (cubeSize - size);
        for (int face = 0; face < 6; ++face) {
            SCOPED_TRACE(testing::Message() << "level " << level << ", face " << face);
            const int x = x0 + (face % 3) * size + size / 2;
            const int y = y0 + (face / 3) * size + size / 2;
            const std::vector<float> p = image.pixel(x, cubeUV->height - 1 - y);
            for (size_t c = 0; c < 3; ++c) {
                EXPECT_NEAR(p[c], colour[c], 1e-2);
            }
        }
    }
}

// Goldens: a metal sphere seen head-on under the band environment. Roughness 0 mirrors the bands
// (+Z blue in the middle, the neighbouring bands towards the rim, -Z at the very edge); roughness 1
// reads the blurriest level (a 0.58 radian Gaussian): soft gradients of mixed hues, still leaning
// to the band each normal faces. Tolerance: 4/255 per channel and 0.5 % outliers, for
// the half-float levels and the rasteriser's rounding along band edges.
TEST_F(EnvironmentMapsTest, StandardSphereReflectsSharplyOrBlurred) {
    auto environment = bandTexture(128, 64);
    for (double roughness : {0.0, 1.0}) {
        SCOPED_TRACE(roughness);
        SetUp();
        auto material = std::make_shared<MeshStandardMaterial>(
                kit::Map{{"roughness", roughness}, {"metalness", 1.0}});
        material->setEnvMap(environment);
        scene->add(std::make_shared<Mesh>(std::make_shared<SphereGeometry>(0.9, 24, 12),
                                          kit::Value(material)));
        const Image image = render();
        const std::vector<uint8_t> centre = image.pixel(kSize / 2, kSize / 2);
        if (roughness == 0) {
            EXPECT_GT(centre[2], 200);
            EXPECT_LT(centre[0], 40);
            EXPECT_LT(centre[1], 40);
        } else {
            // The widest blur still leans to the facing band but mixes in its four neighbours.
            EXPECT_GT(centre[2], std::max(centre[0], centre[1]));
            EXPECT_GT(std::min({centre[0], centre[1], centre[2]}), 25);
        }
        // The prefiltered map's mip sampling rounds by a few steps; the silhouette may flip 0.5 %
        // of the sphere's pixels (11 to 13 of 2200 to 2600).
        expectMatchesGolden(
                image, roughness == 0 ? "environment-sphere-mirror" : "environment-sphere-rough",
                Tolerance{4, 0.005});
    }
}

// --- Transmission ---

// A transmissive sphere over a red quad: no target before the first transmissive item, then a
// half-float, mipmapped one of the drawing-buffer size. Golden: the sphere shows the red quad and
// the blue clear colour behind it through its body.
TEST_F(EnvironmentMapsTest, TransmissionPassDrawsTheOpaqueSceneBehind) {
    auto backdrop = std::make_shared<Mesh>(
            std::make_shared<PlaneGeometry>(1, 2),
            kit::Value(std::make_shared<MeshBasicMaterial>(kit::Map{{"color", 0xff0000}})));
    backdrop->position().set(-0.5, 0, -1);
    scene->add(backdrop);
    render();
    EXPECT_EQ(renderer->_transmissionRenderTarget, nullptr);

    auto glass = std::make_shared<MeshPhysicalMaterial>(
            kit::Map{{"transmission", 1.0}, {"roughness", 0.0}, {"thickness", 0.5}});
    scene->add(std::make_shared<Mesh>(std::make_shared<SphereGeometry>(0.8, 24, 12),
                                      kit::Value(glass)));
    const Image image = render();
    const auto& transmission = renderer->_transmissionRenderTarget;
    ASSERT_TRUE(transmission);
    EXPECT_EQ(transmission->width, kSize);
    EXPECT_EQ(transmission->height, kSize);
    EXPECT_EQ(transmission->texture->type, HalfFloatType);
    EXPECT_TRUE(transmission->texture->generateMipmaps);
    EXPECT_EQ(transmission->texture->minFilter, LinearMipmapLinearFilter);
    EXPECT_EQ(transmission->samples(), 0);
    EXPECT_EQ(renderer->getRenderTarget(), target);
    // The half-float target and its mip chain round by a few steps; the silhouette may flip 0.5 %
    // of the subject's pixels (15 of 3070).
    expectMatchesGolden(image, "transmission-sphere", Tolerance{4, 0.005});
}

// With antialias the transmission target draws with 4 samples and is resolved before its mip chain
// is built; the picture is the single-sampled one within the edge pixels.
TEST_F(EnvironmentMapsTest, AntialiasedTransmissionTargetHasFourSamples) {
    renderer->dispose();
    renderer->antialias = true;
    auto glass = std::make_shared<MeshPhysicalMaterial>(kit::Map{{"transmission", 1.0}});
    scene->add(std::make_shared<Mesh>(std::make_shared<SphereGeometry>(0.8, 24, 12),
                                      kit::Value(glass)));
    const Image image = render();
    renderer->antialias = false;
    ASSERT_TRUE(renderer->_transmissionRenderTarget);
    EXPECT_EQ(renderer->_transmissionRenderTarget->samples(), 4);
    // Clear blue seen through the sphere's middle.
    const std::vector<uint8_t> centre = image.pixel(kSize / 2, kSize / 2);
    EXPECT_LT(centre[0], 40);
    EXPECT_GT(centre[2], 150);
    renderer->dispose();
    EXPECT_EQ(renderer->_transmissionRenderTarget, nullptr);
}

// A draw that throws inside the transmission pass leaves the frame on its own target with its tone
// mapping, and the next frame draws normally.
TEST_F(EnvironmentMapsTest, ThrowInsideTheTransmissionPassRestoresTheFrame) {
    auto opaque = std::make_shared<Mesh>(
            std::make_shared<PlaneGeometry>(2, 2),
            kit::Value(std::make_shared<MeshBasicMaterial>(kit::Map{{"color", 0xff0000}})));
    opaque->position().z = -1;
    bool failing = true;
    opaque->onBeforeRender() = [&](const BeforeRenderArgs&) {
        if (failing && renderer->getRenderTarget() == renderer->_transmissionRenderTarget) {
            throw kit::StateError("draw failed");
        }
    };
    scene->add(opaque);
    auto glass = std::make_shared<MeshPhysicalMaterial>(kit::Map{{"transmission", 1.0}});
    scene->add(std::make_shared<Mesh>(std::make_shared<SphereGeometry>(0.5, 16, 8),
                                      kit::Value(glass)));
    renderer->toneMapping = ACESFilmicToneMapping;
    renderer->setRenderTarget(target);
    EXPECT_THROW(renderer->render(scene, camera), kit::StateError);
    EXPECT_EQ(renderer->getRenderTarget(), target);
    EXPECT_EQ(renderer->toneMapping, ACESFilmicToneMapping);
    EXPECT_EQ(renderer->currentRenderState, nullptr);

    failing = false;
    renderer->toneMapping = NoToneMapping;
    const Image image = render();
    const std::vector<uint8_t> corner = image.pixel(1, 1);
    EXPECT_GE(corner[0], 253);
    EXPECT_LE(corner[2], 2);
}

} // namespace
} // namespace lib3d::test
