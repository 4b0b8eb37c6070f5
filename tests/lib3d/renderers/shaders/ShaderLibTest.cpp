// The uniform groups and the built-in program table: names, order, defaults and independence of
// the copies programs take.
#include "lib3d/renderers/shaders/ShaderLib.h"

#include "kit/Errors.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/renderers/shaders/ShaderChunk.h"
#include "lib3d/renderers/shaders/UniformsLib.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lib3d {
namespace {

using kit::Value;
using Names = std::vector<std::string>;

const Uniforms& group(const char* name) {
    return *UniformsLib().find(name);
}

TEST(UniformsLib, GroupsInOrderWithTheirDefaults) {
    EXPECT_EQ(UniformsLib().keys(),
              (Names{"common", "specularmap", "envmap", "aomap", "lightmap", "emissivemap",
                     "bumpmap", "normalmap", "displacementmap", "roughnessmap", "metalnessmap",
                     "gradientmap", "fog", "lights", "points", "sprite"}));
    EXPECT_EQ(group("common").keys(), (Names{"diffuse", "opacity", "map", "uvTransform",
                                             "uv2Transform", "alphaMap", "alphaTest"}));
    // A texture slot is a record without a value: null, for which a sampler binds its empty
    // texture.
    EXPECT_TRUE((*group("common").find("map"))->value.isNull());
    EXPECT_EQ(group("sprite").keys(), (Names{"diffuse", "opacity", "center", "rotation", "map",
                                             "alphaMap", "alphaTest", "uvTransform"}));
    EXPECT_EQ(group("lights").size(), 19u);

    struct Default {
        const char* group;
        const char* name;
        Value value;
        bool integer;
    };
    const Default defaults[] = {
            {"envmap", "flipEnvMap", -1, true},
            {"aomap", "aoMapIntensity", 1, true},
            {"fog", "fogNear", 1, true},
            {"fog", "fogFar", 2000, true},
            {"fog", "fogDensity", 0.00025, false},
            {"envmap", "refractionRatio", 0.98, false},
            {"displacementmap", "displacementBias", 0, true},
            {"common", "opacity", 1.0, false},
    };
    for (const Default& d : defaults) {
        SCOPED_TRACE(d.name);
        const Value& v = (*group(d.group).find(d.name))->value;
        EXPECT_EQ(v, d.value);
        EXPECT_EQ(v.isInt(), d.integer);
    }
    const Value& spots = (*group("lights").find("spotLights"))->value;
    EXPECT_TRUE(spots.isList() && spots.asList().empty());
    const Value* members = (*group("lights").find("pointLights"))->extra.find("properties");
    ASSERT_NE(members, nullptr);
    EXPECT_EQ(members->asMap().keys(), (Names{"color", "position", "decay", "distance"}));
}

TEST(UniformsLib, ACopyOfAGroupIsIndependent) {
    Uniforms copy = cloneUniforms(group("normalmap"));
    auto scale = (*copy.find("normalScale"))->value.get<math::Vector2>();
    scale->x = 9;
    (*copy.find("normalMap"))->value = 3;
    EXPECT_EQ((*group("normalmap").find("normalScale"))->value.get<math::Vector2>()->x, 1.0);
    EXPECT_TRUE((*group("normalmap").find("normalMap"))->value.isNull());
}

TEST(ShaderLib, EntriesInOrderWithTheirSourceNames) {
    EXPECT_EQ(ShaderLib().keys(),
              (Names{"basic", "lambert", "phong", "standard", "toon", "matcap", "points", "dashed",
                     "depth", "normal", "sprite", "background", "cube", "equirect", "distanceRGBA",
                     "shadow", "physical"}));
    EXPECT_EQ(ShaderLib().find("nothing"), nullptr);
    const auto& basic = *ShaderLib().find("basic");
    EXPECT_EQ(basic->vertexShaderName, "meshbasic_vert");
    EXPECT_EQ(basic->fragmentShaderName, "meshbasic_frag");
    EXPECT_EQ((*ShaderLib().find("physical"))->vertexShaderName, "meshphysical_vert");
    EXPECT_EQ((*ShaderLib().find("dashed"))->fragmentShaderName, "linedashed_frag");
    EXPECT_EQ((*ShaderLib().find("background"))->uniforms.keys(), (Names{"uvTransform", "t2D"}));
    // A merged entry orders its uniforms by first appearance: "normal" takes "opacity" from the
    // common group's place, with its own value.
    const Uniforms& normal = (*ShaderLib().find("normal"))->uniforms;
    EXPECT_EQ(normal.keys()[1], "opacity");
    EXPECT_EQ((*(*ShaderLib().find("phong"))->uniforms.find("specular"))
                      ->value.get<math::Color>()
                      ->getHex(),
              0x111111);
}

TEST(ShaderLib, PhysicalExtendsStandardWithoutSharingIt) {
    EXPECT_EQ(*ShaderLib().find("standard"), ShaderLibStandard());
    const Uniforms& standard = ShaderLibStandard()->uniforms;
    const Uniforms& physical = (*ShaderLib().find("physical"))->uniforms;
    const Names own{"clearcoat",
                    "clearcoatMap",
                    "clearcoatRoughness",
                    "clearcoatRoughnessMap",
                    "clearcoatNormalScale",
                    "clearcoatNormalMap",
                    "sheenColor",
                    "sheenColorMap",
                    "sheenRoughness",
                    "sheenRoughnessMap",
                    "transmission",
                    "transmissionMap",
                    "transmissionSamplerSize",
                    "transmissionSamplerMap",
                    "thickness",
                    "thicknessMap",
                    "attenuationDistance",
                    "attenuationColor",
                    "specularIntensity",
                    "specularIntensityMap",
                    "specularColor",
                    "specularColorMap"};
    Names expected = standard.keys();
    expected.insert(expected.end(), own.begin(), own.end());
    EXPECT_EQ(physical.keys(), expected);
    for (const auto& [name, record] : standard) {
        SCOPED_TRACE(name);
        EXPECT_NE(*physical.find(name), record);
    }
    auto emissive = (*physical.find("emissive"))->value.get<math::Color>();
    emissive->r = 1;
    EXPECT_EQ((*standard.find("emissive"))->value.get<math::Color>()->r, 0.0);
    EXPECT_NE((*standard.find("diffuse"))->value.identity(),
              (*group("common").find("diffuse"))->value.identity());
    emissive->r = 0;
}

TEST(ShaderLib, ASourceTheChunkLibraryLacksIsNamed) {
    const ShaderLibEntry entry({}, "no_such_vert", "meshbasic_frag");
    try {
        (void)entry.vertexShader();
        ADD_FAILURE() << "a text the chunk library lacks";
    } catch (const kit::StateError& e) {
        EXPECT_EQ(std::string(e.what()), "ShaderChunk has no text named no_such_vert");
    }
    // The other stage's name is in the library: its very text.
    EXPECT_EQ(&entry.fragmentShader(), ShaderChunk().find("meshbasic_frag"));
}

} // namespace
} // namespace lib3d
