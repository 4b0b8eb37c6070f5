// The program cache: parameters from materials, lights and a draw's inputs; the key as a table of
// texts; the shader-stage ids; sharing, release and the uniforms a new program starts
// from.
#include "lib3d/renderers/webgl/WebGLPrograms.h"

#include "gl/native_array/NativeArray.h"
#include "kit/Console.h"
#include "kit/Errors.h"
#include "lib3d/core/BufferAttribute.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/lights/Light.h"
#include "lib3d/materials/MeshBasicMaterial.h"
#include "lib3d/materials/MeshPhysicalMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/ShaderMaterial.h"
#include "lib3d/materials/Uniform.h"
#include "lib3d/objects/Mesh.h"
#include "lib3d/renderers/shaders/ShaderLib.h"
#include "lib3d/renderers/support/RenderHarness.h"
#include "lib3d/renderers/support/TestProgramHost.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLParameters.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/scenes/Scene.h"
#include "lib3d/textures/ImageElement.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace lib3d::test {
namespace {

// Makes an attribute of three vertices, all components zero: an itemSize of 4 gives 12 values. The
// tests read the presence, number and item size of attributes, so the values do not matter.
std::shared_ptr<BufferAttribute> attribute(int itemSize) {
    return std::make_shared<Float32BufferAttribute>(
            zgl::Float32Array::from(std::vector<double>(static_cast<size_t>(itemSize) * 3, 0.0)),
            itemSize);
}

// The parameter part of a key with every count 0 and nothing set, and the masks of that set.
const std::string kPlainParameters =
        "highp3000nullnullfalsefalsefalse" + std::string(14, '0') + "null";

// A test edits `inputs`, `geometry` or its material and then calls `parametersOf`; the record it
// returns reflects the state at that call, and a later edit needs a new call to show.
class WebGLProgramsTest : public ProgramCacheTest {
protected:
    // The base set-up runs first. The geometry starts with positions alone, so a flag that depends
    // on colours, tangents or morph targets stays off until a test adds them.
    void SetUp() override {
        ProgramCacheTest::SetUp();
        geometry = std::make_shared<BufferGeometry>();
        geometry->setAttribute("position", attribute(3));
        mesh = std::make_shared<Mesh>(geometry);
    }

    // The parameters of a draw of the mesh with `material` and the fixture's other inputs.
    std::shared_ptr<WebGLParameters> parametersOf(const Material& material) {
        // Works on a copy, so the drawn object and environment map of one call do not stay behind
        // in `inputs` for the next.
        ProgramInputs drawn = inputs;
        drawn.drawn = drawnInputs(*mesh, material, geometry.get());
        // A bare pointer is passed on, so the material or the environment cache must keep the
        // texture alive while getParameters runs.
        drawn.envMap = programs->environmentOf(material).get();
        return programs->getParameters(material, lights, drawn);
    }

    LightState lights;
    // LinearEncoding is the 3000 that the expected keys and records show; a test that wants
    // another encoding sets it before calling `parametersOf`.
    ProgramInputs inputs{.drawn = {}, .outputEncoding = LinearEncoding};
    std::shared_ptr<BufferGeometry> geometry;
    std::shared_ptr<Mesh> mesh;
};

// Keys are built from hand-made records, without a material or a draw, so a row differs from the
// plain key just by what its edit sets.
TEST_F(WebGLProgramsTest, KeysAsText) {
    struct Case {
        const char* name;
        void (*edit)(WebGLParameters&);
        std::string key;
    };
    // The tail "103000" reads as first mask 1, second mask 0, then 3000. Setting `map` adds 16 to
    // the first mask, which gives 17, 0, 3000; `opaque` sets bit 23 of the second, which gives 1,
    // 8388608, 3000.
    const Case cases[] = {
            {"built-in", [](WebGLParameters&) {}, "basic" + kPlainParameters + "103000"},
            {"stage ids first, then defines",
             [](WebGLParameters& p) {
                 // With shaderID unset the key opens with the two stage ids in its place: 5 and 12
                 // give "512".
                 p.shaderID.reset();
                 p.customVertexShaderID = 5;
                 p.customFragmentShaderID = 12;
                 // Defines are written as name then value in the order they were inserted, not
                 // sorted. An empty value adds just its name, so STANDARD is followed directly by
                 // HALF.
                 p.defines = kit::Map{{"COUNT", 1}, {"STANDARD", ""}, {"HALF", 0.5}};
             },
             "512COUNT1STANDARDHALF0.5" + kPlainParameters + "103000"},
            {"empty defines", [](WebGLParameters& p) { p.defines = kit::Map{}; },
             "basic" + kPlainParameters + "103000"},
            {"a first-mask flag", [](WebGLParameters& p) { p.map = true; },
             "basic" + kPlainParameters + "1703000"},
            {"a second-mask flag", [](WebGLParameters& p) { p.opaque = true; },
             "basic" + kPlainParameters + "1" + std::to_string(1 << 23) + "3000"},
            {"values in their order",
             [](WebGLParameters& p) {
                 // Mode 301 and combine 0 replace the two nulls, giving "3010"; a combine of 0 is
                 // a value and differs from an unset one. Of the fourteen numbers after the three
                 // flags, 4 and 5 are the fifth and sixth and 3201 is the last; the height 256
                 // replaces the closing null.
                 p.envMapMode = 301;
                 p.combine = 0;
                 p.numHemiLights = 4;
                 p.numRectAreaLights = 5;
                 p.depthPacking = 3201;
                 p.cubeUVHeight = 256;
             },
             "basichighp30003010falsefalsefalse" + std::string("00004500000003201256") + "103000"},
            {"a hook's key last", [](WebGLParameters& p) { p.customProgramCacheKey = "hook7"; },
             "basic" + kPlainParameters + "103000hook7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WebGLParameters p;
        // Set before the edit runs, so that a row can clear it again. The record is new for each
        // row, so edits do not add up.
        p.shaderID = "basic";
        c.edit(p);
        EXPECT_EQ(programs->getProgramCacheKey(p), c.key);
    }
}

// Two materials with the same default texts must share stage ids, and through them the key;
// otherwise equal shaders would be built twice.
TEST_F(WebGLProgramsTest, ShaderMaterialParametersAndStageIds) {
    auto first = std::make_shared<ShaderMaterial>();
    auto second = std::make_shared<ShaderMaterial>();
    auto p1 = parametersOf(*first);
    auto p2 = parametersOf(*second);
    EXPECT_FALSE(p1->shaderID.has_value());
    // Stops the test here if an id is missing, because the lines below dereference both.
    ASSERT_TRUE(p1->customVertexShaderID && p1->customFragmentShaderID);
    EXPECT_NE(*p1->customVertexShaderID, *p1->customFragmentShaderID);
    EXPECT_EQ(p2->customVertexShaderID, p1->customVertexShaderID);
    EXPECT_EQ(p2->customFragmentShaderID, p1->customFragmentShaderID);
    EXPECT_EQ(p1->shaderName, "ShaderMaterial - ");
    EXPECT_EQ(p1->vertexShader, ShaderMaterial::defaultVertexShader);
    const std::string key = programs->getProgramCacheKey(*p1);
    // Searching backwards from position 0 can match just at the start, so a result of 0 means the
    // key begins with the vertex id, the fragment id and then the parameters, with no defines
    // between.
    EXPECT_EQ(key.rfind(std::to_string(*p1->customVertexShaderID) +
                                std::to_string(*p1->customFragmentShaderID) + "highp",
                        0),
              0u)
            << key;
    EXPECT_EQ(programs->getProgramCacheKey(*p2), key);

    const auto* vertexStage = programs->shaderCache.find(ShaderMaterial::defaultVertexShader);
    ASSERT_NE(vertexStage, nullptr);
    // One use for each of the two materials whose parameters were asked for.
    EXPECT_EQ(vertexStage->usedTimes, 2);
    programs->releaseShaderCache(*first);
    EXPECT_EQ(vertexStage->usedTimes, 1);
    // The last use takes the entry out of the cache, so the next check looks the text up again and
    // does not read `vertexStage`.
    programs->releaseShaderCache(*second);
    EXPECT_EQ(programs->shaderCache.find(ShaderMaterial::defaultVertexShader), nullptr);
    // A text that comes back gets a new, higher id.
    auto p3 = parametersOf(*first);
    // `p1` still holds the ids from before the release. Being above the old fragment id shows that
    // a freed id is not handed out again, so an old key cannot come to name a different text.
    EXPECT_GT(*p3->customVertexShaderID, *p1->customFragmentShaderID);
}

// One material and geometry are read twice: first with most options off or missing, then with
// those inputs turned round, so a flag that ignored its input would fail in one half.
TEST_F(WebGLProgramsTest, ParametersFromTheDraw) {
    ShaderMaterial material;
    material.normalMap = std::make_shared<Texture>();
    material.vertexColors = true;
    material.transparent = true;
    material.side = DoubleSide;
    material.name = "named";
    inputs.toneMapping = 4;
    inputs.outputEncoding = 3001;
    geometry->setAttribute("color", attribute(3));
    // The two lists differ in length to show which one counts: with positions present the count is
    // their 2, not the 3 of the colours.
    geometry->morphAttributes.set("position", {attribute(3), attribute(3)});
    geometry->morphAttributes.set("color", {attribute(3), attribute(3), attribute(3)});
    inputs.numClippingPlanes = 3;
    inputs.numClipIntersection = 1;

    auto p = parametersOf(material);
    EXPECT_EQ(p->shaderName, "ShaderMaterial - named");
    EXPECT_TRUE(p->normalMap);
    EXPECT_FALSE(p->vertexTangents) << "no tangent attribute";
    EXPECT_TRUE(p->vertexUvs);
    // Compared with the material's own setting, so the check holds whatever the default normal map
    // type is.
    EXPECT_TRUE(p->tangentSpaceNormalMap == (material.normalMapType == TangentSpaceNormalMap));
    EXPECT_TRUE(p->vertexColors);
    EXPECT_FALSE(p->vertexAlphas) << "three-component colours";
    EXPECT_EQ(p->toneMapping, 4);
    EXPECT_EQ(p->outputEncoding, 3001);
    EXPECT_FALSE(p->shadowMapEnabled);
    EXPECT_FALSE(p->physicallyCorrectLights);
    EXPECT_FALSE(p->opaque);
    EXPECT_TRUE(p->doubleSided);
    EXPECT_EQ(p->morphTargetsCount, 2);
    // Positions and colours without normals still give a stride of 3.
    EXPECT_EQ(p->morphTextureStride, 3);
    EXPECT_TRUE(p->morphTargets && p->morphColors && !p->morphNormals);
    EXPECT_EQ(p->numClippingPlanes, 3);
    EXPECT_EQ(p->numClipIntersection, 1);
    EXPECT_EQ(p->customProgramCacheKey, "");
    EXPECT_FALSE(p->fog);

    geometry->setAttribute("tangent", attribute(4));
    // Replaces the three-component colours; the fourth component is what turns vertexAlphas on.
    geometry->setAttribute("color", attribute(4));
    geometry->morphAttributes.erase("position");
    inputs.outputEncoding = LinearEncoding;
    inputs.shadowMapEnabled = true;
    inputs.physicallyCorrectLights = true;
    // `inputs` keeps a bare pointer to this local, so it has to stay in scope for the call below.
    const Fog fog(kit::Value(0xffffff), 1.0, 10.0);
    inputs.fog = &fog;
    material.transparent = false;
    material.compileHook = std::make_shared<CompileHook>(nullptr);
    p = parametersOf(material);
    EXPECT_TRUE(p->vertexTangents);
    EXPECT_TRUE(p->vertexAlphas);
    EXPECT_EQ(p->outputEncoding, 3000);
    EXPECT_TRUE(p->shadowMapEnabled);
    EXPECT_TRUE(p->physicallyCorrectLights);
    EXPECT_TRUE(p->opaque);
    EXPECT_TRUE(p->fog);
    EXPECT_EQ(p->morphTargetsCount, 3) << "colour targets alone count";
    EXPECT_EQ(p->customProgramCacheKey, material.compileHook->key());
    // Without this check, two empty keys would also pass the comparison above.
    EXPECT_FALSE(p->customProgramCacheKey.empty());
}

TEST_F(WebGLProgramsTest, EnvironmentTextureThroughTheCacheOfTheKind) {
    // Stands in for the cube-UV cache: it counts requests and answers any texture with the one
    // prepared result, while null stays null.
    struct Converting : EnvMapCache {
        std::shared_ptr<Texture> get(const std::shared_ptr<Texture>& texture) override {
            ++calls;
            return texture ? converted : nullptr;
        }
        std::shared_ptr<Texture> converted;
        int calls = 0;
    } cubeUV;
    // The height of this image, 256, is what must come out as cubeUVHeight below; no pixel data is
    // needed.
    cubeUV.converted = std::make_shared<Texture>(std::make_shared<ImageElement>(768, 256, nullptr),
                                                 CubeUVReflectionMapping);
    programs->cubeuvmaps = &cubeUV;

    ShaderMaterial material;
    material.setEnvMap(std::make_shared<Texture>(Source::Data{}, 301));
    auto p = parametersOf(material);
    EXPECT_EQ(cubeUV.calls, 0) << "a shader material asks the cube-map cache";
    EXPECT_TRUE(p->envMap);
    // The texture's own mapping passes through unconverted, and without the cube-UV mapping there
    // is no height to record.
    EXPECT_EQ(p->envMapMode, 301);
    EXPECT_FALSE(p->cubeUVHeight.has_value());

    // Standard kinds go through the cube-UV cache; a size enters the key.
    MeshStandardMaterial standard;
    standard.setEnvMap(std::make_shared<Texture>());
    p = parametersOf(standard);
    // Exactly one request: `parametersOf` resolves the environment once and getParameters uses
    // that result without asking again.
    EXPECT_EQ(cubeUV.calls, 1);
    EXPECT_EQ(p->cubeUVHeight, 256);
    // The mode comes from the converted texture, not from the one set on the material.
    EXPECT_EQ(p->envMapMode, CubeUVReflectionMapping);
}

TEST_F(WebGLProgramsTest, StandardAndPhysicalShareTextsNotKeys) {
    MeshStandardMaterial standard;
    MeshPhysicalMaterial physical;
    auto s = parametersOf(standard);
    auto p = parametersOf(physical);
    EXPECT_EQ(s->shaderID, "physical");
    EXPECT_EQ(p->shaderID, "physical");
    EXPECT_EQ(s->vertexShader, p->vertexShader);
    // Shader id and texts agree, so the keys must differ through something else; equal keys would
    // make the two kinds share one program.
    EXPECT_NE(programs->getProgramCacheKey(*s), programs->getProgramCacheKey(*p));
}

TEST_F(WebGLProgramsTest, SharingAndRelease) {
    ShaderMaterial material;
    auto parameters = parametersOf(material);
    const std::string key = programs->getProgramCacheKey(*parameters);
    auto a = programs->acquireProgram(*parameters, key);
    auto b = programs->acquireProgram(*parameters, key);
    EXPECT_EQ(a, b);
    // A second request with the same key returns the listed program and adds a use, so each
    // acquire needs its own release.
    EXPECT_EQ(a->usedTimes, 2);
    EXPECT_EQ(programs->programs.size(), 1u);

    // Cube-UV sizes apart: two keys, two programs.
    WebGLParameters small = *parameters;
    // Changes a copy of the record, so the height is the one difference between the keys.
    small.cubeUVHeight = 256;
    WebGLParameters large = *parameters;
    large.cubeUVHeight = 512;
    const std::string smallKey = programs->getProgramCacheKey(small);
    const std::string largeKey = programs->getProgramCacheKey(large);
    EXPECT_NE(smallKey, largeKey);
    auto c = programs->acquireProgram(small, smallKey);
    auto d = programs->acquireProgram(large, largeKey);
    EXPECT_NE(c, d);
    // The texel height is 1 / 256 = 0.00390625. The highest mip is 6.0, two less than log2(256) =
    // 8.
    EXPECT_NE(c->fragmentShader.find("#define CUBEUV_TEXEL_HEIGHT 0.00390625\n"),
              std::string::npos);
    EXPECT_NE(c->fragmentShader.find("#define CUBEUV_MAX_MIP 6.0\n"), std::string::npos);
    EXPECT_EQ(programs->programs.size(), 3u);

    kit::ConsoleCapture console;
    // Empties the call log, so the deleteProgram counts below start at zero.
    gl->clear();
    programs->releaseProgram(a);
    EXPECT_EQ(gl->count("deleteProgram"), 0) << "still used";
    programs->releaseProgram(a);
    EXPECT_EQ(gl->count("deleteProgram"), 1);
    // The list was a, c, d. Removing `a` moves the last entry into its place and gives d, c, so
    // positions in the list do not stay fixed across a release.
    EXPECT_EQ(programs->programs, (std::vector<std::shared_ptr<WebGLProgram>>{d, c}))
            << "the last program takes the freed place";
    // The test's pointer keeps the object itself alive after the release, but its GL program
    // handle is cleared.
    EXPECT_FALSE(a->program.has_value());
    programs->releaseProgram(c);
    programs->releaseProgram(d);
    EXPECT_TRUE(programs->programs.empty());
    EXPECT_EQ(gl->count("deleteProgram"), 3);
}

// A program must not be listed until its build succeeds; otherwise the next request with that key
// would be given the broken one.
TEST_F(WebGLProgramsTest, FailedBuildListsNothingAndTriesAgain) {
    ShaderMaterial material;
    material.fragmentShader = "void main() { broken }";
    auto parameters = parametersOf(material);
    const std::string key = programs->getProgramCacheKey(*parameters);
    kit::ConsoleCapture console;
    ExpectGlErrors compileErrors;
    EXPECT_THROW(programs->acquireProgram(*parameters, key), ShaderCompileError);
    EXPECT_TRUE(programs->programs.empty());
    gl->clear();
    EXPECT_THROW(programs->acquireProgram(*parameters, key), ShaderCompileError);
    // Two compiles, one for each stage, show that the failure was not remembered under the key.
    EXPECT_EQ(gl->count("compileShader"), 2) << "built again";

    // An include that names no known chunk fails with a StateError instead of a compile error, and
    // it too leaves the list empty.
    parameters->vertexShader = "#include <nowhere>\n" + parameters->vertexShader;
    EXPECT_THROW(programs->acquireProgram(*parameters, key + "x"), kit::StateError);
    EXPECT_TRUE(programs->programs.empty());
}

TEST_F(WebGLProgramsTest, UniformsOfANewProgram) {
    MeshBasicMaterial basic;
    Uniforms a = programs->getUniforms(basic);
    Uniforms b = programs->getUniforms(basic);
    const Uniforms& templ = (*ShaderLib().find("basic"))->uniforms;
    // Must hold before the loop, which dereferences lookups by name in the template and in `b`.
    ASSERT_EQ(a.keys(), templ.keys());
    for (const auto& [name, record] : a) {
        SCOPED_TRACE(name);
        // Compares the record pointers, not their values: a new program gets records of its own,
        // so writing to one changes neither the library's template nor another program's uniforms.
        EXPECT_NE(record, *templ.find(name));
        EXPECT_NE(record, *b.find(name));
        EXPECT_EQ(record->value.kind(), (*templ.find(name))->value.kind());
    }

    ShaderMaterial custom;
    custom.uniforms.set("time", Uniform::of(1.5));
    Uniforms own = programs->getUniforms(custom);
    ASSERT_EQ(own.keys(), custom.uniforms.keys());
    // Shader materials are the opposite case: the records are shared, so a value changed through
    // the material is seen by the program's uniforms as well.
    EXPECT_EQ(*own.find("time"), *custom.uniforms.find("time")) << "the very records";
}

TEST_F(WebGLProgramsTest, KindsWithoutTextsAreRefused) {
    MeshBasicMaterial notInTable;
    // The texts are looked up by the `type` text and not by the C++ class, so a renamed basic
    // material finds none.
    notInTable.type = "SomethingElse";
    EXPECT_THROW(parametersOf(notInTable), kit::StateError);
}

} // namespace
} // namespace lib3d::test

namespace lib3d::test {
namespace {

// The map form names every field once, in its order (the stage ids after shaderID, the gradient
// map before the sheen colour map, the tail as listed); the record made back from it gives the
// same key and the same map; by-name access checks the kind as the map constructor does.
TEST_F(WebGLProgramsTest, ParametersAsAMapAndByName) {
    MeshBasicMaterial material;
    material.map = std::make_shared<Texture>();
    material.name = "m";
    auto p = parametersOf(material);
    // Filled in by hand so that the map form carries a real uniforms map here and not null.
    p->uniforms = programs->getUniforms(material);

    const kit::Map json = p->toJSON();
    std::vector<std::string> keys;
    for (const auto& [key, value] : json) {
        keys.push_back(key);
    }
    // Adding or removing a field changes this number. It also guards the ranges below, which step
    // 5 from the front and 8 from the back.
    ASSERT_EQ(keys.size(), 96u);
    EXPECT_EQ(std::vector<std::string>(keys.begin(), keys.begin() + 5),
              (std::vector<std::string>{"isWebGL2", "shaderID", "customVertexShaderID",
                                        "customFragmentShaderID", "shaderName"}));
    EXPECT_EQ(std::vector<std::string>(keys.end() - 8, keys.end()),
              (std::vector<std::string>{"customProgramCacheKey", "uniforms", "vertexAlphas",
                                        "decodeVideoTexture", "morphTargetsCount", "opaque",
                                        "cubeUVHeight", "morphTextureStride"}));
    // A missing name gives the size, 96, so two missing names compare as 97 and 96 and the
    // neighbour checks still fail.
    const auto at = [&](const std::string& key) {
        return std::find(keys.begin(), keys.end(), key) - keys.begin();
    };
    EXPECT_EQ(at("gradientMap") + 1, at("sheenColorMap"));
    EXPECT_EQ(at("alphaMap") + 1, at("gradientMap"));
    EXPECT_EQ(json.find("shaderID")->asString(), "basic");
    EXPECT_TRUE(json.find("customVertexShaderID")->isNull());
    EXPECT_TRUE(json.find("map")->asBool());
    EXPECT_EQ(json.find("outputEncoding")->asInt(), 3000);
    ASSERT_TRUE(json.find("uniforms")->isMap());
    // The map form holds the same uniform record, not a copy of it.
    EXPECT_EQ(json.find("uniforms")->asMap().find("map")->get<Uniform>(),
              *p->uniforms->find("map"));

    const WebGLParameters back(json);
    // The key covers just part of the fields; the comparison of the whole maps after it covers the
    // rest.
    EXPECT_EQ(programs->getProgramCacheKey(back), programs->getProgramCacheKey(*p));
    EXPECT_EQ(back.toJSON(), json);

    // Absent keys keep the defaults (uniforms null); a null key text becomes empty.
    kit::Map partial;
    // Null is accepted for this text, while a null shaderName is refused in the table below.
    partial.set("customProgramCacheKey", kit::Value());
    partial.set("numDirLights", 2);
    const WebGLParameters fromPartial(partial);
    EXPECT_EQ(fromPartial.customProgramCacheKey, "");
    EXPECT_EQ(fromPartial.numDirLights, 2);
    EXPECT_FALSE(fromPartial.uniforms.has_value());

    // One wrong kind per row: a number for a flag, a flag for a count, null for a text, a text for
    // a map, and a map whose entry is not a uniform. Numbers and flags are not converted into each
    // other.
    for (const auto& [key, value] :
         std::vector<std::pair<std::string, kit::Value>>{{"map", 1},
                                                         {"numDirLights", true},
                                                         {"shaderName", kit::Value()},
                                                         {"defines", "x"},
                                                         {"uniforms", kit::Map{{"a", 1}}}}) {
        SCOPED_TRACE(key);
        kit::Map wrong;
        wrong.set(key, value);
        EXPECT_THROW(WebGLParameters{wrong}, kit::TypeError);
    }

    EXPECT_EQ(p->getProperty("toneMapping").asInt(), p->toneMapping);
    EXPECT_EQ(p->getProperty("fragmentShader").asString(), p->fragmentShader);
    EXPECT_TRUE(p->getProperty("map").asBool());
    EXPECT_FALSE(p->getProperty("aoMap").asBool());
    EXPECT_FALSE(p->getProperty("sizeAttenuation").asBool());
    EXPECT_TRUE(p->getProperty("uniforms").isMap());
    for (const char* name : {"sheen", "transmission", "clearcoat"}) {
        p->setProperty(name, true);
        EXPECT_TRUE(p->getProperty(name).asBool());
        // The refused write leaves the flag as it was, which the check after the loop confirms.
        EXPECT_THROW(p->setProperty(name, 1), kit::TypeError);
    }
    EXPECT_TRUE(p->sheen && p->transmission && p->clearcoat);
    // An unknown name is an ArgumentError for reading and writing alike, distinct from the
    // TypeError for a value of the wrong kind.
    EXPECT_THROW(p->getProperty("nothing"), kit::ArgumentError);
    EXPECT_THROW(p->setProperty("nothing", true), kit::ArgumentError);
}

} // namespace
} // namespace lib3d::test
