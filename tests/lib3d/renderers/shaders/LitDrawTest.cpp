// The lit materials drawn through the renderer's own frame: a unit box under an orthographic
// camera looking down -Z, rendered into a 64x64 RGBA8 target with linear output and no tone
// mapping. Its front face (z = 0.5, normal +Z) is checked pixel by pixel against the lighting
// formulas computed here in linear space, within 2/255 (one rounding of the target and the
// rasteriser's single-precision arithmetic).
#include "lib3d/cameras/OrthographicCamera.h"
#include "lib3d/geometries/BoxGeometry.h"
#include "lib3d/geometries/PlaneGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/math/Color.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/WebGLRenderer.h"
#include "lib3d/renderers/shaders/UniformsLib.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/SceneDrawTest.h"
#include "lib3d/renderers/support/TestProgramHost.h"
#include "lib3d/renderers/webgl/WebGLBackground.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/renderers/webgl/WebGLRenderTarget.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

constexpr int kSize = SceneDrawTest::kSize;
constexpr double kTolerance = 2.0;
using Rgb = std::array<double, 3>;

// World x and y of a pixel's centre on the front face (rows top first).
std::pair<double, double> worldOf(int px, int py) {
    return {(px + 0.5) * 2.0 / kSize - 1.0, 1.0 - (py + 0.5) * 2.0 / kSize};
}

// Linear light falloff of a point or spot light at distance d, in both forms.
double distanceAttenuation(double d, double cutoff, double decay, bool physical) {
    if (physical) {
        double falloff = 1.0 / std::max(std::pow(d, decay), 0.01);
        if (cutoff > 0) {
            falloff *= std::pow(std::clamp(1.0 - std::pow(d / cutoff, 4.0), 0.0, 1.0), 2.0);
        }
        return falloff;
    }
    if (cutoff > 0 && decay > 0) {
        return std::pow(std::clamp(1.0 - d / cutoff, 0.0, 1.0), decay);
    }
    return 1.0;
}

double smoothstep(double e0, double e1, double x) {
    const double t = std::clamp((x - e0) / (e1 - e0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

class LitDrawTest : public SceneDrawTest {
public:
    void addBox(std::shared_ptr<Material> material) {
        scene->add(std::make_shared<Mesh>(std::make_shared<BoxGeometry>(1, 1, 1),
                                          kit::Value(std::move(material))));
    }

    // Every pixel well inside the front face against `expected` at its world point; `skip`
    // leaves out points where the formula changes too fast for a pixel's worth of error.
    void expectFace(const Image& image, const std::function<Rgb(double x, double y)>& expected,
                    const std::function<bool(double x, double y)>& skip = {}) {
        int checked = 0;
        for (int py = 0; py < kSize; ++py) {
            for (int px = 0; px < kSize; ++px) {
                const auto [x, y] = worldOf(px, py);
                if (std::abs(x) > 0.47 || std::abs(y) > 0.47 || (skip && skip(x, y))) {
                    continue;
                }
                const Rgb want = expected(x, y);
                const uint8_t* got = image.at(px, py);
                for (int c = 0; c < 3; ++c) {
                    const double value = std::clamp(want[c], 0.0, 1.0) * 255.0;
                    if (std::abs(got[c] - value) > kTolerance) {
                        ADD_FAILURE() << "pixel (" << px << ", " << py << ") channel " << c << ": "
                                      << int(got[c]) << ", expected " << value;
                        return;
                    }
                }
                EXPECT_EQ(got[3], 255);
                ++checked;
            }
        }
        EXPECT_GT(checked, 700);
    }
};

const Rgb kAlbedo{0.5, 0.4, 0.3};

std::shared_ptr<MeshPhongMaterial> phong() {
    auto material = std::make_shared<MeshPhongMaterial>();
    material->color->setRGB(kAlbedo[0], kAlbedo[1], kAlbedo[2]);
    material->setSpecular(std::make_shared<math::Color>(0, 0, 0));
    return material;
}

std::shared_ptr<MeshStandardMaterial> standard(const Rgb& albedo = kAlbedo) {
    auto material = std::make_shared<MeshStandardMaterial>();
    material->color->setRGB(albedo[0], albedo[1], albedo[2]);
    material->metalness = 0;
    material->roughness = 1;
    return material;
}

Rgb scaled(const Rgb& c, double k) {
    return {c[0] * k, c[1] * k, c[2] * k};
}

std::shared_ptr<Light> ambient(double intensity) {
    auto light = std::make_shared<AmbientLight>(kit::Value(0xffffff));
    light->intensity = intensity;
    return light;
}

// A directional light from the direction (x, y, z), towards the origin.
std::shared_ptr<Light> directional(double intensity, double x, double y, double z) {
    auto light = std::make_shared<DirectionalLight>(kit::Value(0xffffff));
    light->intensity = intensity;
    light->position().set(x, y, z);
    return light;
}

// Phong with no specular and ambient 0.2: the face is albedo x (0.2 + cos theta) for a light at
// theta to its normal.
TEST_F(LitDrawTest, PhongDiffuseFollowsTheCosineOfTheLight) {
    for (double degrees : {0.0, 30.0, 60.0}) {
        SCOPED_TRACE(degrees);
        SetUp();
        const double theta = degrees * std::numbers::pi / 180.0;
        addBox(phong());
        scene->add(ambient(0.2));
        scene->add(directional(1.0, std::sin(theta), 0, std::cos(theta)));
        expectFace(render(),
                   [&](double, double) { return scaled(kAlbedo, 0.2 + std::cos(theta)); });
    }
}

// Two directional lights sum, one per unrolled iteration.
TEST_F(LitDrawTest, TwoDirectionalLightsSum) {
    addBox(phong());
    scene->add(ambient(0.2));
    scene->add(directional(0.3, 0.5, 0, std::sqrt(3.0) / 2.0));
    scene->add(directional(0.4, 0, -1, 1));
    const double sum = 0.2 + 0.3 * std::sqrt(3.0) / 2.0 + 0.4 * std::sqrt(0.5);
    expectFace(render(), [&](double, double) { return scaled(kAlbedo, sum); });
}

// N = V = L, roughness 1: D = 1/pi, V = 1/4, F = 0.04, so the specular lobe adds 0.01 to the
// albedo; at intensity 2 that is 5/255. An ambient light adds its Lambert term (no environment
// map: the image-lighting terms are zero).
TEST_F(LitDrawTest, StandardSpecularAndAmbient) {
    const Rgb albedo{0.4, 0.25, 0.1};
    for (double ambientIntensity : {0.0, 0.3}) {
        SCOPED_TRACE(ambientIntensity);
        SetUp();
        addBox(standard(albedo));
        scene->add(directional(2.0, 0, 0, 1));
        if (ambientIntensity > 0) {
            scene->add(ambient(ambientIntensity));
        }
        expectFace(render(), [&](double, double) {
            Rgb c;
            for (int i = 0; i < 3; ++i) {
                c[i] = (albedo[i] + 0.01) * 2.0 + albedo[i] * ambientIntensity;
            }
            return c;
        });
    }
}

// A point light half a unit in front of the face with cut-off 0.6: the attenuation in both forms
// times N.L inside the cut-off, ambient only beyond it (the face's corners).
TEST_F(LitDrawTest, PointLightAttenuationInBothForms) {
    for (bool physical : {false, true}) {
        SCOPED_TRACE(physical ? "physically correct" : "classic");
        SetUp();
        renderer->physicallyCorrectLights = physical;
        addBox(phong());
        scene->add(ambient(0.1));
        auto light = std::make_shared<PointLight>(kit::Value(0xffffff));
        light->distance = 0.6;
        light->decay = physical ? 2.0 : 1.0;
        light->intensity = 0.25;
        light->position().set(0, 0, 1.0);
        scene->add(light);
        auto distance = [](double x, double y) { return std::sqrt(x * x + y * y + 0.25); };
        const Image image = render();
        expectFace(image, [&](double x, double y) {
            const double d = distance(x, y);
            const double direct =
                    0.25 * distanceAttenuation(d, 0.6, *light->decay, physical) * 0.5 / d;
            return scaled(kAlbedo, 0.1 + direct);
        });
        // Beyond the cut-off only the ambient light is left.
        const uint8_t* corner = image.at(kSize / 4 + 2, kSize / 4 + 2);
        ASSERT_GT(distance(worldOf(kSize / 4 + 2, 0).first, worldOf(0, kSize / 4 + 2).second), 0.6);
        EXPECT_NEAR(corner[0], kAlbedo[0] * 0.1 * 255.0, kTolerance);
    }
}

// A spot light one unit in front of the face pointing at it, with no distance set (no cut-off):
// full inside the inner cone, the smoothstep value in the penumbra, ambient only outside. With no
// penumbra the edge is hard.
TEST_F(LitDrawTest, SpotLightConeAndPenumbra) {
    for (double penumbra : {0.5, 0.0}) {
        SCOPED_TRACE(penumbra);
        SetUp();
        addBox(phong());
        scene->add(ambient(0.1));
        auto light = std::make_shared<SpotLight>(kit::Value(0xffffff));
        light->angle = 0.3;
        light->penumbra = penumbra;
        light->intensity = 0.8;
        light->position().set(0, 0, 1.5);
        scene->add(light);
        const double coneCos = std::cos(0.3);
        const double penumbraCos = std::cos(0.3 * (1.0 - penumbra));
        auto cosAngle = [](double x, double y) { return 1.0 / std::sqrt(x * x + y * y + 1.0); };
        expectFace(
                render(),
                [&](double x, double y) {
                    const double c = cosAngle(x, y);
                    const double cone = penumbra > 0 ? smoothstep(coneCos, penumbraCos, c)
                                                     : (c > coneCos ? 1.0 : 0.0);
                    return scaled(kAlbedo, 0.1 + 0.8 * cone * c);
                },
                [&](double x, double y) {
                    return penumbra == 0 && std::abs(cosAngle(x, y) - coneCos) < 0.01;
                });
    }
}

// A lit shader material from a built-in entry, with the test's albedo.
std::shared_ptr<ShaderMaterial> fromEntry(const char* entry) {
    auto material = fromShaderLib(entry);
    material->lights = true;
    if (auto* diffuse = material->uniforms.find("diffuse")) {
        (*diffuse)->value = kit::Value::of(math::Color(kAlbedo[0], kAlbedo[1], kAlbedo[2]));
    }
    return material;
}

// Every lit program with only an ambient light (no light counted): albedo x ambient, alpha 1.
// The shadow-only surface is fully lit, so fully transparent.
TEST_F(LitDrawTest, EveryLitProgramWithAmbientOnly) {
    struct Case {
        const char* name;
        std::function<std::shared_ptr<Material>()> material;
    };
    const std::vector<Case> cases = {
            {"phong", [] { return phong(); }},
            {"standard", [] { return standard(); }},
            {"physical",
             [] {
                 auto m = std::make_shared<MeshPhysicalMaterial>();
                 m->color->setRGB(kAlbedo[0], kAlbedo[1], kAlbedo[2]);
                 return m;
             }},
            {"lambert", [] { return fromEntry("lambert"); }},
            {"lambert double-sided",
             [] {
                 auto m = fromEntry("lambert");
                 m->side = DoubleSide;
                 return m;
             }},
            {"toon", [] { return fromEntry("toon"); }},
    };
    // The light probe is left out unless a shader asks for it; asked for, its zero coefficients
    // change nothing, and the programs still compile.
    for (bool probes : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (probes ? " with the probe" : ""));
            SetUp();
            std::shared_ptr<Material> material = c.material();
            if (probes) {
                material->defines = kit::Map{{"USE_LIGHT_PROBES", kit::Value(true)}};
            }
            addBox(material);
            scene->add(ambient(0.5));
            expectFace(render(), [](double, double) { return scaled(kAlbedo, 0.5); });
        }
    }
    SetUp();
    auto shadow = fromShaderLib("shadow");
    shadow->lights = true;
    addBox(shadow);
    scene->add(ambient(0.5));
    EXPECT_EQ(render().at(kSize / 2, kSize / 2)[3], 0);
}

// An opaque material writes alpha 1 whatever its opacity.
TEST_F(LitDrawTest, OpaqueWritesAlphaOne) {
    auto material = phong();
    material->opacity = 0.3;
    addBox(material);
    scene->add(ambient(0.2));
    expectFace(render(), [](double, double) { return scaled(kAlbedo, 0.2); });
}

// A material shaped like the effects' own: it includes the shared definitions, the logarithmic
// depth and fog chunks and ends with tone mapping, output encoding and fog, in that order. On the
// default framebuffer (sRGB output) with linear tone mapping at exposure 2, the fog colour mixes
// into the tone-mapped, encoded colour: mix(sRGB(2 c), fog, smoothstep(near, far, depth)).
TEST_F(LitDrawTest, EffectsChunksApplyFogAfterToneMappingAndEncoding) {
    auto material = std::make_shared<ShaderMaterial>();
    material->vertexShader =
            "#include <common>\n#include <fog_pars_vertex>\n"
            "#include <logdepthbuf_pars_vertex>\n"
            "void main() {\n\t#include <begin_vertex>\n\t#include <project_vertex>\n"
            "\t#include <logdepthbuf_vertex>\n\t#include <fog_vertex>\n}\n";
    material->fragmentShader =
            "#include <common>\n#include <fog_pars_fragment>\n"
            "#include <logdepthbuf_pars_fragment>\nuniform vec3 color;\n"
            "void main() {\n\t#include <logdepthbuf_fragment>\n"
            "\tgl_FragColor = vec4( color, 1.0 );\n"
            "\t#include <tonemapping_fragment>\n\t#include <colorspace_fragment>\n"
            "\t#include <fog_fragment>\n}\n";
    material->uniforms = mergeUniforms(
            {*UniformsLib().find("fog"),
             Uniforms({{"color", Uniform::of(kit::Value::of(math::Color(0.2, 0.1, 0.05)))}})});
    material->fog = true;
    scene->add(std::make_shared<Mesh>(std::make_shared<PlaneGeometry>(4, 4), kit::Value(material)));
    // The plane is 10 units from the camera: halfway through the fog.
    scene->fog = std::make_shared<Fog>(kit::Value(0x336699), 5.0, 15.0);
    renderer->outputEncoding = sRGBEncoding;
    renderer->toneMapping = 1; // linear
    renderer->toneMappingExposure = 2;
    const Image image = render(true);
    renderer->outputEncoding = LinearEncoding;
    renderer->toneMapping = 0;
    auto srgb = [](double c) {
        return c <= 0.0031308 ? c * 12.92 : 1.055 * std::pow(c, 0.41666) - 0.055;
    };
    const math::Color fog(0x336699);
    const Rgb color{0.2, 0.1, 0.05};
    const Rgb fogColor{fog.r, fog.g, fog.b};
    for (int c = 0; c < 3; ++c) {
        const double want = 0.5 * srgb(2.0 * color[c]) + 0.5 * fogColor[c];
        EXPECT_NEAR(image.at(8, 8)[c], want * 255.0, kTolerance) << "channel " << c;
    }
}

// Lambert sums the cosine per vertex; toon replaces it by two bands, full light from a cosine of
// 0.4 up (gradient coordinate 0.7) and 0.7 below, even for light from behind.
TEST_F(LitDrawTest, LambertAndToonUnderADirectionalLight) {
    struct Case {
        const char* entry;
        double degrees;
        double direct;
    };
    for (const Case& c :
         {Case{"lambert", 60, 0.5}, Case{"toon", 60, 1.0}, Case{"toon", 120, 0.7}}) {
        SCOPED_TRACE(std::string(c.entry) + " " + std::to_string(c.degrees));
        SetUp();
        const double theta = c.degrees * std::numbers::pi / 180.0;
        addBox(fromEntry(c.entry));
        scene->add(ambient(0.2));
        scene->add(directional(0.5, std::sin(theta), 0, std::cos(theta)));
        expectFace(render(), [&](double, double) { return scaled(kAlbedo, 0.2 + 0.5 * c.direct); });
    }
}

// The normalised Blinn-Phong lobe, F x D x 1/4 with D = (s/2 + 1)/pi (N.H)^s and Schlick's F from
// the specular colour, times the light's pi-scaled irradiance.
TEST_F(LitDrawTest, PhongSpecularLobe) {
    const double specular = 0.05;
    for (double degrees : {0.0, 30.0}) {
        SCOPED_TRACE(degrees);
        SetUp();
        const double theta = degrees * std::numbers::pi / 180.0;
        auto material = phong();
        material->setSpecular(std::make_shared<math::Color>(specular, specular, specular));
        material->shininess = 30;
        addBox(material);
        scene->add(ambient(0.2));
        scene->add(directional(1.0, std::sin(theta), 0, std::cos(theta)));
        const double dotNH = std::cos(theta / 2.0);
        const double fresnel = specular + (1.0 - specular) * std::pow(1.0 - dotNH, 5.0);
        // The irradiance cos(theta) x pi cancels the distribution's 1/pi.
        const double lobe =
                fresnel * 0.25 * (30.0 / 2.0 + 1.0) * std::pow(dotNH, 30.0) * std::cos(theta);
        expectFace(render(), [&](double, double) {
            Rgb c = scaled(kAlbedo, 0.2 + std::cos(theta));
            for (double& channel : c) {
                channel += lobe;
            }
            return c;
        });
    }
}

// A metal at roughness 1 has no diffuse part and reflects with its own colour as F0: with
// N = V = L the face is albedo x D x V x pi x intensity = albedo x intensity / 4.
TEST_F(LitDrawTest, StandardMetal) {
    auto material = standard();
    material->metalness = 1;
    addBox(material);
    scene->add(directional(2.0, 0, 0, 1));
    expectFace(render(), [](double, double) { return scaled(kAlbedo, 2.0 / 4.0); });
}

// A clear coat over the standard case (N = V = L): its Fresnel at normal view is 0.04, so the base
// keeps 0.96 of its light and the coat's own lobe at roughness 1 adds the same 0.01 per unit of
// light as the base's specular lobe; a smooth coat's lobe saturates the face.
TEST_F(LitDrawTest, ClearCoatDimsTheBaseAndAddsItsLobe) {
    const Rgb albedo{0.4, 0.25, 0.1};
    for (double coat : {0.0, 1.0}) {
        SCOPED_TRACE(coat);
        SetUp();
        auto material = std::make_shared<MeshPhysicalMaterial>();
        material->color->setRGB(albedo[0], albedo[1], albedo[2]);
        material->metalness = 0;
        material->roughness = 1;
        material->setClearcoat(coat);
        material->clearcoatRoughness = 1;
        addBox(material);
        scene->add(directional(2.0, 0, 0, 1));
        expectFace(render(), [&](double, double) {
            Rgb c;
            for (int i = 0; i < 3; ++i) {
                c[i] = (albedo[i] + 0.01) * 2.0 * (1.0 - 0.04 * coat) + 0.02 * coat;
            }
            return c;
        });
    }
    SetUp();
    auto smooth = std::make_shared<MeshPhysicalMaterial>();
    smooth->color->setRGB(albedo[0], albedo[1], albedo[2]);
    smooth->setClearcoat(1);
    smooth->clearcoatRoughness = 0;
    addBox(smooth);
    scene->add(directional(2.0, 0, 0, 1));
    expectFace(render(), [](double, double) { return Rgb{1, 1, 1}; });
}

// A light exactly behind the face, seen along the view direction, leaves the half vector of the
// specular lobes undefined, and a Phong shininess of 0 (an MTL "Ns 0") raises 0 to the power 0:
// neither may turn the pixel into NaN. The face keeps its ambient light.
TEST_F(LitDrawTest, LightFromBehindAndShininessZeroKeepTheAmbientLight) {
    for (bool isStandard : {false, true}) {
        SCOPED_TRACE(isStandard ? "standard" : "phong, shininess 0");
        SetUp();
        if (isStandard) {
            addBox(standard());
        } else {
            auto material = phong();
            material->setSpecular(std::make_shared<math::Color>(0.2, 0.2, 0.2));
            material->shininess = 0;
            addBox(material);
        }
        scene->add(ambient(0.2));
        scene->add(directional(1.0, 0, 0, -1));
        expectFace(render(), [](double, double) { return scaled(kAlbedo, 0.2); });
    }
}

} // namespace
} // namespace lib3d::test
