// Materials: the metallic-roughness and unlit parameters, alpha modes, the maps that the unlit
// class ignores, the plugins' walks, the default material and the class errors.
#include "../../../support/PngWriter.h"
#include "GltfFixture.h"
#include "kit/Json.h"
#include "lib3d/loaders/gltf/GLTFExtensions.h"
#include "lib3d/loaders/gltf/GLTFSpecularGlossiness.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/math/Color.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "lib3d/textures/Texture.h"

#include <gtest/gtest.h>

namespace {

using namespace gltftest;
using lib3d::Material;
using lib3d::MeshStandardMaterial;
using loadertest::contains;

// Loads small glTF documents given as JSON text and checks the material objects that come out,
// then checks the specular-glossiness class on its own. A test passes its materials list to doc(),
// opens a parser on the text with parserOf() and asks for a material by its position in that list,
// through material() or, where loading has to fail, through dependencyError(). Texture 0 is the
// one texture that doc() writes, so maps that name it can turn out to be one shared object.
// Plugins have to be set on the parser before the first request for the material they act on.
class GLTFMaterialTest : public GltfFixture {
protected:
    // A document with one PNG texture (in a data URI) and the given materials.
    std::string doc(const std::string& materials, const std::string& extra = "") {
        // One pixel is enough, since the tests compare which texture a map holds and its encoding,
        // not its colours.
        const auto png = testsupport::encodePng(1, 1, 3, {10, 20, 30});
        // The extra text is pasted straight after the materials list, so it has to start with its
        // own comma; left empty, the document is still valid JSON.
        return R"({"asset":{"version":"2.0"},"images":[{"uri":"data:image/png;base64,)" +
               base64(std::string(png.begin(), png.end())) +
               R"("}],"textures":[{"source":0}],"materials":)" + materials + extra + "}";
    }

    // The result has the base type. Tests that need the fields of a class cast it and assert the
    // cast, which also shows which class the parser chose.
    std::shared_ptr<Material> material(GLTFParser& parser, int64_t index) {
        return dependency(parser, "material", index).as<Material>();
    }
};

// Material 0 leaves everything to the defaults, 1 fills in the factors and maps, and 2 to 4 vary
// the alpha mode.
TEST_F(GLTFMaterialTest, MetallicRoughnessParameters) {
    const auto parser = parserOf(doc(R"([
        {"name":"plain"},
        {"pbrMetallicRoughness":{"baseColorFactor":[0.5,0.25,1,0.75],"metallicFactor":0.2,
            "roughnessFactor":0.3,"baseColorTexture":{"index":0},
            "metallicRoughnessTexture":{"index":0}},
         "alphaMode":"MASK","doubleSided":true,
         "normalTexture":{"index":0,"scale":2},"occlusionTexture":{"index":0,"strength":0.5},
         "emissiveFactor":[1,0.5,0],"emissiveTexture":{"index":0},"extras":{"k":1}},
        {"alphaMode":"BLEND","doubleSided":false},
        {"alphaMode":"MASK","alphaCutoff":0.25},
        {"alphaMode":"SOMETHING"}])"));

    const auto plain = std::dynamic_pointer_cast<MeshStandardMaterial>(material(*parser, 0));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->name, "plain");
    EXPECT_EQ(plain->color->getHex(), 0xFFFFFF);
    EXPECT_EQ(plain->opacity, 1);
    // Both factors default to 1 in glTF, so a material without pbrMetallicRoughness is fully
    // metallic and fully rough.
    EXPECT_EQ(plain->metalness, 1);
    EXPECT_EQ(plain->roughness, 1);
    EXPECT_FALSE(plain->transparent);
    EXPECT_EQ(plain->alphaTest(), 0);
    // The association is keyed by the material object and leads back to its place in the document.
    EXPECT_EQ(kit::valueText(parser->associations[plain]), "{type: materials, index: 0}");

    const auto full = std::dynamic_pointer_cast<MeshStandardMaterial>(material(*parser, 1));
    ASSERT_TRUE(full);
    // The first three numbers of baseColorFactor become the colour as they are, and the fourth
    // becomes the opacity.
    EXPECT_DOUBLE_EQ(full->color->r, 0.5);
    EXPECT_DOUBLE_EQ(full->color->g, 0.25);
    EXPECT_DOUBLE_EQ(full->color->b, 1);
    EXPECT_DOUBLE_EQ(full->opacity, 0.75);
    EXPECT_DOUBLE_EQ(full->metalness, 0.2);
    EXPECT_DOUBLE_EQ(full->roughness, 0.3);
    EXPECT_EQ(full->side, lib3d::DoubleSide);
    // MASK without an alphaCutoff uses 0.5; material 3 below gives its own 0.25.
    EXPECT_DOUBLE_EQ(full->alphaTest(), 0.5);
    // MASK cuts pixels at a threshold instead of blending them, so the material stays
    // non-transparent although its opacity is 0.75.
    EXPECT_FALSE(full->transparent);
    ASSERT_TRUE(full->map && full->normalMap && full->aoMap && full->emissiveMap);
    // One cached texture everywhere: the colour maps made it sRGB.
    EXPECT_EQ(full->map, full->metalnessMap);
    // glTF has a single metallic-roughness texture, which has to fill both map fields.
    EXPECT_EQ(full->map, full->roughnessMap);
    EXPECT_EQ(full->map, full->normalMap);
    EXPECT_EQ(full->map->encoding, lib3d::sRGBEncoding);
    // The single scale of the glTF normal texture goes into both components, so 2 becomes (2, 2).
    EXPECT_EQ(*full->normalScale, lib3d::math::Vector2(2, 2));
    // The occlusion strength is kept as an optional; value_or(0) makes an unset one fail the
    // comparison.
    EXPECT_DOUBLE_EQ(full->aoMapIntensity.value_or(0), 0.5);
    EXPECT_DOUBLE_EQ(full->emissive->r, 1);
    EXPECT_DOUBLE_EQ(full->emissive->g, 0.5);
    EXPECT_DOUBLE_EQ(full->emissive->b, 0);
    EXPECT_EQ(kit::valueText(full->userData), "{k: 1}");

    const auto blend = material(*parser, 2);
    EXPECT_TRUE(blend->transparent);
    // A blended surface must not write depth, or it would hide things behind it that are drawn
    // later.
    EXPECT_FALSE(blend->depthWrite);
    EXPECT_EQ(blend->side, lib3d::FrontSide);
    EXPECT_DOUBLE_EQ(material(*parser, 3)->alphaTest(), 0.25);
    // An alpha mode the parser does not know is not an error; the material loads without blending.
    EXPECT_FALSE(material(*parser, 4)->transparent);
}

// The unlit extension has to be listed in extensionsUsed, which is what the extra text is for. The
// first material also carries normal, occlusion and emissive entries, and these must neither fail
// the load nor change the class.
TEST_F(GLTFMaterialTest, UnlitIgnoresLitMapsAndKeepsAnSrgbMap) {
    const auto parser = parserOf(doc(R"([
        {"extensions":{"KHR_materials_unlit":{}},
         "pbrMetallicRoughness":{"baseColorFactor":[0.5,0.5,0.5,0.5],"baseColorTexture":{"index":0}},
         "normalTexture":{"index":0},"occlusionTexture":{"index":0},"emissiveFactor":[1,1,1],
         "emissiveTexture":{"index":0}},
        {"extensions":{"KHR_materials_unlit":{}}}])",
                                     R"(,"extensionsUsed":["KHR_materials_unlit"])"));
    const auto unlit = std::dynamic_pointer_cast<lib3d::MeshBasicMaterial>(material(*parser, 0));
    ASSERT_TRUE(unlit);
    EXPECT_DOUBLE_EQ(unlit->color->r, 0.5);
    EXPECT_DOUBLE_EQ(unlit->opacity, 0.5);
    ASSERT_TRUE(unlit->map);
    EXPECT_EQ(unlit->map->encoding, lib3d::sRGBEncoding);
    EXPECT_TRUE(unlit->userData.empty()) << "a known extension is not copied";

    const auto white = std::dynamic_pointer_cast<lib3d::MeshBasicMaterial>(material(*parser, 1));
    ASSERT_TRUE(white);
    // Without a pbrMetallicRoughness entry the unlit material is white and opaque.
    EXPECT_EQ(white->color->getHex(), 0xFFFFFF);
    EXPECT_EQ(white->opacity, 1);
}

// The plugin is registered by hand on a parser that already exists, so both maps are filled before
// the material is requested.
TEST_F(GLTFMaterialTest, PluginsChooseTheClassAndAddKeys) {
    const auto parser = parserOf(doc(R"([{"extensions":{"EXT_x":{"v":1}}}])"));
    auto plugin = std::make_shared<lib3d::loaders::GLTFExtension>("EXT_x");
    // The hook answers with the name of a class; the parser turns that name into a material.
    plugin->getMaterialType = [](int64_t) {
        return kit::readyFuture(kit::Value("MeshPhysicalMaterial"));
    };
    // The parameter map comes by reference and the hook writes straight into it. The empty value
    // in the future only says that the hook is done.
    plugin->extendMaterialParams = [](int64_t, kit::Map& params) {
        params.set("roughness", 0.125);
        return kit::readyFuture(kit::Value());
    };
    parser->plugins.set("EXT_x", plugin);
    // A null object is enough here, because the hooks sit on the plugin and not on the extension
    // entry.
    parser->extensions.set("EXT_x", nullptr);
    const auto m = material(*parser, 0);
    EXPECT_EQ(m->type, "MeshPhysicalMaterial");
    // A plain material has a roughness of 1, so 0.125 can only come from the hook. The cast works
    // because the physical class is also a standard material.
    EXPECT_DOUBLE_EQ(std::dynamic_pointer_cast<MeshStandardMaterial>(m)->roughness, 0.125);

    // An unknown class name throws from the call itself, not through a future.
    EXPECT_THROW(parser->createMaterialType(kit::Value("Wheel"), {}), kit::ArgumentError);
}

TEST_F(GLTFMaterialTest, BadMaterialsFailClearly) {
    // The error is a piece of the expected message, usually the key at fault, so that the rest of
    // the wording can change.
    struct Case {
        std::string materials, extra, error;
    };
    // The cases are an extension used without being listed, a colour of the wrong length, a factor
    // of the wrong type, a texture index past the only texture, a wrong type inside a list of the
    // right length, and a number in place of an object.
    const std::vector<Case> cases = {
            {R"([{"extensions":{"KHR_materials_unlit":{}}}])", "", "extensionsUsed"},
            {R"([{"pbrMetallicRoughness":{"baseColorFactor":[1,1]}}])", "", "baseColorFactor"},
            {R"([{"pbrMetallicRoughness":{"metallicFactor":"x"}}])", "", "metallicFactor"},
            {R"([{"normalTexture":{"index":7}}])", "", "texture 7 does not exist"},
            {R"([{"emissiveFactor":[1,"a",0]}])", "", "emissiveFactor"},
            {R"([{"pbrMetallicRoughness":3}])", "", "pbrMetallicRoughness"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.materials);
        // Each case gets a parser of its own, so that nothing cached by one can reach the next.
        const auto parser = parserOf(doc(c.materials, c.extra));
        const std::string error = dependencyError(*parser, "material", 0);
        EXPECT_TRUE(contains(error, c.error)) << error;
    }
}

// The registry is the scope of sharing: one registry answers with the same object each time, so a
// change made to it shows wherever that default is used, while a second registry builds its own.
TEST_F(GLTFMaterialTest, DefaultMaterialIsSharedPerRegistry) {
    lib3d::loaders::GLTFRegistry registry;
    const auto a = lib3d::loaders::createDefaultMaterial(registry);
    EXPECT_EQ(lib3d::loaders::createDefaultMaterial(registry), a);
    const auto standard = std::dynamic_pointer_cast<MeshStandardMaterial>(a);
    ASSERT_TRUE(standard);
    EXPECT_EQ(standard->color->getHex(), 0xFFFFFF);
    EXPECT_EQ(standard->emissive->getHex(), 0);
    EXPECT_EQ(standard->metalness, 1);
    lib3d::loaders::GLTFRegistry other;
    EXPECT_NE(lib3d::loaders::createDefaultMaterial(other), a);
    // This is the number WebGL gives TRIANGLE_FAN, and the one a glTF primitive carries as its
    // mode.
    EXPECT_EQ(lib3d::loaders::WEBGL_CONSTANTS().at("TRIANGLE_FAN"), 6);
}

} // namespace

namespace {

// The document does not list these extensions in extensionsUsed. Unlike the unlit and
// specular-glossiness ones, they take effect from the entry in the material alone.
TEST_F(GLTFMaterialTest, PhysicalPluginsWriteTheirKeys) {
    const auto parser = parserOf(doc(R"([
        {"extensions":{"KHR_materials_clearcoat":{"clearcoatFactor":1,"clearcoatRoughnessFactor":0.2,
            "clearcoatNormalTexture":{"index":0,"scale":0.5}},
            "KHR_materials_sheen":{}}},
        {"extensions":{"KHR_materials_ior":{}}},
        {"extensions":{"KHR_materials_ior":{"ior":1.33},"KHR_materials_transmission":
            {"transmissionFactor":0.5,"transmissionTexture":{"index":0}}}},
        {"extensions":{"KHR_materials_volume":{"thicknessFactor":2,"attenuationDistance":3,
            "attenuationColor":[0.5,0.25,1]},
            "KHR_materials_specular":{"specularFactor":0.5,"specularColorFactor":[2,1,0.5]}}},
        {"extensions":{"KHR_materials_sheen":{"sheenColorFactor":[1,0.5,0],
            "sheenRoughnessFactor":0.3,"sheenColorTexture":{"index":0}}}},
        {"extensions":{"EXT_unknown":{}}},
        {"extensions":{"KHR_materials_ior":{"ior":"x"}}}])"));

    const auto a = material(*parser, 0);
    EXPECT_EQ(a->type, "MeshPhysicalMaterial");
    EXPECT_DOUBLE_EQ(a->clearcoat(), 1);
    EXPECT_DOUBLE_EQ(a->clearcoatRoughness.value_or(0), 0.2);
    // Both pointers are asserted first because the scale is dereferenced on the next line.
    ASSERT_TRUE(a->clearcoatNormalScale && a->clearcoatNormalMap);
    EXPECT_EQ(*a->clearcoatNormalScale, lib3d::math::Vector2(0.5, 0.5));
    // An empty sheen entry still switches sheen on at 1, but with a black colour and zero
    // roughness.
    EXPECT_EQ(a->sheenColor->getHex(), 0);
    EXPECT_DOUBLE_EQ(a->sheenRoughness, 0);
    EXPECT_DOUBLE_EQ(a->sheen, 1);

    // An ior entry without a value gives 1.5.
    EXPECT_DOUBLE_EQ(material(*parser, 1)->ior.value_or(0), 1.5);
    const auto c = material(*parser, 2);
    // Two extensions on one material both write into the same parameters, so neither may drop the
    // keys of the other.
    EXPECT_DOUBLE_EQ(c->ior.value_or(0), 1.33);
    EXPECT_DOUBLE_EQ(c->transmission(), 0.5);
    EXPECT_TRUE(c->transmissionMap);

    const auto d = material(*parser, 3);
    EXPECT_DOUBLE_EQ(d->thickness.value_or(0), 2);
    EXPECT_DOUBLE_EQ(d->attenuationDistance.value_or(0), 3);
    EXPECT_DOUBLE_EQ(d->attenuationColor->g, 0.25);
    EXPECT_DOUBLE_EQ(d->specularIntensity.value_or(0), 0.5);
    EXPECT_DOUBLE_EQ(d->specularColor->r, 2) << "a specular colour above 1 is kept";

    const auto e = material(*parser, 4);
    EXPECT_DOUBLE_EQ(e->sheenColor->g, 0.5);
    EXPECT_DOUBLE_EQ(e->sheenRoughness, 0.3);
    ASSERT_TRUE(e->sheenColorMap);
    // This map holds colour, so it has to be marked sRGB, as the base colour map is.
    EXPECT_EQ(e->sheenColorMap->encoding, lib3d::sRGBEncoding);

    // An extension that no plugin handles leaves the class at the standard one.
    EXPECT_EQ(material(*parser, 5)->type, "MeshStandardMaterial");
    // The wrong type fails just this material; the others of the same document have loaded above,
    // since each is built on request.
    EXPECT_TRUE(contains(dependencyError(*parser, "material", 6), "\"ior\" is not a number"));
}

} // namespace

namespace {

using lib3d::loaders::GLTFMeshStandardSGMaterial;

// The specular and glossiness values live in the material's uniform records, and the getters read
// them from there. The tests therefore look at both sides after each way of setting a value:
// setter, constructor and clone.
TEST_F(GLTFMaterialTest, SpecularGlossinessMaterialKeepsItsValuesInItsRecords) {
    GLTFMeshStandardSGMaterial empty;
    EXPECT_EQ(empty.type, "GLTFSpecularGlossinessMaterial");
    EXPECT_EQ(empty.kind(), lib3d::MaterialKind::GLTFMeshStandardSG);
    // Drawn and refreshed as a standard material.
    EXPECT_EQ(lib3d::as<lib3d::MeshStandardMaterial>(&empty), &empty);
    EXPECT_EQ(empty.specular()->getHex(), 0xFFFFFF);
    EXPECT_EQ(empty.glossiness(), 1);
    EXPECT_FALSE(empty.specularMap());
    EXPECT_FALSE(empty.glossinessMap());
    // Without the hook the records would never reach the shader program; the next test runs it.
    ASSERT_TRUE(empty.compileHook);

    const auto red = std::make_shared<lib3d::math::Color>(0xFF0000);
    empty.setSpecular(red);
    // The record keeps the very colour object that was passed in, not a copy of its value.
    EXPECT_EQ((*empty.uniforms.find("specular"))->value.get<lib3d::math::Color>(), red);
    EXPECT_EQ(empty.specular(), red);

    // "specular" and "specularMap" from the parameter map land in the records.
    const auto texture = std::make_shared<lib3d::Texture>();
    GLTFMeshStandardSGMaterial built(kit::Map{{"specular", 0x00FF00}, {"specularMap", texture}});
    EXPECT_EQ(built.specular()->getHex(), 0x00FF00);
    EXPECT_EQ((*built.uniforms.find("specularMap"))->value.get<lib3d::Texture>(), texture);
    EXPECT_EQ(built.specularMap(), texture);
    // A number in place of a texture is refused while the material is being built.
    EXPECT_THROW(GLTFMeshStandardSGMaterial(kit::Map{{"specularMap", 3}}), kit::TypeError);

    // A glossiness map switches its text on through the defines (they enter the program key).
    built.setGlossiness(0.25);
    // The setter does two things: it stores the texture in its record and adds the define. Passing
    // null, as at the end of this test, takes the define away again.
    built.setGlossinessMap(texture);
    EXPECT_TRUE(built.defines->contains("USE_GLOSSINESSMAP"));
    const auto copy = std::dynamic_pointer_cast<GLTFMeshStandardSGMaterial>(built.clone());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->glossiness(), 0.25);
    // Textures are shared between a material and its clone, while the colour further down is
    // duplicated, so that tinting one leaves the other alone.
    EXPECT_EQ(copy->glossinessMap(), texture);
    EXPECT_EQ(copy->specularMap(), texture);
    EXPECT_EQ(copy->specular()->getHex(), 0x00FF00);
    EXPECT_NE(copy->specular(), built.specular()) << "the copy has a colour of its own";
    // The clone has to keep the define of the standard material next to the one for the glossiness
    // map.
    EXPECT_TRUE(copy->defines->contains("STANDARD"));
    EXPECT_TRUE(copy->defines->contains("USE_GLOSSINESSMAP"));
    // A hook places the records of its own material into the program. If the copy shared this one,
    // it would be drawn with the values of the material it was cloned from.
    EXPECT_NE(copy->compileHook, built.compileHook);
    built.setGlossinessMap(nullptr);
    EXPECT_FALSE(built.defines->contains("USE_GLOSSINESSMAP"));
}

// The hook is called by hand on a small made-up program, so the rewriting can be checked as text
// without compiling a shader.
TEST_F(GLTFMaterialTest, SpecularGlossinessPatchSharesRecordsAndRewritesTheFragmentText) {
    GLTFMeshStandardSGMaterial material;
    lib3d::WebGLParameters parameters;
    parameters.uniforms = lib3d::Uniforms();
    // A record that belongs to the program itself, to show that the hook adds to the records
    // instead of replacing them.
    parameters.uniforms->set("roughness", lib3d::Uniform::of(1));
    // The text holds the declarations and include lines that the hook replaces, plus
    // normal_fragment_begin, which stays and serves as a landmark for the order checks.
    parameters.fragmentShader =
            "#define STANDARD\nuniform vec3 diffuse;\nuniform float roughness;\n"
            "uniform float metalness;\n#include <roughnessmap_pars_fragment>\n"
            "#include <metalnessmap_pars_fragment>\nvoid main() {\n"
            "#include <roughnessmap_fragment>\n#include <metalnessmap_fragment>\n"
            "#include <normal_fragment_begin>\n#include <lights_physical_fragment>\n"
            "}\n";
    kit::Object renderer;
    (*material.compileHook)(parameters, renderer);

    for (const char* name : {"specular", "glossiness", "specularMap", "glossinessMap"}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(parameters.uniforms->find(name));
        // Both sides have to be the same record and not equal copies, so that a value set later on
        // the material reaches the program without another run of the hook.
        EXPECT_EQ(*parameters.uniforms->find(name), *material.uniforms.find(name));
    }
    EXPECT_TRUE(parameters.uniforms->find("roughness")) << "the program's own records stay";

    const std::string& text = parameters.fragmentShader;
    EXPECT_TRUE(contains(text, "uniform vec3 specular;\n"));
    EXPECT_TRUE(contains(text, "uniform float glossiness;\n"));
    // Only the declaration in the text goes away; the roughness record checked above stays.
    EXPECT_FALSE(contains(text, "uniform float roughness;"));
    // The name is left open at the end so that it matches both the declaration include and the one
    // inside main.
    EXPECT_FALSE(contains(text, "#include <roughnessmap"));
    EXPECT_FALSE(contains(text, "#include <metalnessmap"));
    EXPECT_FALSE(contains(text, "#include <lights_physical_fragment>"));
    for (const std::string* chunk :
         {&material.specularMapParsFragmentChunk, &material.glossinessMapParsFragmentChunk,
          &material.specularMapFragmentChunk, &material.glossinessMapFragmentChunk,
          &material.lightPhysicalFragmentChunk}) {
        EXPECT_TRUE(contains(text, *chunk)) << *chunk;
    }
    // The declarations come before main, the factors before the lighting set-up that reads them.
    EXPECT_LT(text.find("uniform sampler2D glossinessMap;"), text.find("void main()"));
    // A missing text on the left makes find answer npos, the largest value, so it fails the
    // comparison as well.
    EXPECT_LT(text.find("float glossinessFactor"), text.find("PhysicalMaterial material;"));
    EXPECT_LT(text.find("#include <normal_fragment_begin>"),
              text.find("PhysicalMaterial material;"));
    // The alias is defined just before the lighting lines and dropped right after them, so that it
    // does not reach the rest of the program.
    EXPECT_TRUE(contains(text, "#define specularRoughness roughness\nPhysicalMaterial material;"));
    EXPECT_TRUE(contains(text, "material.specularF90 = 1.0;\n#undef specularRoughness"));
    // The factor starts from the uniform, and the texture multiplies it only under the define. A
    // glossiness of 0.25 and an alpha of 0.5 give 0.125.
    EXPECT_EQ(material.glossinessMapFragmentChunk,
              "float glossinessFactor = glossiness;\n#ifdef USE_GLOSSINESSMAP\n"
              "\tvec4 texelGlossiness = texture2D( glossinessMap, vUv );\n"
              "\t// reads channel A, compatible with a glTF Specular-Glossiness (RGBA) texture\n"
              "\tglossinessFactor *= texelGlossiness.a;\n#endif");
}

TEST_F(GLTFMaterialTest, SpecularGlossinessMaterialsFromTheDocument) {
    const std::string used = R"(,"extensionsUsed":["KHR_materials_pbrSpecularGlossiness"])";
    const auto parser = parserOf(doc(R"([
        {"name":"sg","extensions":{"KHR_materials_pbrSpecularGlossiness":{
            "diffuseFactor":[0.5,0.25,1,0.75],"diffuseTexture":{"index":0},
            "specularFactor":[0.2,0.3,0.4],"glossinessFactor":0.6,
            "specularGlossinessTexture":{"index":0}}},
         "normalTexture":{"index":0},"alphaMode":"BLEND"},
        {"extensions":{"KHR_materials_pbrSpecularGlossiness":{}}},
        {"extensions":{"KHR_materials_pbrSpecularGlossiness":{"glossinessFactor":"x"}}},
        {"extensions":{"KHR_materials_pbrSpecularGlossiness":{"specularFactor":[1]}}}])",
                                     used));
    const auto sg = std::dynamic_pointer_cast<GLTFMeshStandardSGMaterial>(material(*parser, 0));
    ASSERT_TRUE(sg);
    EXPECT_EQ(sg->type, "GLTFSpecularGlossinessMaterial");
    EXPECT_EQ(sg->name, "sg");
    EXPECT_TRUE(sg->fog);
    // The diffuse factor takes the place of the base colour: three numbers for the colour and the
    // fourth, 0.75, for the opacity.
    EXPECT_DOUBLE_EQ(sg->color->g, 0.25);
    EXPECT_DOUBLE_EQ(sg->opacity, 0.75);
    EXPECT_TRUE(sg->transparent);
    EXPECT_DOUBLE_EQ(sg->specular()->r, 0.2);
    EXPECT_DOUBLE_EQ(sg->specular()->b, 0.4);
    EXPECT_DOUBLE_EQ(sg->glossiness(), 0.6);
    ASSERT_TRUE(sg->map && sg->specularMap() && sg->glossinessMap() && sg->normalMap);
    // One glTF texture serves both maps, with specular in its colour channels and glossiness in
    // alpha.
    EXPECT_EQ(sg->specularMap(), sg->glossinessMap());
    EXPECT_EQ(sg->map->encoding, lib3d::sRGBEncoding);
    EXPECT_EQ(kit::valueText(parser->associations[sg]), "{type: materials, index: 0}");

    // An empty extension entry means white diffuse, white specular and a glossiness of 1, the same
    // values a bare material starts with.
    const auto plain = std::dynamic_pointer_cast<GLTFMeshStandardSGMaterial>(material(*parser, 1));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->color->getHex(), 0xFFFFFF);
    EXPECT_EQ(plain->specular()->getHex(), 0xFFFFFF);
    EXPECT_EQ(plain->glossiness(), 1);
    EXPECT_FALSE(plain->specularMap());
    // With no map the define has to be absent, or the program would sample a texture that is not
    // there.
    EXPECT_FALSE(plain->defines->contains("USE_GLOSSINESSMAP"));

    EXPECT_TRUE(contains(dependencyError(*parser, "material", 2), "glossinessFactor"));
    EXPECT_TRUE(contains(dependencyError(*parser, "material", 3), "specularFactor"));
    const auto* object = parser->extensions.find("KHR_materials_pbrSpecularGlossiness");
    ASSERT_TRUE(object && *object && (*object)->getMaterialType);
    // The document has just four materials, so index 7 shows that the answer does not depend on
    // the index.
    EXPECT_EQ(valueOf((*object)->getMaterialType(7)).asString(), "GLTFSpecularGlossinessMaterial");
    // Without the document listing the extension, the material fails naming it.
    const auto unlisted =
            parserOf(doc(R"([{"extensions":{"KHR_materials_pbrSpecularGlossiness":{}}}])"));
    EXPECT_TRUE(contains(dependencyError(*unlisted, "material", 0), "extensionsUsed"));
}

} // namespace
