// The lit programs compile and link on the software rasteriser through the real assembly: with no
// light at all, and from hand-made parameter sets that reach what a scene here cannot (one shadow
// of each light kind under each filter, transmission, clear-coat and sheen, a rect-area light).
// Light counts stay at 2 or below: every unrolled light costs compile time.
#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/materials/MeshPhongMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/shaders/ShaderChunk.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/TestProgramHost.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLPrograms.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/Texture.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

constexpr uint32_t kLinkStatus = 35714;

std::shared_ptr<BufferGeometry> geometry() {
    auto g = std::make_shared<BufferGeometry>();
    for (auto [name, size] : {std::pair{"position", 3}, {"normal", 3}, {"uv", 2}}) {
        g->setAttribute(name,
                        std::make_shared<Float32BufferAttribute>(
                                zgl::Float32Array::from(std::vector<double>(3 * size, 0)), size));
    }
    return g;
}

class LitProgramsTest : public ProgramCacheTest {
protected:
    // The parameters the cache settles for `material`, without lights.
    std::shared_ptr<WebGLParameters> parametersOf(const Material& material) {
        Mesh mesh(geometry());
        return programs->getParameters(material, lights,
                                       {.drawn = drawnInputs(mesh, material, mesh.geometry.get()),
                                        .outputEncoding = LinearEncoding,
                                        .envMap = programs->environmentOf(material).get()});
    }

    // Builds a program from `p` and fails on a compile or link error.
    void expectLinks(const WebGLParameters& p) {
        kit::ConsoleCapture console;
        try {
            WebGLProgram program(*host, "key", p, nullptr);
            ASSERT_TRUE(program.program.has_value());
            EXPECT_EQ(gl->getProgramParameter(*program.program, kLinkStatus), 1)
                    << (console.lines().empty() ? "" : console.lines().front());
            program.destroy();
        } catch (const std::exception& e) {
            ADD_FAILURE() << e.what();
        }
    }

    LightState lights;
};

void oneOfEachLight(WebGLParameters& p) {
    p.numDirLights = p.numPointLights = p.numSpotLights = p.numHemiLights = 1;
}

void oneShadowOfEachKind(WebGLParameters& p, int type) {
    oneOfEachLight(p);
    p.numDirLightShadows = p.numPointLightShadows = p.numSpotLightShadows = 1;
    p.shadowMapEnabled = true;
    p.shadowMapType = type;
}

struct Variant {
    const char* name;
    // Clear-coat is a physical feature: the physical variant alone takes it.
    std::function<void(WebGLParameters&, bool physical)> change;
};

TEST_F(LitProgramsTest, PhongAndPhysicalLinkWithEveryLightingFeature) {
    auto phong = parametersOf(MeshPhongMaterial());
    auto physical = parametersOf(MeshPhysicalMaterial());
    const std::vector<Variant> variants = {
            {"no light", [](WebGLParameters&, bool) {}},
            {"one light of each kind, physically correct",
             [](WebGLParameters& p, bool) {
                 oneOfEachLight(p);
                 p.physicallyCorrectLights = true;
             }},
            {"basic shadows", [](WebGLParameters& p, bool) { oneShadowOfEachKind(p, 0); }},
            {"PCF shadows", [](WebGLParameters& p, bool) { oneShadowOfEachKind(p, 1); }},
            {"soft PCF shadows", [](WebGLParameters& p, bool) { oneShadowOfEachKind(p, 2); }},
            {"VSM shadows", [](WebGLParameters& p, bool) { oneShadowOfEachKind(p, 3); }},
            {"two lights, one shadowed",
             [](WebGLParameters& p, bool) {
                 oneShadowOfEachKind(p, 1);
                 p.numDirLights = p.numPointLights = p.numSpotLights = 2;
             }},
            {"a rect-area light", [](WebGLParameters& p, bool) { p.numRectAreaLights = 1; }},
            {"cube environment map",
             [](WebGLParameters& p, bool) {
                 p.envMap = true;
                 p.envMapMode = 301;
                 p.combine = 0;
             }},
            {"cube-UV environment map with clear-coat",
             [](WebGLParameters& p, bool physical) {
                 p.envMap = true;
                 p.envMapMode = 306;
                 p.cubeUVHeight = 256;
                 p.combine = 1;
                 p.clearcoat = physical;
             }},
            {"transmission with its maps",
             [](WebGLParameters& p, bool physical) {
                 p.transmission = physical;
                 p.transmissionMap = p.thicknessMap = true;
                 p.vertexUvs = true;
             }},
            {"clear-coat and sheen with their maps",
             [](WebGLParameters& p, bool physical) {
                 p.clearcoat = physical;
                 p.clearcoatMap = p.clearcoatRoughnessMap = p.clearcoatNormalMap = true;
                 p.sheen = p.sheenColorMap = p.sheenRoughnessMap = true;
                 p.vertexUvs = true;
                 oneOfEachLight(p);
             }},
            {"maps, flat and double-sided",
             [](WebGLParameters& p, bool) {
                 p.map = p.aoMap = p.lightMap = p.emissiveMap = p.bumpMap = true;
                 p.specularMap = p.roughnessMap = p.metalnessMap = true;
                 p.specularIntensityMap = p.specularColorMap = true;
                 p.vertexUvs = p.flatShading = p.doubleSided = true;
                 p.envMap = true;
                 p.envMapMode = 306;
                 p.cubeUVHeight = 256;
             }},
    };
    for (const auto& [name, base] : {std::pair{"phong", phong}, {"physical", physical}}) {
        for (const Variant& v : variants) {
            SCOPED_TRACE(std::string(name) + ", " + v.name);
            WebGLParameters p = *base;
            if (!p.defines) {
                p.defines = kit::Map{};
            }
            v.change(p, name == std::string("physical"));
            expectLinks(p);
        }
    }
}

TEST_F(LitProgramsTest, StandardLinksWithoutTheIorAndSpecularInputs) {
    auto p = parametersOf(MeshStandardMaterial());
    oneShadowOfEachKind(*p, 1);
    expectLinks(*p);
}

// Lambert, toon and the shadow-only surface are drawn through shader materials made from their
// entries: with no light, and with lights and one shadow of each kind.
TEST_F(LitProgramsTest, LambertToonAndShadowLinkThroughShaderMaterials) {
    for (const char* entry : {"lambert", "toon", "shadow"}) {
        for (int lit : {0, 1}) {
            SCOPED_TRACE(std::string(entry) + (lit ? ", lit and shadowed" : ", no light"));
            auto material = fromShaderLib(entry);
            material->lights = true;
            auto p = parametersOf(*material);
            if (lit) {
                oneShadowOfEachKind(*p, 1);
                p->doubleSided = true;
            }
            expectLinks(*p);
        }
    }
}

// The glTF specular-glossiness patch replaces this exact line: it must be there, once.
TEST(LitProgramTexts, PhysicalFragmentDeclaresRoughnessOnceOnItsOwnLine) {
    const std::string& text = *ShaderChunk().find("meshphysical_frag");
    const std::string line = "uniform float roughness;";
    const size_t at = text.find(line);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(text.find(line, at + 1), std::string::npos);
    EXPECT_TRUE(at == 0 || text[at - 1] == '\n');
    EXPECT_EQ(text[at + line.size()], '\n');
}

} // namespace
} // namespace lib3d::test
