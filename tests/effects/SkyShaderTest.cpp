// The sky by formula: quads whose every pixel's world position is known, drawn with the sky's
// material and compared with the double-precision reference; the shader description itself; the
// sky under the engine's time of day and fog; the dome as the game builds it.
#include "effects/SkyShader.h"

#include "EffectsFixture.h"
#include "effects/support/SkyReference.h"
#include "engine/Time.h"
#include "engine/Weather.h"
#include "kit/Console.h"
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/cameras/PerspectiveCamera.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/Lib3dMath.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/geometries/SphereGeometry.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"

#include <cmath>
#include <functional>
#include <numbers>

namespace effects::test {
namespace {

using V = std::array<double, 3>;

std::shared_ptr<lib3d::Uniform> record(kit::Value v) {
    return lib3d::Uniform::of(std::move(v));
}

// A material made from the sky's description, its uniforms then replaced by these values (as the
// game does).
std::shared_ptr<lib3d::ShaderMaterial> skyMaterial(const SkyUniforms& u) {
    auto material = std::make_shared<lib3d::ShaderMaterial>(SkyShader::get());
    lib3d::Uniforms uniforms;
    uniforms.set("luminance", record(u.luminance));
    uniforms.set("turbidity", record(u.turbidity));
    uniforms.set("reileigh", record(u.reileigh));
    uniforms.set("mieCoefficient", record(u.mieCoefficient));
    uniforms.set("mieDirectionalG", record(u.mieDirectionalG));
    uniforms.set("sunPosition", record(kit::Value(std::make_shared<lib3d::Vector3>(
                                        u.sunPosition[0], u.sunPosition[1], u.sunPosition[2]))));
    uniforms.set("opacity", record(u.opacity));
    material->uniforms = std::move(uniforms);
    material->side = lib3d::DoubleSide;
    return material;
}

// A quad whose pixels have known world positions, seen through an orthographic camera at the
// origin.
struct View {
    std::shared_ptr<lib3d::Scene> scene = std::make_shared<lib3d::Scene>();
    std::shared_ptr<lib3d::OrthographicCamera> camera;
    std::shared_ptr<lib3d::Mesh> quad;
    // The world position at the centre of pixel (x, y), rows top first.
    std::function<V(int, int)> at;
};

constexpr int kSize = 33; // odd: the middle pixel looks straight along the axis

// Looking up at a quad at height 1 over x and z in [-extent, extent]; screen right is +x, screen
// up is +z, so the pixel's direction (x, 1, z) is exact.
View upView(const std::shared_ptr<lib3d::Material>& material, double extent = 1) {
    View v;
    v.camera =
            std::make_shared<lib3d::OrthographicCamera>(-extent, extent, extent, -extent, 0.1, 10);
    v.camera->upDirection().set(0, 0, 1);
    v.camera->lookAt(lib3d::Vector3(0, 1, 0));
    auto plane = std::make_shared<lib3d::PlaneGeometry>(4 * extent, 4 * extent);
    plane->rotateX(std::numbers::pi / 2);
    v.quad = std::make_shared<lib3d::Mesh>(plane, kit::Value(material));
    v.quad->position().set(0, 1, 0);
    v.scene->add(v.quad);
    v.at = [extent](int x, int y) {
        return V{((x + 0.5) / kSize * 2 - 1) * extent, 1, (1 - (y + 0.5) / kSize * 2) * extent};
    };
    return v;
}

// Looking along -z at a vertical quad at z = -1 over x in [-1, 1] and y in [-2.1, -0.1]: every
// pixel lies below the horizon.
View belowView(const std::shared_ptr<lib3d::Material>& material) {
    View v;
    v.camera = std::make_shared<lib3d::OrthographicCamera>(-1, 1, -0.1, -2.1, 0.1, 10);
    auto plane = std::make_shared<lib3d::PlaneGeometry>(4, 4);
    v.quad = std::make_shared<lib3d::Mesh>(plane, kit::Value(material));
    v.quad->position().set(0, -1.1, -1);
    v.scene->add(v.quad);
    v.at = [](int x, int y) {
        return V{(x + 0.5) / kSize * 2 - 1, -0.1 - (y + 0.5) / kSize * 2, -1};
    };
    return v;
}

// The sun's position that the engine gives the sky at this hour.
V sunAt(double hour) {
    auto sun = std::make_shared<lib3d::Object3D>();
    engine::Time::init(sun, nullptr, nullptr);
    engine::Time::setTime(hour);
    const auto& p = sun->position();
    engine::Time::init(nullptr, nullptr, nullptr);
    return {p.x, p.y, p.z};
}

// Every pixel against the reference, within 2/255, but for the band of the sun disc's edge where a
// rounding of the direction moves the pixel across the edge. Gives the pixels compared.
int expectMatchesReference(const Image& image, const View& view, const SkyUniforms& u) {
    int compared = 0;
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const SkyColor expected = skyReference(u, view.at(x, y));
            if (expected.cosTheta > kSunAngularDiameterCos - 3e-6 &&
                expected.cosTheta < kSunAngularDiameterCos + 0.00002 + 3e-6) {
                continue;
            }
            ++compared;
            const uint8_t* p = image.at(x, y);
            for (int c = 0; c < 4; ++c) {
                const double want = std::clamp(expected.rgba[c], 0.0, 1.0) * 255;
                if (std::abs(p[c] - want) > 2) {
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << c << ": "
                                  << int(p[c]) << " against " << want;
                    return compared;
                }
            }
        }
    }
    return compared;
}

struct SkyCase {
    const char* name;
    SkyUniforms uniforms;
    bool below = false; // the vertical quad below the horizon
    double extent = 1;  // of the upward view
};

SkyUniforms withSun(V sun, SkyUniforms u = {}) {
    u.sunPosition = sun;
    return u;
}

SkyUniforms page(V sun) {
    SkyUniforms u;
    u.turbidity = 10;
    u.reileigh = 2;
    u.sunPosition = sun;
    return u;
}

class SkyShaderTest : public EffectsTest {};

TEST_F(SkyShaderTest, EveryPixelFollowsTheFormula) {
    SkyUniforms lowLuminance = withSun({0, 400000, 0});
    lowLuminance.luminance = 0.7;
    const SkyCase cases[] = {
            {"sun at the zenith", withSun({0, 400000, 0})},
            {"7:00", withSun(sunAt(7))},
            {"12:00", withSun(sunAt(12))},
            {"20:00", withSun(sunAt(20))},
            {"12:00, the game's uniforms", page(sunAt(12))},
            {"20:00, the game's uniforms", page(sunAt(20))},
            {"sun on the horizon plane", withSun({400000, 0, 0})},
            {"sun just below the horizon", withSun({400000, -10000, 100000})},
            {"sun far below", withSun({300000, -200000, 0})},
            {"sun beyond 92.31 degrees", withSun({400000, -20000, 0})},
            {"no sun", withSun({0, 0, 0})},
            {"luminance 0.7", lowLuminance},
            {"below the horizon, the sun ahead", withSun({0, -10000, -400000}), true},
            {"below the horizon, the game's uniforms", page({100000, 20000, -400000}), true},
            {"the sun disc", withSun({0, 400000, 0}), false, 0.01},
            {"the sun disc, low sun", withSun({0, 4000, -400000}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto material = skyMaterial(c.uniforms);
        const View view = c.below ? belowView(material) : upView(material, c.extent);
        const Image image = render(view.scene, view.camera, kSize, kSize);
        EXPECT_GT(expectMatchesReference(image, view, c.uniforms), kSize * kSize / 2);
        material->dispose();
        view.quad->geometry->dispose();
    }
}

TEST_F(SkyShaderTest, TheReferenceAndItsPropertiesAgree) {
    // The guards change nothing for ordinary values.
    for (const V& sun : {sunAt(7), sunAt(12), sunAt(20), sunAt(21.5), V{400000, -200000, 0}}) {
        for (const SkyUniforms& u : {withSun(sun), page(sun)}) {
            for (const V& p : {V{0, 1, 0}, V{0.5, 1, -0.3}, V{1, 0.01, 0}, V{-0.2, -1, 0.4}}) {
                const auto a = skyReference(u, p, true).rgba;
                const auto b = skyReference(u, p, false).rgba;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(a[c], b[c], 1e-12);
                }
            }
        }
    }
    // Above the horizon plane the output exponent is 1/2.4; below it the exponent is larger, so a
    // colour under 1 comes out darker than with the same light and the sun up.
    const V p{0.3, 1, 0.2};
    const SkyColor noSun = skyReference(withSun({0, 0, 0}), p);
    const SkyColor beyond = skyReference(withSun({400000, -20000, 0}), p);
    // Beyond 92.31 degrees: only the floor and the constant term, as without a sun, darker only by
    // the exponent of the sun's depth.
    for (int c = 0; c < 3; ++c) {
        EXPECT_GT(noSun.rgba[c], 0);
        EXPECT_LT(beyond.rgba[c], noSun.rgba[c]);
    }
}

TEST_F(SkyShaderTest, TheDiscIsDrawnInsideItsEdgeAndAbsentOutside) {
    auto material = skyMaterial(withSun({0, 400000, 0}));
    const View view = upView(material, 0.01);
    const Image image = render(view.scene, view.camera, kSize, kSize);
    bool inside = false, outside = false;
    const SkyColor disc = skyReference(withSun({0, 400000, 0}), {0, 1, 0});
    const SkyColor none = skyReference(withSun({0, 400000, 0}), {0, 1, 0.0095});
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            const double c = skyReference(withSun({0, 400000, 0}), view.at(x, y)).cosTheta;
            const uint8_t* p = image.at(x, y);
            if (c >= kSunAngularDiameterCos + 0.00002 + 3e-6) {
                inside = true;
                EXPECT_NEAR(p[2], disc.rgba[2] * 255, 2) << x << ", " << y;
            } else if (c <= kSunAngularDiameterCos - 3e-6) {
                outside = true;
                EXPECT_LT(p[2], disc.rgba[2] * 255 - 10) << x << ", " << y;
                EXPECT_NEAR(p[2], none.rgba[2] * 255, 3) << x << ", " << y;
            }
        }
    }
    EXPECT_TRUE(inside && outside);
    material->dispose();
    view.quad->geometry->dispose();
}

TEST_F(SkyShaderTest, NoValueGivesANaN) {
    SkyUniforms noScattering = withSun({0, 400000, 0});
    noScattering.reileigh = 0;
    noScattering.mieCoefficient = 0;
    SkyUniforms dark = withSun({0, 400000, 0});
    dark.luminance = 0;
    SkyUniforms forward = withSun({0, 400000, 0});
    forward.mieDirectionalG = 1;
    const SkyCase cases[] = {{"no sun", withSun({0, 0, 0})},
                             {"no scattering", noScattering},
                             {"luminance 0", dark},
                             {"g 1 towards the sun", forward}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto material = skyMaterial(c.uniforms);
        const View view = upView(material);
        const FloatImage image = renderFloat(view.scene, view.camera, kSize, kSize);
        int bad = 0;
        for (float v : image.pixels) {
            bad += std::isfinite(v) ? 0 : 1;
        }
        EXPECT_EQ(bad, 0);
        material->dispose();
        view.quad->geometry->dispose();
    }
}

TEST_F(SkyShaderTest, OneSharedDescription) {
    const kit::Map& first = SkyShader::get();
    const kit::Map& second = SkyShader::get();
    EXPECT_EQ(&first, &second);
    const auto& uniforms = first.find("uniforms")->asMap();
    const std::vector<std::string> names{"luminance",      "turbidity",       "reileigh",
                                         "mieCoefficient", "mieDirectionalG", "sunPosition",
                                         "opacity"};
    std::vector<std::string> keys;
    for (const auto& [name, value] : uniforms) {
        keys.push_back(name);
    }
    EXPECT_EQ(keys, names);
    const auto sun = uniforms.find("sunPosition")->get<lib3d::Uniform>();
    ASSERT_TRUE(sun);
    EXPECT_EQ(sun->value.get<lib3d::Vector3>().get(), second.find("uniforms")
                                                              ->asMap()
                                                              .find("sunPosition")
                                                              ->get<lib3d::Uniform>()
                                                              ->value.get<lib3d::Vector3>()
                                                              .get());
    EXPECT_EQ(*sun->value.get<lib3d::Vector3>(), lib3d::Vector3(0, 0, 0));
    EXPECT_EQ(uniforms.find("turbidity")->get<lib3d::Uniform>()->value.asDouble(), 2);
    const std::string vertex = first.find("vertexShader")->asString();
    EXPECT_EQ(std::count(vertex.begin(), vertex.end(), '\n'), 5);
}

TEST_F(SkyShaderTest, TheGamesRecordsDrawWithoutALine) {
    // The game's set holds two values the program does not declare; they stay in the map.
    auto material = std::make_shared<lib3d::ShaderMaterial>(SkyShader::get());
    const kit::Map records{
            {"turbidity", 10.0},
            {"reileigh", 2.0},
            {"mieCoefficient", 0.005},
            {"mieDirectionalG", 0.8},
            {"luminance", 1.0},
            {"inclination", 0},
            {"azimuth", 0},
            {"opacity", 1.0},
            {"sunPosition", kit::Value(std::make_shared<lib3d::Vector3>(0, 100, 0))}};
    lib3d::Uniforms uniforms;
    for (const auto& [name, value] : records) {
        uniforms.set(name, record(value));
    }
    material->uniforms = std::move(uniforms);
    material->side = lib3d::DoubleSide;
    const View view = upView(material);
    kit::ConsoleCapture console;
    const Image image = render(view.scene, view.camera, kSize, kSize);
    EXPECT_TRUE(console.lines().empty());
    EXPECT_TRUE(material->uniforms.find("inclination"));
    EXPECT_EQ(expectMatchesReference(image, view, page({0, 100, 0})), kSize * kSize);
    material->dispose();
    view.quad->geometry->dispose();
}

TEST_F(SkyShaderTest, TheEngineMovesTheSunAndFogHidesTheSky) {
    auto material = skyMaterial(withSun({0, 0, 0}));
    const View view = upView(material);
    auto sun = std::make_shared<lib3d::Object3D>();
    engine::Time::init(sun, material, nullptr);
    engine::Time::setTime(12);
    Image image = render(view.scene, view.camera, kSize, kSize);
    const auto& p = sun->position();
    const SkyColor zenith = skyReference(withSun({p.x, p.y, p.z}), {0, 1, 0});
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(image.at(kSize / 2, kSize / 2)[c], zenith.rgba[c] * 255, 2);
    }
    const std::vector<uint8_t> own = image.pixel(3, 5);

    // Fog: the scene's background takes the fog's grey and the sky fades out.
    view.scene->fog = std::make_shared<lib3d::Fog>(kit::Value(0xCCCCCC), 0.1, 0);
    engine::World::current().state.space.scene = view.scene;
    engine::Weather::changeFog(0.3);
    image = render(view.scene, view.camera, kSize, kSize);
    const double grey = engine::Time::getSunBrightness(12) * 0.8 * 255;
    for (int c = 0; c < 3; ++c) {
        EXPECT_NEAR(image.at(3, 5)[c], grey, 1);
        EXPECT_NEAR(image.at(kSize / 2, kSize / 2)[c], grey, 1);
    }
    engine::Weather::changeFog(0);
    image = render(view.scene, view.camera, kSize, kSize);
    EXPECT_EQ(image.pixel(3, 5), own);
    material->dispose();
    view.quad->geometry->dispose();
}

// The dome as the game builds it, seen from the origin towards the horizon: the reason for each
// image is the sky's colour at that hour (dawn glow, noon blue, dusk, night floor).
TEST_F(SkyShaderTest, TheDomeThroughTheDay) {
    const std::pair<double, const char*> hours[] = {{7, "effects-sky-0700"},
                                                    {12, "effects-sky-1200"},
                                                    {20, "effects-sky-2000"},
                                                    {21.5, "effects-sky-2130"}};
    for (const auto& [hour, name] : hours) {
        SCOPED_TRACE(name);
        auto material = skyMaterial(page(sunAt(hour)));
        material->side = lib3d::FrontSide;
        auto dome = std::make_shared<lib3d::Mesh>(
                std::make_shared<lib3d::SphereGeometry>(-1000, 32, 15), kit::Value(material));
        auto scene = std::make_shared<lib3d::Scene>();
        scene->add(dome);
        auto camera = std::make_shared<lib3d::PerspectiveCamera>(60, 160.0 / 100, 0.04, 4000);
        camera->lookAt(lib3d::Vector3(-0.8, 0.25, -1));
        // The scattering sums round with the CPU's vector width: a few steps per channel, and
        // 0.5 % of the dome's pixels (the subject is nearly the whole view) at the sun's rim.
        lib3d::test::expectMatchesGolden(render(scene, camera, 160, 100), name, {4, 0.005});
        material->dispose();
        dome->geometry->dispose();
    }
}

} // namespace
} // namespace effects::test
