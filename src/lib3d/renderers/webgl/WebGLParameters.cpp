#include "lib3d/renderers/webgl/WebGLParameters.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/renderers/webgl/WebGLParameterTable.h"

#include <algorithm>
#include <vector>

namespace lib3d {

namespace {

using P = WebGLParameters;
using Part = KeyPlace::Part;

constexpr KeyPlace own{Part::Own};
constexpr KeyPlace keyValue(int place) {
    return {Part::Value, place};
}
constexpr KeyPlace firstBit(int bit) {
    return {Part::FirstMask, bit};
}
constexpr KeyPlace secondBit(int bit) {
    return {Part::SecondMask, bit};
}
constexpr KeyPlace outside{Part::Outside};
constexpr KeyPlace ignored{Part::Ignored};

// In the order of the map form. The values' places and the masks' bits give the key its order,
// which program keys of earlier builds share. A flag's define is the line program assembly writes
// for it where the flag alone decides the line.
constexpr ParameterRow kRows[] = {
        {"isWebGL2", &P::isWebGL2, firstBit(0)},
        {"shaderID", &P::shaderID, own},
        {"customVertexShaderID", &P::customVertexShaderID, own},
        {"customFragmentShaderID", &P::customFragmentShaderID, own},
        // The material's kind and name, for messages: materials of one kind share programs.
        {"shaderName", &P::shaderName, ignored},
        // The built-in name or the stage ids stand in for the texts.
        {"vertexShader", &P::vertexShader, ignored},
        {"fragmentShader", &P::fragmentShader, ignored},
        {"defines", &P::defines, own},
        {"isRawShaderMaterial", &P::isRawShaderMaterial, own},
        // A custom material's, set with its texts.
        {"glslVersion", &P::glslVersion, outside},
        {"precision", &P::precision, keyValue(0)},
        {"instancing", &P::instancing, firstBit(2), "USE_INSTANCING"},
        {"instancingColor", &P::instancingColor, firstBit(3), "USE_INSTANCING_COLOR"},
        {"supportsVertexTextures", &P::supportsVertexTextures, firstBit(1), "VERTEX_TEXTURES"},
        {"outputEncoding", &P::outputEncoding, keyValue(1)},
        {"map", &P::map, firstBit(4), "USE_MAP"},
        {"matcap", &P::matcap, firstBit(5), "USE_MATCAP"},
        {"envMap", &P::envMap, firstBit(6), "USE_ENVMAP"},
        {"envMapMode", &P::envMapMode, keyValue(2)},
        {"lightMap", &P::lightMap, firstBit(7), "USE_LIGHTMAP"},
        {"aoMap", &P::aoMap, firstBit(8), "USE_AOMAP"},
        {"emissiveMap", &P::emissiveMap, firstBit(9), "USE_EMISSIVEMAP"},
        {"bumpMap", &P::bumpMap, firstBit(10), "USE_BUMPMAP"},
        {"normalMap", &P::normalMap, firstBit(11), "USE_NORMALMAP"},
        {"objectSpaceNormalMap", &P::objectSpaceNormalMap, firstBit(12)},
        {"tangentSpaceNormalMap", &P::tangentSpaceNormalMap, firstBit(13)},
        {"clearcoat", &P::clearcoat, firstBit(14), "USE_CLEARCOAT"},
        {"clearcoatMap", &P::clearcoatMap, firstBit(15), "USE_CLEARCOATMAP"},
        {"clearcoatRoughnessMap", &P::clearcoatRoughnessMap, firstBit(16),
         "USE_CLEARCOAT_ROUGHNESSMAP"},
        {"clearcoatNormalMap", &P::clearcoatNormalMap, firstBit(17), "USE_CLEARCOAT_NORMALMAP"},
        {"displacementMap", &P::displacementMap, firstBit(18)},
        {"roughnessMap", &P::roughnessMap, firstBit(20), "USE_ROUGHNESSMAP"},
        {"metalnessMap", &P::metalnessMap, firstBit(21), "USE_METALNESSMAP"},
        {"specularMap", &P::specularMap, firstBit(19), "USE_SPECULARMAP"},
        {"specularIntensityMap", &P::specularIntensityMap, secondBit(14),
         "USE_SPECULARINTENSITYMAP"},
        {"specularColorMap", &P::specularColorMap, secondBit(15), "USE_SPECULARCOLORMAP"},
        {"alphaMap", &P::alphaMap, firstBit(23), "USE_ALPHAMAP"},
        {"gradientMap", &P::gradientMap, firstBit(22), "USE_GRADIENTMAP"},
        {"sheenColorMap", &P::sheenColorMap, secondBit(20), "USE_SHEENCOLORMAP"},
        {"sheenRoughnessMap", &P::sheenRoughnessMap, secondBit(21), "USE_SHEENROUGHNESSMAP"},
        {"sheen", &P::sheen, secondBit(19), "USE_SHEEN"},
        {"transmission", &P::transmission, secondBit(16), "USE_TRANSMISSION"},
        {"transmissionMap", &P::transmissionMap, secondBit(17), "USE_TRANSMISSIONMAP"},
        {"thicknessMap", &P::thicknessMap, secondBit(18), "USE_THICKNESSMAP"},
        {"combine", &P::combine, keyValue(3)},
        {"vertexTangents", &P::vertexTangents, firstBit(28), "USE_TANGENT"},
        {"vertexColors", &P::vertexColors, firstBit(25), "USE_COLOR"},
        {"vertexUvs", &P::vertexUvs, keyValue(4), "USE_UV", firstBit(27)},
        {"uvsVertexOnly", &P::uvsVertexOnly, firstBit(29), "UVS_VERTEX_ONLY"},
        {"fog", &P::fog, firstBit(30)},
        {"useFog", &P::useFog, secondBit(0)},
        {"fogExp2", &P::fogExp2, keyValue(5)},
        {"flatShading", &P::flatShading, secondBit(1), "FLAT_SHADED"},
        {"sizeAttenuation", &P::sizeAttenuation, keyValue(6), "USE_SIZEATTENUATION"},
        {"logarithmicDepthBuffer", &P::logarithmicDepthBuffer, secondBit(2), "USE_LOGDEPTHBUF"},
        {"skinning", &P::skinning, secondBit(3), "USE_SKINNING"},
        {"morphTargets", &P::morphTargets, secondBit(4), "USE_MORPHTARGETS"},
        {"morphNormals", &P::morphNormals, secondBit(5)},
        {"morphColors", &P::morphColors, secondBit(6)},
        {"numDirLights", &P::numDirLights, keyValue(8)},
        {"numPointLights", &P::numPointLights, keyValue(9)},
        {"numSpotLights", &P::numSpotLights, keyValue(10)},
        {"numRectAreaLights", &P::numRectAreaLights, keyValue(12)},
        {"numHemiLights", &P::numHemiLights, keyValue(11)},
        {"numDirLightShadows", &P::numDirLightShadows, keyValue(13)},
        {"numPointLightShadows", &P::numPointLightShadows, keyValue(14)},
        {"numSpotLightShadows", &P::numSpotLightShadows, keyValue(15)},
        {"numClippingPlanes", &P::numClippingPlanes, keyValue(18)},
        {"numClipIntersection", &P::numClipIntersection, keyValue(19)},
        {"dithering", &P::dithering, secondBit(13), "DITHERING"},
        {"shadowMapEnabled", &P::shadowMapEnabled, secondBit(8), "USE_SHADOWMAP"},
        {"shadowMapType", &P::shadowMapType, keyValue(16)},
        {"toneMapping", &P::toneMapping, keyValue(17)},
        {"physicallyCorrectLights", &P::physicallyCorrectLights, secondBit(9),
         "PHYSICALLY_CORRECT_LIGHTS"},
        {"premultipliedAlpha", &P::premultipliedAlpha, secondBit(7), "PREMULTIPLIED_ALPHA"},
        {"alphaTest", &P::alphaTest, firstBit(24), "USE_ALPHATEST"},
        {"doubleSided", &P::doubleSided, secondBit(10), "DOUBLE_SIDED"},
        {"flipSided", &P::flipSided, secondBit(11), "FLIP_SIDED"},
        {"useDepthPacking", &P::useDepthPacking, secondBit(12)},
        {"depthPacking", &P::depthPacking, keyValue(20)},
        // The material's, as its texts are.
        {"index0AttributeName", &P::index0AttributeName, outside},
        // Extension lines are written for a GL 1 context alone, which programs never have.
        {"extensionDerivatives", &P::extensionDerivatives, ignored},
        {"extensionFragDepth", &P::extensionFragDepth, ignored},
        {"extensionDrawBuffers", &P::extensionDrawBuffers, ignored},
        {"extensionShaderTextureLOD", &P::extensionShaderTextureLOD, ignored},
        // These follow isWebGL2.
        {"rendererExtensionFragDepth", &P::rendererExtensionFragDepth, outside},
        {"rendererExtensionDrawBuffers", &P::rendererExtensionDrawBuffers, outside},
        {"rendererExtensionShaderTextureLod", &P::rendererExtensionShaderTextureLod, outside},
        {"customProgramCacheKey", &P::customProgramCacheKey, own},
        // Set after the key is made, from the material.
        {"uniforms", &P::uniforms, ignored},
        {"vertexAlphas", &P::vertexAlphas, firstBit(26), "USE_COLOR_ALPHA"},
        {"decodeVideoTexture", &P::decodeVideoTexture, secondBit(22), "DECODE_VIDEO_TEXTURE"},
        {"morphTargetsCount", &P::morphTargetsCount, keyValue(7)},
        {"opaque", &P::opaque, secondBit(23), "OPAQUE"},
        // Environment maps of another cube-UV size need another program: the size is written
        // into it.
        {"cubeUVHeight", &P::cubeUVHeight, keyValue(21)},
        // Follows the three morph flags.
        {"morphTextureStride", &P::morphTextureStride, outside},
};

// Calls f(name, field) for every row, with the record's field.
template <class Record, class F>
void forEachField(Record& p, F&& f) {
    for (const ParameterRow& row : kRows) {
        std::visit([&](auto member) { f(row.name, p.*member); }, row.field);
    }
}

void appendKeyText(std::string& key, bool v) {
    key += v ? "true" : "false";
}
void appendKeyText(std::string& key, int v) {
    key += kit::numberText(v);
}
void appendKeyText(std::string& key, const std::optional<int>& v) {
    key += kit::numberText(v);
}
void appendKeyText(std::string& key, const std::string& v) {
    key += v;
}
// Only flags, counts, modes and texts are placed among the values.
template <class T>
void appendKeyText(std::string& key, const T&) = delete;

kit::Value toValue(bool v) {
    return v;
}
kit::Value toValue(int v) {
    return v;
}
kit::Value toValue(const std::string& v) {
    return v;
}
kit::Value toValue(const kit::Map& v) {
    return v;
}
kit::Value toValue(const Uniforms& uniforms) {
    kit::Map out;
    for (const auto& [name, record] : uniforms) {
        out.set(name, kit::Value(record));
    }
    return out;
}
template <class T>
kit::Value toValue(const std::optional<T>& v) {
    return v ? toValue(*v) : kit::Value();
}
kit::Value toValue(const std::optional<int64_t>& v) {
    return v ? kit::Value(*v) : kit::Value();
}

[[noreturn]] void wrongKind(std::string_view name, const char* expected, const kit::Value& v) {
    throw kit::TypeError("WebGLParameters." + std::string(name) + " takes " + expected + ", not " +
                         v.typeName());
}

void fromValue(std::string_view name, const kit::Value& v, bool& out) {
    if (!v.isBool()) {
        wrongKind(name, "a bool", v);
    }
    out = v.asBool();
}
void fromValue(std::string_view name, const kit::Value& v, int64_t& out) {
    if (!v.isInt()) {
        wrongKind(name, "an integer", v);
    }
    out = v.asInt();
}
void fromValue(std::string_view name, const kit::Value& v, int& out) {
    int64_t wide = 0;
    fromValue(name, v, wide);
    out = static_cast<int>(wide);
}
void fromValue(std::string_view name, const kit::Value& v, std::string& out) {
    if (!v.isString()) {
        wrongKind(name, "a text", v);
    }
    out = v.asString();
}
void fromValue(std::string_view name, const kit::Value& v, kit::Map& out) {
    if (!v.isMap()) {
        wrongKind(name, "a map", v);
    }
    out = v.asMap();
}
void fromValue(std::string_view name, const kit::Value& v, Uniforms& out) {
    if (!v.isMap()) {
        wrongKind(name, "a map of uniform records", v);
    }
    Uniforms uniforms;
    for (const auto& [key, entry] : v.asMap()) {
        if (auto record = entry.get<Uniform>()) {
            uniforms.set(key, std::move(record));
        } else if (entry.isMap()) {
            uniforms.set(key, Uniform::fromRecord(entry.asMap()));
        } else {
            wrongKind(name, "a map of uniform records", entry);
        }
    }
    out = std::move(uniforms);
}
template <class T>
void fromValue(std::string_view name, const kit::Value& v, std::optional<T>& out) {
    if (v.isNull()) {
        out.reset();
        return;
    }
    T value{};
    fromValue(name, v, value);
    out = std::move(value);
}

} // namespace

WebGLParameters::WebGLParameters(const kit::Map& values) {
    forEachField(*this, [&](std::string_view name, auto& field) {
        const kit::Value* value = values.find(std::string(name));
        if (!value) {
            return;
        }
        if (name == "customProgramCacheKey" && value->isNull()) {
            customProgramCacheKey.clear();
            return;
        }
        fromValue(name, *value, field);
    });
}

kit::Map WebGLParameters::toJSON() const {
    kit::Map out;
    forEachField(*this, [&](std::string_view name, const auto& field) {
        out.set(std::string(name), toValue(field));
    });
    return out;
}

kit::Value WebGLParameters::getProperty(std::string_view name) const {
    std::optional<kit::Value> found;
    forEachField(*this, [&](std::string_view field, const auto& value) {
        if (field == name) {
            found = toValue(value);
        }
    });
    if (!found) {
        throw kit::ArgumentError("WebGLParameters has no field " + std::string(name));
    }
    return *found;
}

void WebGLParameters::setProperty(std::string_view name, const kit::Value& value) {
    bool found = false;
    forEachField(*this, [&](std::string_view field, auto& slot) {
        if (field == name) {
            fromValue(name, value, slot);
            found = true;
        }
    });
    if (!found) {
        throw kit::ArgumentError("WebGLParameters has no field " + std::string(name));
    }
}

std::span<const ParameterRow> parameterRows() {
    return kRows;
}

namespace {

// The rows in the key, sorted out of the table once: the values in their places and each mask's
// flags with their bits. A row placed in a mask that is not a flag, or among the values with a
// kind no value takes, stops the first key.
struct KeyLayout {
    std::vector<const ParameterRow*> values;
    std::vector<MaskFlag> masks[2];

    KeyLayout() {
        for (const ParameterRow& row : kRows) {
            if (row.keyedAt(Part::Value)) {
                values.push_back(&row);
            }
            for (const Part mask : {Part::FirstMask, Part::SecondMask}) {
                if (!row.keyedAt(mask)) {
                    continue;
                }
                const auto* flag = std::get_if<bool WebGLParameters::*>(&row.field);
                if (flag == nullptr) {
                    throw kit::StateError("WebGLParameters." + std::string(row.name) +
                                          " is no flag for a program key's mask");
                }
                masks[mask == Part::FirstMask ? 0 : 1].push_back({*flag, row.indexAt(mask)});
            }
        }
        std::sort(values.begin(), values.end(), [](const ParameterRow* a, const ParameterRow* b) {
            return a->indexAt(Part::Value) < b->indexAt(Part::Value);
        });
    }
};

const KeyLayout& keyLayout() {
    static const KeyLayout layout;
    return layout;
}

} // namespace

void appendKeyValues(std::string& key, const WebGLParameters& p) {
    for (const ParameterRow* row : keyLayout().values) {
        std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(p.*member)>;
                    if constexpr (requires(const T& v) { appendKeyText(key, v); }) {
                        appendKeyText(key, p.*member);
                    } else {
                        throw kit::StateError("WebGLParameters." + std::string(row->name) +
                                              " cannot be a value of a program key");
                    }
                },
                row->field);
    }
}

std::span<const MaskFlag> keyFlags(KeyPlace::Part mask) {
    return keyLayout().masks[mask == Part::FirstMask ? 0 : 1];
}

std::string_view defineOf(bool WebGLParameters::*flag) {
    for (const ParameterRow& row : kRows) {
        if (const auto* member = std::get_if<bool WebGLParameters::*>(&row.field);
            member && *member == flag && !row.define.empty()) {
            return row.define;
        }
    }
    throw kit::StateError("A WebGLParameters flag without a define line");
}

std::string differingParameters(const WebGLParameters& a, const WebGLParameters& b,
                                std::span<const ParameterRow> rows) {
    std::string out;
    for (const ParameterRow& row : rows) {
        if (row.key.part == Part::Ignored) {
            continue;
        }
        const bool same = std::visit(
                [&](auto member) {
                    using T = std::remove_cvref_t<decltype(a.*member)>;
                    if constexpr (std::is_same_v<T, std::optional<Uniforms>>) {
                        return true; // uniforms are records shared by reference: never compared
                    } else {
                        return a.*member == b.*member;
                    }
                },
                row.field);
        if (!same) {
            out += out.empty() ? std::string(row.name) : ", " + std::string(row.name);
        }
    }
    return out;
}

} // namespace lib3d
