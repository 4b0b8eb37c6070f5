// The volumetric fire: its material and textures, the per-frame step, and the flame by pixels
// against the formula on a quad whose texture coordinates are known per pixel.
#include "effects/VolumetricFire.h"

#include "EffectsFixture.h"
#include "engine/Camera.h"
#include "engine/Config.h"
#include "kit/Console.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Constants.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/objects/Group.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <cmath>

namespace effects::test {
namespace {

using Vec = lib3d::math::Vector3;

// Gives each test flat 4 x 4 noise and profile images under the paths the fire loads from, and a
// camera that the test aims itself. A typical test makes a fire, aims with look(), calls update()
// and then checks the slicing, the uniforms or the rendered pixels. That order matters: update()
// slices the flame for the camera's pose at that moment, so a later look() leaves the slices as
// they are until the next update(). Two fixtures further down build on this one, replacing the
// flat images with exact float data or with the generated images.
class FireTest : public EffectsTest {
protected:
    void SetUp() override {
        EffectsTest::SetUp();
        assets->put(VolumetricFire::kNoisePath, flatPng(4, 4, 128, 128, 0));
        assets->put(VolumetricFire::kProfilePath, flatPng(4, 4, 255, 128, 0));
        camera = std::make_shared<lib3d::PerspectiveCamera>(50, 1, 0.1, 100);
    }

    // Waits for init(), so the returned fire already has its mesh. Tests of pending or failing
    // loads call init() themselves instead.
    std::shared_ptr<VolumetricFire> makeFire(VolumetricFire::Options options = {}) {
        auto fire = std::make_shared<VolumetricFire>(camera, options);
        await(fire->init());
        return fire;
    }

    // The camera 10 units from the origin, looking at it along `direction`.
    void look(const Vec& direction) {
        // A normalised copy keeps the distance at 10 whatever the length of `direction`: (1, 1, 1)
        // puts the camera at about (-5.77, -5.77, -5.77).
        Vec d = direction;
        d.normalize();
        camera->position().set(-10 * d.x, -10 * d.y, -10 * d.z);
        // Along y an up vector of y would be parallel to the view and leave the roll undefined, so
        // z is up there: look(Vec(0, -1, 0)) gives position (0, 10, 0) and up (0, 0, 1).
        const bool vertical = std::fabs(d.y) > 0.99;
        camera->up().set(0, vertical ? 0 : 1, vertical ? 1 : 0);
        camera->lookAt(Vec(0, 0, 0));
        camera->updateMatrixWorld();
    }

    // Reads the uniform, which is what the shader gets, so a wrapped time shows here as wrapped.
    static double time(const VolumetricFire& fire) {
        return fire.mesh()
                ->material.get<lib3d::ShaderMaterial>()
                ->uniforms.find("time")
                ->get()
                ->value.asDouble();
    }

    std::shared_ptr<lib3d::PerspectiveCamera> camera;
};

TEST_F(FireTest, MaterialGeometryAndColour) {
    auto fresh = std::make_shared<VolumetricFire>(camera);
    // Before init() there is no mesh to hand out, but update() must still be harmless, since a
    // fire may be stepped while its textures load.
    EXPECT_THROW(fresh->mesh(), kit::StateError);
    EXPECT_NO_THROW(fresh->update(0.016, 1));

    auto fire = makeFire();
    const auto& mesh = fire->mesh();
    const auto material = mesh->material.get<lib3d::ShaderMaterial>();
    ASSERT_TRUE(material);
    EXPECT_EQ(material->side, lib3d::DoubleSide);
    EXPECT_EQ(material->blending, lib3d::AdditiveBlending);
    EXPECT_TRUE(material->transparent);
    for (const char* name : {"nzw", "fireProfile", "time", "flamingcolor"}) {
        EXPECT_TRUE(material->uniforms.contains(name)) << name;
    }
    EXPECT_EQ(material->uniforms.find("time")->get()->value.asDouble(), 1.0);
    const auto noise = material->uniforms.find("nzw")->get()->value.get<lib3d::Texture>();
    ASSERT_TRUE(noise);
    EXPECT_EQ(noise->wrapS, lib3d::RepeatWrapping);
    EXPECT_EQ(noise->wrapT, lib3d::RepeatWrapping);
    EXPECT_EQ(noise->minFilter, lib3d::LinearFilter);
    const auto profile = material->uniforms.find("fireProfile")->get()->value.get<lib3d::Texture>();
    ASSERT_TRUE(profile);
    EXPECT_EQ(profile->wrapS, lib3d::ClampToEdgeWrapping);
    EXPECT_EQ(profile->magFilter, lib3d::LinearFilter);
    // The fire's own vector, not a copy.
    EXPECT_EQ(material->uniforms.find("flamingcolor")->get()->value.get<Vec>(), fire->color());
    EXPECT_EQ(*fire->color(), Vec(1, 1, 1));

    const auto& geometry = *mesh->geometry;
    // The full buffers exist before any update: 240 indices and 720 / 3 = 240 vertices. update()
    // then selects how much of them is drawn through `drawSpan`.
    EXPECT_EQ(geometry.index->count(), 240);
    EXPECT_EQ(geometry.getAttribute("position")->count() * 3, 720);
    EXPECT_EQ(geometry.getAttribute("tex")->count() * 3, 720);
    EXPECT_EQ(geometry.getAttribute("normal"), nullptr);

    auto green = makeFire({.color = lib3d::math::Color(0x6666FF)});
    // 0x66 is 102, and 102 / 255 = 0.4; the components are taken over without a colour space
    // conversion.
    EXPECT_NEAR(green->color()->x, 0.4, 1e-12);
    EXPECT_NEAR(green->color()->y, 0.4, 1e-12);
    EXPECT_NEAR(green->color()->z, 1.0, 1e-12);
    fire->dispose();
    green->dispose();
}

TEST_F(FireTest, TexturesLoadOncePerRun) {
    auto first = makeFire();
    auto second = makeFire();
    EXPECT_EQ(assets->reads(VolumetricFire::kNoisePath), 1);
    EXPECT_EQ(assets->reads(VolumetricFire::kProfilePath), 1);
    first->dispose();
    second->dispose();
    // Drops the shared textures, so the next init() has to read the files again.
    Effects::reset();

    // Two fires initialised together share the pending loads.
    auto a = std::make_shared<VolumetricFire>(camera);
    auto b = std::make_shared<VolumetricFire>(camera);
    // Both loads start before the loop runs. Waiting for the first fire here would only repeat the
    // case above, where the textures are already loaded.
    auto fa = a->init();
    auto fb = b->init();
    loop->runUntilIdle();
    ASSERT_TRUE(fa.isReady() && fb.isReady());
    fa.get();
    fb.get();
    // The counts run on from the first part: 2 means one more read for the two fires together, not
    // one each.
    EXPECT_EQ(assets->reads(VolumetricFire::kNoisePath), 2);
    EXPECT_EQ(assets->reads(VolumetricFire::kProfilePath), 2);
    EXPECT_EQ(a->mesh()
                      ->material.get<lib3d::ShaderMaterial>()
                      ->uniforms.find("nzw")
                      ->get()
                      ->value.get<lib3d::Texture>(),
              b->mesh()
                      ->material.get<lib3d::ShaderMaterial>()
                      ->uniforms.find("nzw")
                      ->get()
                      ->value.get<lib3d::Texture>());
    a->dispose();
    b->dispose();
}

TEST_F(FireTest, FailedLoadFailsInitAndIsRetried) {
    assets->remove(VolumetricFire::kProfilePath);
    auto fire = std::make_shared<VolumetricFire>(camera);
    // The future is kept and the loop run by hand, so that the error can be examined.
    auto f = fire->init();
    loop->runUntilIdle();
    ASSERT_TRUE(f.isReady());
    EXPECT_TRUE(f.hasError());
    try {
        f.get();
        ADD_FAILURE() << "init succeeded without its texture";
    } catch (const std::exception& e) {
        // The message has to name the file that could not be loaded.
        EXPECT_NE(std::string(e.what()).find("firetex.png"), std::string::npos) << e.what();
    }
    EXPECT_THROW(fire->mesh(), kit::StateError);
    // A failed load must not stay in the shared state, or every later fire would get the same
    // failure.
    EXPECT_FALSE(Effects::state().fireProfile.has_value());

    assets->put(VolumetricFire::kProfilePath, flatPng(4, 4, 255, 128, 0));
    auto again = makeFire();
    // The failed attempt counts as a read, so the retry makes 2. The noise loaded the first time
    // and is reused, so it stays at 1.
    EXPECT_EQ(assets->reads(VolumetricFire::kProfilePath), 2);
    EXPECT_EQ(assets->reads(VolumetricFire::kNoisePath), 1);
    again->dispose();
}

TEST_F(FireTest, UpdateFollowsVisibilityAndWrapsTime) {
    auto fire = makeFire();
    look(Vec(0, 0, -1));
    // 66 wraps to 5, a difference of 61.
    fire->update(0.016, 66);
    EXPECT_EQ(time(*fire), 5);
    EXPECT_EQ(fire->slicing().slices, 4);
    // Seen along an axis each slice is a quad of two triangles, so 4 slices take 4 * 6 = 24
    // indices.
    EXPECT_EQ(fire->mesh()->geometry->drawSpan.count, 24);

    // Hidden: nothing changes, time included.
    fire->mesh()->visible = false;
    // From above the flame would get 8 slices, as the visible case below shows, so a count that
    // stays at 4 proves the update was skipped.
    look(Vec(0, -1, 0));
    fire->update(0.016, 7);
    EXPECT_EQ(time(*fire), 5);
    EXPECT_EQ(fire->slicing().slices, 4);

    // Under a hidden parent it is still sliced.
    fire->mesh()->visible = true;
    auto parent = std::make_shared<lib3d::Group>();
    parent->visible = false;
    parent->add(fire->mesh());
    // Only the mesh's own `visible` flag counts; those of its ancestors are not looked at.
    fire->update(0.016, 7);
    EXPECT_EQ(time(*fire), 7);
    EXPECT_EQ(fire->slicing().slices, 8);
    EXPECT_EQ(fire->mesh()->geometry->drawSpan.count, 48);

    // A mesh scaled to 0 gives an empty slicing, still with its time.
    fire->mesh()->scale().set(0, 0, 0);
    // The world matrix is forced up to date, so that update() meets the zero scale, whose matrix
    // has no inverse.
    fire->mesh()->updateMatrixWorld(true);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(fire->update(0.016, 8));
    // The degenerate matrix must not print a warning either, as that would repeat in every frame.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(time(*fire), 8);
    EXPECT_EQ(fire->slicing().slices, 0);
    EXPECT_EQ(fire->mesh()->geometry->drawSpan.count, 0);
    fire->dispose();
}

TEST_F(FireTest, OnlyThisFramesTrianglesAreDrawn) {
    auto render24 = [&](const std::shared_ptr<VolumetricFire>& fire) {
        auto scene = std::make_shared<lib3d::Scene>();
        scene->add(fire->mesh());
        return render(scene, camera, 24, 24);
    };
    auto fire = makeFire();
    // The diagonal view fills the buffers with other triangles, and rendering them puts those into
    // use before the second slicing overwrites them.
    look(Vec(1, 1, 1));
    fire->update(0, 0);
    render24(fire);
    look(Vec(0, 0, -1));
    fire->update(0, 0);
    const Image reused = render24(fire);

    // This fire has never had another slicing, and the camera still looks along -z. Triangles left
    // over from the diagonal view would make the two images differ.
    auto fresh = makeFire();
    fresh->update(0, 0);
    const Image clean = render24(fresh);
    EXPECT_EQ(reused.pixels, clean.pixels);
    fire->dispose();
    fresh->dispose();
}

// The flame on a quad whose "tex" runs over x and y with the pixel, at a fixed depth.
class FlameTest : public FireTest {
protected:
    static constexpr int kSize = 16;
    static constexpr int kProfile = 4;

    // A 4 x 4 float profile of distinct colours, looked up with nearest filtering.
    static float profileAt(int x, int y, int c) {
        return static_cast<float>(0.05 * (x + 1) + 0.2 * y) * (c == 0   ? 1.0f
                                                               : c == 1 ? 0.5f
                                                                        : 0.25f);
    }

    // Fills four floats per texel from `value(x, y, c)`, row by row, with row 0 at texture height
    // 0.
    static std::shared_ptr<lib3d::DataTexture> floatTexture(int w, int h, auto value) {
        auto data = std::make_shared<zgl::Float32Array>(w * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                for (int c = 0; c < 4; ++c) {
                    (*data)[(y * w + x) * 4 + c] = value(x, y, c);
                }
            }
        }
        auto texture = std::make_shared<lib3d::DataTexture>(data, w, h, lib3d::RGBAFormat,
                                                            lib3d::FloatType);
        // Nearest filtering returns a cell's exact value; blending between neighbours would not
        // match the reference.
        texture->magFilter = lib3d::NearestFilter;
        texture->minFilter = lib3d::NearestFilter;
        texture->setNeedsUpdate(true);
        return texture;
    }

    // Renders the fire's material with its textures replaced: noise of `noise` everywhere.
    FloatImage flame(VolumetricFire& fire, float noise, double texZ = 0.5, double yLow = 0,
                     double yHigh = 1) {
        auto material = fire.mesh()->material.get<lib3d::ShaderMaterial>();
        // The program holds the material's records: their values are replaced, not the records.
        material->uniforms.find("nzw")->get()->value =
                kit::Value(floatTexture(2, 2, [&](int, int, int) { return noise; }));
        material->uniforms.find("fireProfile")->get()->value =
                kit::Value(floatTexture(kProfile, kProfile, profileAt));
        // These replacements stay in the fire's material after the call, so a fire used here no
        // longer shows its loaded textures.
        material->uniforms.find("time")->get()->value = 0.0;
        auto geometry = std::make_shared<lib3d::BufferGeometry>();
        const std::vector<double> position = {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
        // The corners run anticlockwise from the bottom left, so tex x goes 0 to 1 from left to
        // right and tex y goes yLow to yHigh from bottom to top.
        const std::vector<double> tex = {0, yLow,  texZ, 1, yLow,  texZ,
                                         1, yHigh, texZ, 0, yHigh, texZ};
        auto attribute = [](const std::vector<double>& values) {
            auto array = std::make_shared<zgl::Float32Array>(static_cast<int64_t>(values.size()));
            for (size_t i = 0; i < values.size(); ++i) {
                (*array)[static_cast<int64_t>(i)] = static_cast<float>(values[i]);
            }
            return std::make_shared<lib3d::Float32BufferAttribute>(array, 3);
        };
        geometry->setAttribute("position", attribute(position));
        geometry->setAttribute("tex", attribute(tex));
        geometry->setIndex(std::vector<double>{0, 1, 2, 0, 2, 3});
        auto quad = std::make_shared<lib3d::Mesh>(geometry, kit::Value(material));
        auto scene = std::make_shared<lib3d::Scene>();
        scene->add(quad);
        // The view spans exactly -1 to 1, so the quad fills the image and a pixel's position gives
        // its texture coordinates directly.
        auto ortho = std::make_shared<lib3d::OrthographicCamera>(-1, 1, 1, -1, 0.1, 10);
        ortho->position().set(0, 0, 1);
        ortho->updateMatrixWorld();
        // A float image is needed because colours can pass 1: the brightest profile cell gives 0.8
        // * 1.5 = 1.2 in red.
        FloatImage image = renderFloat(scene, ortho, kSize, kSize);
        geometry->dispose();
        // Only the replacement textures are disposed of; the loaded ones are shared between fires
        // and left the uniforms above.
        for (const char* name : {"nzw", "fireProfile"}) {
            material->uniforms.find(name)->get()->value.get<lib3d::Texture>()->dispose();
        }
        return image;
    }

    // The reference: the colour at pixel (x, y) (rows read top first) for a turbulence of
    // `turbulence`.
    static std::array<double, 3> expected(int x, int y, double turbulence, const Vec& tint) {
        // Sampled at pixel centres. With 16 pixels and a 4-cell profile, r * 4 is an odd number of
        // quarters and an undisturbed h * 4 an odd number of eighths, so no lookup falls on a cell
        // edge, where rounding could pick either neighbour. Keep this in mind when changing kSize
        // or kProfile.
        const double u = (x + 0.5) / kSize;
        double h = (kSize - 1 - y + 0.5) / kSize;
        // The distance from the flame's axis: 0 in the middle and 1 at either side.
        const double r = std::fabs(2 * u - 1);
        // Turbulence pushes the lookup upwards, and whatever passes the top is black. At 1.875 the
        // lowest row goes from 0.031 to about 0.46 and the next from 0.094 to 0.84, while the
        // third, from 0.156, reaches 1.12 and is cut off, so only two rows are lit.
        h += std::sqrt(h) * 1.3 * turbulence;
        if (h > 1) {
            return {0, 0, 0};
        }
        const int tx = std::clamp(static_cast<int>(std::floor(r * kProfile)), 0, kProfile - 1);
        const int ty = std::clamp(static_cast<int>(std::floor(h * kProfile)), 0, kProfile - 1);
        // The lowest tenth fades in from black. Pixel (0, 15) without turbulence has h = 0.03125
        // and r = 0.9375, so it reads cell (3, 0), 0.2 in red, fades by 0.3125 and ends at 0.2 *
        // 0.3125 * 1.5 = 0.09375.
        const double fade = h < 0.1 ? h / 0.1 : 1;
        // The tint's z scales green and its y scales blue, so 0x6666FF, stored as (0.4, 0.4, 1.0),
        // strengthens green rather than blue. Keep the two in this order.
        return {profileAt(tx, ty, 0) * fade * tint.x * 1.5,
                profileAt(tx, ty, 1) * fade * tint.z * 1.5,
                profileAt(tx, ty, 2) * fade * tint.y * 1.5};
    }

    void expectFormula(const FloatImage& image, double turbulence, const Vec& tint) {
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                const auto want = expected(x, y, turbulence, tint);
                const auto got = image.pixel(x, y);
                for (int c = 0; c < 3; ++c) {
                    ASSERT_NEAR(got[static_cast<size_t>(c)], want[static_cast<size_t>(c)], 1e-4)
                            << "pixel " << x << ", " << y << " channel " << c;
                }
            }
        }
    }
};

TEST_F(FlameTest, ProfileFadeTurbulenceAndTint) {
    auto fire = makeFire();
    {
        SCOPED_TRACE("no turbulence");
        // Noise of 0.5 is the neutral value: it displaces nothing.
        expectFormula(flame(*fire, 0.5f), 0, Vec(1, 1, 1));
    }
    {
        // Noise of 1 at depth 0: each octave gives 1, so the turbulence is 1 + 1/2 + 1/4 + 1/8.
        SCOPED_TRACE("full noise");
        expectFormula(flame(*fire, 1.0f), 1.875, Vec(1, 1, 1));
    }
    auto green = makeFire({.color = lib3d::math::Color(0x6666FF)});
    {
        SCOPED_TRACE("0x6666FF");
        expectFormula(flame(*green, 0.5f), 0, Vec(0.4, 0.4, 1.0));
    }
    {
        // Just below the base the height is clamped: finite, black.
        SCOPED_TRACE("below the base");
        // Equal limits put the whole quad at one height just under 0, where an unclamped square
        // root would give NaN. expected() does not clamp, so the pixels are checked directly.
        const FloatImage below = flame(*fire, 1.0f, 0.5, -1e-6, -1e-6);
        for (float v : below.pixels) {
            ASSERT_TRUE(std::isfinite(v));
        }
        for (int y = 0; y < kSize; ++y) {
            for (int x = 0; x < kSize; ++x) {
                for (int c = 0; c < 3; ++c) {
                    ASSERT_NEAR(below.pixel(x, y)[static_cast<size_t>(c)], 0, 1e-4);
                }
            }
        }
    }
    fire->dispose();
    green->dispose();
}

} // namespace
} // namespace effects::test

namespace effects::test {
namespace {

// A "fire" part of the configured scenery, made through the registered maker.
TEST_F(FireTest, ConfiguredFirePart) {
    // The configured fire takes its camera from the engine, so this has to be set before the part
    // is made.
    engine::Camera::init(camera, 96, 96);
    assets->put(engine::Config::path, std::string(R"({"objects": [
      {"name": "brazier", "object": [{"type": "fire", "s": 0.25, "z": 1.5}]}],
     "positions": {"staticpositions": []}})"));
    VolumetricFire::registerFactory();
    await(engine::Config::loadconfig());
    const auto templates = await(engine::Config::getObjects3d("brazier"));
    ASSERT_EQ(templates.size(), 1u);
    const auto copy = await(engine::Config::createClone(templates[0]));
    ASSERT_EQ(copy->children().size(), 1u);
    const auto& updateables = engine::Updateables::updateables();
    // There is one updateable although a template and a copy were made; its mesh turns out to be
    // the copy's child.
    ASSERT_EQ(updateables.size(), 1u);
    auto fire = std::dynamic_pointer_cast<VolumetricFire>(updateables.front());
    ASSERT_TRUE(fire);
    EXPECT_EQ(fire->camera, camera);
    EXPECT_EQ(copy->children().front(), fire->mesh());
    EXPECT_EQ(fire->mesh()->scale(), Vec(0.25, 0.25, 0.25));
    // The part's "z" is its height, which is y in the scene.
    EXPECT_EQ(fire->mesh()->position().y, 1.5);
    fire->dispose();

    // Without the maker the part is left out with the engine's line.
    engine::Config::setFireFactory(nullptr);
    kit::ConsoleCapture console;
    // The missing maker is no error: the part is dropped and the list comes back empty.
    EXPECT_TRUE(await(engine::Config::getObjects3d("brazier")).empty());
    EXPECT_EQ(console.lines(),
              (std::vector<std::string>{
                      "config: no fire maker is registered; the fire of brazier is left out"}));
}

} // namespace
} // namespace effects::test

namespace effects::test {
namespace {

// The fire with the generated noise and profile images; skipped outside CTest.
class BundleFireTest : public FireTest {
protected:
    void SetUp() override {
        FireTest::SetUp();
        // Has to follow the base set-up, which puts the flat images under the same paths.
        if (!putBundleFiles({VolumetricFire::kNoisePath, VolumetricFire::kProfilePath})) {
            GTEST_SKIP() << "ZARVANE_BUNDLE_DIR is not set";
        }
    }

    // A 96 x 96 view of the fires from `eye`, after one update at `elapsed`.
    Image view(const std::vector<std::shared_ptr<VolumetricFire>>& fires, const Vec& eye,
               double elapsed, const Vec& up = Vec(0, 1, 0)) {
        // The camera and each mesh's world matrix are brought up to date before update(), because
        // the slices depend on both.
        camera->position().copy(eye);
        camera->up().copy(up);
        camera->lookAt(Vec(0, 0, 0));
        camera->updateMatrixWorld();
        auto scene = std::make_shared<lib3d::Scene>();
        for (const auto& fire : fires) {
            scene->add(fire->mesh());
            fire->mesh()->updateMatrixWorld();
            fire->update(0.016, elapsed);
        }
        return render(scene, camera, 96, 96);
    }
};

TEST_F(BundleFireTest, TimeWrapsWithTheNoisePeriod) {
    auto fire = makeFire();
    fire->mesh()->scale().set(0.25, 0.25, 0.25);
    const Image wrapped = view({fire}, Vec(0, 0.3, 2.2), 66);
    EXPECT_EQ(time(*fire), 5);
    // The shader itself at time 66: the noise moves by whole periods.
    auto scene = std::make_shared<lib3d::Scene>();
    scene->add(fire->mesh());
    // Written after the last update(), which would wrap it again. The slices from view() are kept,
    // so the two images differ only in the time.
    fire->mesh()->material.get<lib3d::ShaderMaterial>()->uniforms.find("time")->get()->value = 66.0;
    const Image raw = render(scene, camera, 96, 96);
    ASSERT_EQ(raw.pixels.size(), wrapped.pixels.size());
    int lit = 0;
    for (size_t i = 0; i < raw.pixels.size(); ++i) {
        ASSERT_NEAR(raw.pixels[i], wrapped.pixels[i], 1) << "byte " << i;
        // Counts colour bytes above 16, skipping alpha at every fourth byte, so that two black
        // images cannot pass as equal.
        lit += (i % 4 != 3 && raw.pixels[i] > 16) ? 1 : 0;
    }
    EXPECT_GT(lit, 100);
    fire->dispose();
}

TEST_F(BundleFireTest, AltarFireGoldens) {
    auto fire = makeFire();
    fire->mesh()->scale().set(0.25, 0.25, 0.25);
    // The slices add up in float: 2 steps per channel cover the rounding, and 2 % of the flame's
    // pixels (3 to 8 of its 130 to 390) its ragged rim, where the noise meets the cut-off.
    const lib3d::test::Tolerance tolerance{2, 0.02};
    for (double elapsed : {0.0, 1.3}) {
        const std::string at = elapsed == 0 ? "-t0" : "-t1.3";
        for (int heading : {0, 120, 240}) {
            // The eye circles at radius 2.2 and height 0.3: heading 120 gives about (1.91, 0.3,
            // -1.1).
            const double a = heading * M_PI / 180;
            lib3d::test::expectMatchesGolden(
                    view({fire}, Vec(2.2 * std::sin(a), 0.3, 2.2 * std::cos(a)), elapsed),
                    "fire-altar-h" + std::to_string(heading) + at, tolerance);
        }
        // Straight down, the default up vector would be parallel to the view, so -z is up in the
        // image.
        lib3d::test::expectMatchesGolden(view({fire}, Vec(0, 2.4, 0), elapsed, Vec(0, 0, -1)),
                                         "fire-altar-above" + at, tolerance);
    }
    fire->dispose();
}

TEST_F(BundleFireTest, TorchPairGolden) {
    auto orange = makeFire({.color = lib3d::math::Color(0xFF8833)});
    auto blue = makeFire({.color = lib3d::math::Color(0x3366FF)});
    // Both fires share their textures but keep their own tints, so a colour leaking from one to
    // the other would show in the image.
    for (auto [fire, x] : {std::pair{orange, -0.15}, std::pair{blue, 0.15}}) {
        fire->mesh()->scale().set(0.08, 0.08, 0.08);
        fire->mesh()->position().set(x, 0, 0);
    }
    // As the altar fire's: 2 steps of float rounding, and 2 % of the flames' pixels (11 of 550)
    // at their rims.
    lib3d::test::expectMatchesGolden(view({orange, blue}, Vec(0, 0.1, 0.8), 0.7), "fire-torch-pair",
                                     lib3d::test::Tolerance{2, 0.02});
    orange->dispose();
    blue->dispose();
}

} // namespace
} // namespace effects::test
