/*
 * Turns a material, the light state and a draw's inputs into a parameter record, the record into a
 * text key, and the key into a shared program. getParameters fills the record, getProgramCacheKey
 * writes it out, and acquireProgram compares that text with the programs already held before
 * building another. Programs are counted by use, so an acquire has to be matched by one
 * releaseProgram, which destroys the program when the count reaches zero. The list of programs,
 * the shader cache and the mask used for writing keys are shared by all calls on one object.
 */
#include "lib3d/renderers/webgl/WebGLPrograms.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/core/Constants.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/materials/UniformsUtils.h"
#include "lib3d/renderers/shaders/ShaderLib.h"
#include "lib3d/renderers/webgl/WebGLCapabilities.h"
#include "lib3d/renderers/webgl/WebGLLights.h"
#include "lib3d/renderers/webgl/WebGLParameterTable.h"
#include "lib3d/textures/ImageElement.h"
#include "lib3d/textures/Texture.h"

#include <algorithm>

namespace lib3d {

namespace {

// A null list counts as no lights, the same as an empty one.
int lengthOf(const std::shared_ptr<kit::SharedList>& list) {
    return list ? static_cast<int>(list->items.size()) : 0;
}

// Present under the key and not null.
bool holds(const std::optional<kit::Map>& map, const char* key) {
    if (!map) {
        return false;
    }
    const kit::Value* value = map->find(key);
    return value && !value->isNull();
}

template <class T>
void appendText(std::string& key, const std::optional<T>& value) {
    // An absent value is written as a word, so it cannot be mistaken for the number 0 in the key.
    key += value ? kit::numberText(*value) : std::string("null");
}

} // namespace

// Several material types share one built-in program: LineBasicMaterial and MeshBasicMaterial both
// give "basic". The id therefore does not tell such types apart in a key; only differing
// parameters do.
WebGLPrograms::WebGLPrograms(WebGLProgramHost& renderer, EnvMapCache* cubemaps,
                             EnvMapCache* cubeuvmaps, const WebGLCapabilities& capabilities,
                             WebGLBindingStates* bindingStates)
    : shaderIDs{{"MeshDepthMaterial", "depth"},       {"MeshDistanceMaterial", "distanceRGBA"},
                {"MeshNormalMaterial", "normal"},     {"MeshBasicMaterial", "basic"},
                {"MeshLambertMaterial", "lambert"},   {"MeshPhongMaterial", "phong"},
                {"MeshToonMaterial", "toon"},         {"MeshStandardMaterial", "physical"},
                {"MeshPhysicalMaterial", "physical"}, {"MeshMatcapMaterial", "matcap"},
                {"LineBasicMaterial", "basic"},       {"LineDashedMaterial", "dashed"},
                {"PointsMaterial", "points"},         {"ShadowMaterial", "shadow"},
                {"SpriteMaterial", "sprite"}},
      renderer(renderer), cubemaps(cubemaps), cubeuvmaps(cubeuvmaps), bindingStates(bindingStates),
      logarithmicDepthBuffer(capabilities.logarithmicDepthBuffer),
      vertexTextures(capabilities.vertexTextures), precision(capabilities.precision) {}

// Null means that the material must bring its own shaders. Otherwise the pointer leads into the
// table or to a static string, so callers don't own it.
const std::string* WebGLPrograms::shaderIDOf(const Material& material) const {
    if (const std::string* id = shaderIDs.find(material.type)) {
        return id;
    }
    // A standard kind outside the table (the glTF specular-glossiness material) draws with the
    // physical program, whose fragment text its compile hook edits.
    static const std::string physical = "physical";
    return as<MeshStandardMaterial>(&material) ? &physical : nullptr;
}

std::shared_ptr<Texture> WebGLPrograms::environmentOf(const Material& material) const {
    std::shared_ptr<Texture> envMap = material.envMap();
    // Standard kinds look their map up in the cube-UV cache, other materials in the cube cache.
    // Without a map or without that cache, the material's own pointer comes back unchanged.
    EnvMapCache* cache = as<MeshStandardMaterial>(&material) ? cubeuvmaps : cubemaps;
    return envMap && cache ? cache->get(envMap) : envMap;
}

// Builds a new record on each call, so a caller may keep one without a later call altering it.
// Throws kit::StateError when neither a built-in program nor a complete pair of custom shaders is
// there.
std::shared_ptr<WebGLParameters> WebGLPrograms::getParameters(const Material& material,
                                                              const LightState& lights,
                                                              const ProgramInputs& inputs) {
    auto parameters = std::make_shared<WebGLParameters>();
    WebGLParameters& p = *parameters;

    const Texture* envMap = inputs.envMap;
    // The height is taken only from a cube-UV map whose image is a non-null ImageElement;
    // otherwise the record's default stands.
    if (envMap && envMap->mapping == CubeUVReflectionMapping) {
        if (const auto* image = std::get_if<std::shared_ptr<ImageElement>>(&envMap->image());
            image && *image) {
            p.cubeUVHeight = (*image)->height;
        }
    }

    const std::string* shaderID = shaderIDOf(material);

    const ProgramInputs::Drawn& drawn = inputs.drawn;
    p.morphTargetsCount = drawn.morphTargetsCount;
    // The highest kind present decides, not how many kinds there are: morph colors alone give 3,
    // positions with normals give 2.
    p.morphTextureStride = drawn.morphColors    ? 3
                           : drawn.morphNormals ? 2
                           : drawn.morphTargets ? 1
                                                : 0;

    if (!shaderID) {
        if (!material.vertexShader || !material.fragmentShader) {
            throw kit::StateError("No program for material type " + material.type +
                                  ": it has no vertex and fragment shader");
        }
        p.vertexShader = *material.vertexShader;
        p.fragmentShader = *material.fragmentShader;
        // The shader cache takes in the material before its two ids are read. In the key these ids
        // stand in for the shader texts, and shaderID stays unset, which is how getProgramCacheKey
        // recognizes a custom program.
        shaderCache.update(material);
        p.customVertexShaderID = shaderCache.getVertexShaderID(material);
        p.customFragmentShaderID = shaderCache.getFragmentShaderID(material);
    } else {
        const auto* entry = ShaderLib().find(*shaderID);
        if (!entry || !*entry) {
            throw kit::StateError("No built-in program " + *shaderID);
        }
        p.shaderID = *shaderID;
        p.vertexShader = (*entry)->vertexShader();
        p.fragmentShader = (*entry)->fragmentShader();
    }

    p.isWebGL2 = isWebGL2;
    p.shaderName = material.type + " - " + material.name;
    p.defines = material.defines;
    p.isRawShaderMaterial = false;
    p.glslVersion = material.glslVersion;
    p.precision = precision;
    p.supportsVertexTextures = vertexTextures;
    p.outputEncoding = inputs.outputEncoding;
    p.map = material.map != nullptr;
    p.matcap = material.matcap != nullptr;
    p.envMap = envMap != nullptr;
    p.envMapMode = envMap ? envMap->mapping : std::nullopt;
    p.aoMap = material.aoMap != nullptr;
    p.emissiveMap = material.emissiveMap != nullptr;
    p.normalMap = material.normalMap != nullptr;
    p.objectSpaceNormalMap = material.normalMapType == ObjectSpaceNormalMap;
    p.tangentSpaceNormalMap = material.normalMapType == TangentSpaceNormalMap;
    // Only whether the amount is above zero enters the record, here and for sheen, transmission
    // and alphaTest. Going from 0.2 to 0.8 leaves the flag as it is, while going from 0 to 0.2
    // flips it.
    p.clearcoat = material.clearcoat() > 0;
    p.roughnessMap = material.roughnessMap != nullptr;
    p.metalnessMap = material.metalnessMap != nullptr;
    p.specularMap = material.specularMap() != nullptr;
    p.alphaMap = material.alphaMap != nullptr;
    p.sheen = material.sheen > 0;
    p.transmission = material.transmission() > 0;
    p.combine = material.combine;
    p.vertexTangents = drawn.vertexTangents;
    p.vertexColors = material.vertexColors;
    // Derived from the map flags set above, so it has to come after them.
    p.vertexUvs = p.map || p.normalMap || p.specularMap || p.alphaMap || p.emissiveMap ||
                  p.roughnessMap || p.metalnessMap;
    // Two separate facts: whether the draw has a fog at all, and whether this material takes part
    // in it.
    p.fog = inputs.fog != nullptr;
    p.useFog = material.fog;
    p.flatShading = material.flatShading;
    p.sizeAttenuation = material.sizeAttenuation;
    p.logarithmicDepthBuffer = logarithmicDepthBuffer;
    p.skinning = drawn.skinning;
    p.morphTargets = drawn.morphTargets;
    p.morphNormals = drawn.morphNormals;
    p.morphColors = drawn.morphColors;
    p.numDirLights = lengthOf(lights.directional);
    p.numPointLights = lengthOf(lights.point);
    p.numSpotLights = lengthOf(lights.spot);
    p.numRectAreaLights = lengthOf(lights.rectArea);
    p.numHemiLights = lengthOf(lights.hemi);
    // Shadows are counted by their own lists, apart from the lights: three directional lights with
    // one shadow map give 3 and 1.
    p.numDirLightShadows = lengthOf(lights.directionalShadowMap);
    p.numPointLightShadows = lengthOf(lights.pointShadowMap);
    p.numSpotLightShadows = lengthOf(lights.spotShadowMap);
    p.numClippingPlanes = inputs.numClippingPlanes;
    p.numClipIntersection = inputs.numClipIntersection;
    p.dithering = material.dithering;
    p.shadowMapEnabled = inputs.shadowMapEnabled;
    p.shadowMapType = inputs.shadowMapType;
    p.toneMapping = inputs.toneMapping;
    p.physicallyCorrectLights = inputs.physicallyCorrectLights;
    p.premultipliedAlpha = material.premultipliedAlpha;
    p.alphaTest = material.alphaTest() > 0;
    // At most one of these two is true; a front-sided material leaves both false.
    p.doubleSided = material.side == DoubleSide;
    p.flipSided = material.side == BackSide;
    // The flag keeps "no packing chosen" apart from a packing whose value is 0, since both store 0
    // in depthPacking.
    p.useDepthPacking = material.depthPacking.has_value();
    p.depthPacking = material.depthPacking.value_or(0);
    p.index0AttributeName = material.index0AttributeName;
    p.extensionDerivatives = holds(material.extensions, "derivatives");
    p.extensionFragDepth = holds(material.extensions, "fragDepth");
    p.extensionDrawBuffers = holds(material.extensions, "drawBuffers");
    p.extensionShaderTextureLOD = holds(material.extensions, "shaderTextureLOD");
    p.rendererExtensionFragDepth = isWebGL2;
    p.rendererExtensionDrawBuffers = isWebGL2;
    p.rendererExtensionShaderTextureLod = isWebGL2;
    p.customProgramCacheKey = material.customProgramCacheKey().value_or("");
    p.vertexAlphas = drawn.vertexAlphas;
    // Both conditions are needed: a non-transparent material with another blending mode does not
    // count as opaque.
    p.opaque = !material.transparent && material.blending == NormalBlending;
    return parameters;
}

// Joins the program's identity, its defines, the parameter values and flags, and the material's
// custom key into one text. acquireProgram treats equal texts as the same program, so whatever
// changes the generated shader has to show up here.
std::string WebGLPrograms::getProgramCacheKey(const WebGLParameters& parameters) {
    std::string key;
    key.reserve(192);
    if (parameters.shaderID) {
        key += *parameters.shaderID;
    } else {
        appendText(key, parameters.customVertexShaderID);
        appendText(key, parameters.customFragmentShaderID);
    }
    if (parameters.defines) {
        for (const auto& [name, value] : *parameters.defines) {
            key += name;
            key += kit::valueText(value);
        }
    }
    if (!parameters.isRawShaderMaterial) {
        getProgramCacheKeyParameters(key, parameters);
        getProgramCacheKeyBooleans(key, parameters);
        key += "3000";
    }
    key += parameters.customProgramCacheKey;
    return key;
}

void WebGLPrograms::getProgramCacheKeyParameters(std::string& key, const WebGLParameters& p) const {
    appendKeyValues(key, p);
}

// Packs the flags into two bit masks and appends each as a number, which keeps the key short. With
// only the flags at bits 0 and 3 set, a mask is 1 + 8 = 9.
void WebGLPrograms::getProgramCacheKeyBooleans(std::string& key, const WebGLParameters& p) {
    for (const KeyPlace::Part mask : {KeyPlace::Part::FirstMask, KeyPlace::Part::SecondMask}) {
        // The mask object is a member reused by both rounds and by later calls; without clearing
        // it, bits of the previous round would leak into this one.
        programLayers.disableAll();
        for (const MaskFlag& entry : keyFlags(mask)) {
            if (p.*entry.flag) {
                programLayers.enable(entry.bit);
            }
        }
        key += kit::numberText(programLayers.mask);
    }
}

Uniforms WebGLPrograms::getUniforms(const Material& material) const {
    if (const std::string* shaderID = shaderIDOf(material)) {
        const auto* entry = ShaderLib().find(*shaderID);
        if (entry && *entry) {
            // A built-in program's uniforms are cloned so that values set for one material don't
            // reach the library's entry or another material.
            return cloneUniforms((*entry)->uniforms);
        }
    }
    // Reached by materials with their own shaders, and also when an id has no library entry, a
    // case in which getParameters throws instead.
    return material.uniforms;
}

std::shared_ptr<WebGLProgram>
WebGLPrograms::acquireProgram(const WebGLParameters& parameters, const std::string& cacheKey,
                              std::shared_ptr<const WebGLParameters> chosen) {
    // A linear search over the full key text. On a match the existing program gains one use and
    // keeps the record it was created with; the arguments `parameters` and `chosen` are then left
    // unused.
    for (const auto& program : programs) {
        if (program->cacheKey == cacheKey) {
            ++program->usedTimes;
            return program;
        }
    }
    // The program joins the list only once it is constructed, so an exception from its constructor
    // leaves the list as it was.
    auto program = std::make_shared<WebGLProgram>(renderer, cacheKey, parameters, bindingStates);
    program->chosen = std::move(chosen);
    programs.push_back(program);
    return program;
}

// The handle is taken by value, so the program stays alive through destroy() even after the list
// has dropped its own reference. With three uses counted, the first two releases only lower the
// count.
void WebGLPrograms::releaseProgram(std::shared_ptr<WebGLProgram> program) {
    if (--program->usedTimes != 0) {
        return;
    }
    // The last entry takes the vacated place, which avoids shifting the rest but does not preserve
    // the list's order.
    auto found = std::find(programs.begin(), programs.end(), program);
    if (found != programs.end()) {
        *found = std::move(programs.back());
        programs.pop_back();
    }
    // Runs after the removal, so acquireProgram can no longer find a destroyed program.
    program->destroy();
}

} // namespace lib3d
