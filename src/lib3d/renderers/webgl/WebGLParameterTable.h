#pragma once
// The table of a program's parameters: one row per WebGLParameters field, in the order of the
// record's map form, giving the field's name, the field itself, its place in the program key and,
// for a flag that alone decides a line of the program's prelude, the name that line defines.
// The map form and the by-name access, the key (WebGLPrograms::getProgramCacheKey), the define
// lines program assembly writes and the checked build's comparison of a program with a full
// choice are walks of these rows, so a field reaches a program only with a place in its key, or
// with its reason to have none written in its row and its value still compared. The rows are
// made when compiling, and a row that breaks a rule below, or a field without a row, stops the
// build, the rule named in the compiler's message.
#include "lib3d/renderers/webgl/WebGLParameters.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace lib3d {

// Called only where a row breaks a rule: never defined, and not constexpr, so reaching one while
// the table is made stops the build with the rule's name in the message.
void aRowOutOfTheKeyStatesItsReason();
void aDefineLineIsDecidedByAKeyedFlag();
void aFlagWithADefineLineHasItInItsRow();

// Where a parameter enters the program key, made by the functions below.
class KeyPlace {
public:
    enum class Part : uint8_t {
        // Written by the key's own steps: the program's texts (the built-in name or the stage
        // ids), the defines, the raw switch and a compile hook's key.
        Own,
        // One of the listed values, `index` giving its place among them.
        Value,
        // Bit `index` of the first or the second flag mask.
        FirstMask,
        SecondMask,
        // Out of the key for the reason its row gives; the checked build still compares a
        // program's value with a full choice's, so a value that should have been keyed shows.
        Outside,
        // Out of the key and of that comparison, for the reason its row gives, as it makes no two
        // programs differ: a label, what a compile hook may edit after the key is made, and the
        // extension switches, which only a GL 1 context's programs would write.
        Ignored,
    };

    static consteval KeyPlace own() { return {Part::Own, 0, {}}; }
    static consteval KeyPlace value(int place) { return {Part::Value, place, {}}; }
    static consteval KeyPlace firstBit(int bit) { return {Part::FirstMask, bit, {}}; }
    static consteval KeyPlace secondBit(int bit) { return {Part::SecondMask, bit, {}}; }
    static consteval KeyPlace outside(std::string_view reason) {
        return {Part::Outside, 0, stated(reason)};
    }
    static consteval KeyPlace ignored(std::string_view reason) {
        return {Part::Ignored, 0, stated(reason)};
    }

    constexpr bool inKey() const { return part != Part::Outside && part != Part::Ignored; }

    Part part;
    int index;
    // Why the parameter is out of the key; empty for a place in it.
    std::string_view reason;

private:
    consteval KeyPlace(Part part, int index, std::string_view reason)
        : part(part), index(index), reason(reason) {}
    static consteval std::string_view stated(std::string_view reason) {
        if (reason.empty()) {
            aRowOutOfTheKeyStatesItsReason();
        }
        return reason;
    }
};

using ParameterField = std::variant<
        bool WebGLParameters::*, int WebGLParameters::*, std::string WebGLParameters::*,
        std::optional<int> WebGLParameters::*, std::optional<int64_t> WebGLParameters::*,
        std::optional<std::string> WebGLParameters::*, std::optional<kit::Map> WebGLParameters::*,
        std::optional<Uniforms> WebGLParameters::*>;

struct ParameterRow {
    // Every row states its place (KeyPlace has no default), and a row out of the key its reason.
    // A define belongs to a flag with a place in the key: a line the key did not follow would be
    // written into one program for every value of the flag.
    consteval ParameterRow(std::string_view name, ParameterField field, KeyPlace key,
                           std::string_view define = {},
                           std::optional<KeyPlace> alsoKey = std::nullopt)
        : name(name), field(field), key(key), define(define), alsoKey(alsoKey) {
        if (!define.empty() &&
            (!key.inKey() || !std::holds_alternative<bool WebGLParameters::*>(field))) {
            aDefineLineIsDecidedByAKeyedFlag();
        }
        if (alsoKey && !alsoKey->inKey()) {
            aRowOutOfTheKeyStatesItsReason();
        }
    }

    std::string_view name;
    ParameterField field;
    KeyPlace key;
    // The name a flag defines in the program's prelude when it is set, where the flag alone decides
    // that line; empty otherwise.
    std::string_view define;
    // A second place, for the one parameter the key holds twice.
    std::optional<KeyPlace> alsoKey;

    bool keyedAt(KeyPlace::Part part) const {
        return key.part == part || (alsoKey && alsoKey->part == part);
    }
    int indexAt(KeyPlace::Part part) const { return key.part == part ? key.index : alsoKey->index; }
};

namespace parameter_table {

using P = WebGLParameters;
consteval KeyPlace keyValue(int place) {
    return KeyPlace::value(place);
}
consteval KeyPlace firstBit(int bit) {
    return KeyPlace::firstBit(bit);
}
consteval KeyPlace secondBit(int bit) {
    return KeyPlace::secondBit(bit);
}
consteval KeyPlace outside(std::string_view reason) {
    return KeyPlace::outside(reason);
}
consteval KeyPlace ignored(std::string_view reason) {
    return KeyPlace::ignored(reason);
}
inline constexpr KeyPlace own = KeyPlace::own();
inline constexpr std::string_view kGL1Only =
        "its line is written for a GL 1 context alone, which programs never have";
inline constexpr std::string_view kFollowsGL2 = "follows isWebGL2";

// In the order of the map form. The values' places and the masks' bits give the key its order,
// which program keys of earlier builds share. A flag's define is the line program assembly writes
// for it where the flag alone decides the line.
inline constexpr ParameterRow kRows[] = {
        {"isWebGL2", &P::isWebGL2, firstBit(0)},
        {"shaderID", &P::shaderID, own},
        {"customVertexShaderID", &P::customVertexShaderID, own},
        {"customFragmentShaderID", &P::customFragmentShaderID, own},
        {"shaderName", &P::shaderName,
         ignored("the material's kind and name, for messages: materials of one kind share "
                 "programs")},
        {"vertexShader", &P::vertexShader,
         ignored("the built-in name or the stage ids stand in for the text, which a compile hook "
                 "may edit")},
        {"fragmentShader", &P::fragmentShader,
         ignored("the built-in name or the stage ids stand in for the text, which a compile hook "
                 "may edit")},
        {"defines", &P::defines, own},
        {"isRawShaderMaterial", &P::isRawShaderMaterial, own},
        {"glslVersion", &P::glslVersion, outside("a custom material's, set with its texts")},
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
        {"index0AttributeName", &P::index0AttributeName,
         outside("the material's, as its texts are")},
        {"extensionDerivatives", &P::extensionDerivatives, ignored(kGL1Only)},
        {"extensionFragDepth", &P::extensionFragDepth, ignored(kGL1Only)},
        {"extensionDrawBuffers", &P::extensionDrawBuffers, ignored(kGL1Only)},
        {"extensionShaderTextureLOD", &P::extensionShaderTextureLOD, ignored(kGL1Only)},
        {"rendererExtensionFragDepth", &P::rendererExtensionFragDepth, outside(kFollowsGL2)},
        {"rendererExtensionDrawBuffers", &P::rendererExtensionDrawBuffers, outside(kFollowsGL2)},
        {"rendererExtensionShaderTextureLod", &P::rendererExtensionShaderTextureLod,
         outside(kFollowsGL2)},
        {"customProgramCacheKey", &P::customProgramCacheKey, own},
        {"uniforms", &P::uniforms,
         ignored("records set after the key is made, from the material; a compile hook may edit "
                 "them")},
        {"vertexAlphas", &P::vertexAlphas, firstBit(26), "USE_COLOR_ALPHA"},
        {"decodeVideoTexture", &P::decodeVideoTexture, secondBit(22), "DECODE_VIDEO_TEXTURE"},
        {"morphTargetsCount", &P::morphTargetsCount, keyValue(7)},
        {"opaque", &P::opaque, secondBit(23), "OPAQUE"},
        // Environment maps of another cube-UV size need another program: the size is written
        // into it.
        {"cubeUVHeight", &P::cubeUVHeight, keyValue(21)},
        {"morphTextureStride", &P::morphTextureStride, outside("follows the three morph flags")},
};

// Stands in for any field's value when the fields are counted below.
struct AnyField {
    template <class T>
    operator T&() const;
};

template <class Record, size_t... I>
consteval bool takesValues(std::index_sequence<I...>) {
    return requires {
        Record{((void)I, AnyField{})...};
    };
}

// Whether an aggregate has exactly `n` fields: brace initialisation fills them in order, one value
// each (a value converts to any field, so none is split up), and takes no value past the last.
template <class Record, size_t n>
consteval bool hasFields() {
    return takesValues<Record>(std::make_index_sequence<n>{}) &&
           !takesValues<Record>(std::make_index_sequence<n + 1>{});
}

consteval bool rowsAreDistinct() {
    for (size_t i = 0; i < std::size(kRows); ++i) {
        for (size_t j = i + 1; j < std::size(kRows); ++j) {
            if (kRows[i].field == kRows[j].field || kRows[i].name == kRows[j].name) {
                return false;
            }
        }
    }
    return true;
}

// Each row names a field of its own, and there are as many rows as fields: every field has its row.
static_assert(rowsAreDistinct(), "two rows of the parameter table name one field");
static_assert(hasFields<WebGLParameterFields, std::size(kRows)>(),
              "a field of WebGLParameters has no row in the parameter table");

} // namespace parameter_table

// The rows of every WebGLParameters field.
constexpr std::span<const ParameterRow> parameterRows() {
    return parameter_table::kRows;
}

// The define of a flag's row, found when compiling: a flag whose row has none stops the build.
consteval std::string_view defineOf(bool WebGLParameters::*flag) {
    for (const ParameterRow& row : parameterRows()) {
        if (std::holds_alternative<bool WebGLParameters::*>(row.field) &&
            std::get<bool WebGLParameters::*>(row.field) == flag && !row.define.empty()) {
            return row.define;
        }
    }
    aFlagWithADefineLineHasItInItsRow();
    return {};
}

// A flag with its define (see defineOf), as program assembly names it; the compiler's message for
// a flag whose row has none names the flag.
struct FlagDefine {
    consteval FlagDefine(bool WebGLParameters::*flag) : flag(flag), define(defineOf(flag)) {}
    bool WebGLParameters::*flag;
    std::string_view define;
};

// The values of the rows placed among the key's values, each as text, in their places.
void appendKeyValues(std::string& key, const WebGLParameters& p);
// The flags of one of the two masks with their bits.
struct MaskFlag {
    bool WebGLParameters::*flag;
    int bit;
};
std::span<const MaskFlag> keyFlags(KeyPlace::Part mask);

// The names of the rows, out of the ignored ones, whose values differ between `a` and `b`, joined
// with ", "; empty, the two records make one program (named rows may still write the same texts).
std::string differingParameters(const WebGLParameters& a, const WebGLParameters& b,
                                std::span<const ParameterRow> rows = parameterRows());
// Sets the fields of the ignored rows of `into` to those of `from`.
void takeIgnoredRows(WebGLParameters& into, const WebGLParameters& from);

} // namespace lib3d
