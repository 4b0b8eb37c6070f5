#pragma once
// WebGLParameters: everything that makes one GL program differ from another, settled per program
// choice from a material, the light state and a draw's inputs. Program assembly turns the switches
// into #define lines; the program cache turns the record into its key. A field added here goes into
// the table of WebGLParameterTable.h too, with its place in the key or its reason to have none: a
// field without a row stops the build.
// A plain record and a library object, so a material's compile hook receives it untyped and may
// edit it (`uniforms`, the shader texts, a define, a switch): its edits reach assembly, never the
// key, which is made before.
// Dynamic callers build it from a map, read it as one and read or write single fields by name.
#include "kit/Value.h"
#include "lib3d/materials/Uniform.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace lib3d {

// The fields alone, a plain aggregate, so that the parameter table can count them when compiling
// (WebGLParameterTable.h): a field without its row does not build.
struct WebGLParameterFields {
    bool isWebGL2 = true;
    // Stage ids of a custom material's texts; absent on the built-in path.
    std::optional<int64_t> customVertexShaderID;
    std::optional<int64_t> customFragmentShaderID;
    // The built-in program's name; absent for a custom material.
    std::optional<std::string> shaderID;
    std::string shaderName;
    std::string vertexShader;
    std::string fragmentShader;
    // The material's defines, in its order (the order enters the key and the define lines).
    std::optional<kit::Map> defines;
    bool isRawShaderMaterial = false;
    std::optional<std::string> glslVersion;
    std::string precision = "highp";
    bool instancing = false;
    bool instancingColor = false;
    bool supportsVertexTextures = false;
    int outputEncoding = 3000;
    bool map = false;
    bool matcap = false;
    bool envMap = false;
    std::optional<int> envMapMode;
    bool lightMap = false;
    bool aoMap = false;
    bool emissiveMap = false;
    bool bumpMap = false;
    bool normalMap = false;
    bool objectSpaceNormalMap = false;
    bool tangentSpaceNormalMap = false;
    bool clearcoat = false;
    bool clearcoatMap = false;
    bool clearcoatRoughnessMap = false;
    bool clearcoatNormalMap = false;
    bool displacementMap = false;
    bool roughnessMap = false;
    bool metalnessMap = false;
    bool specularMap = false;
    bool specularIntensityMap = false;
    bool specularColorMap = false;
    bool alphaMap = false;
    bool sheenColorMap = false;
    bool gradientMap = false;
    bool sheenRoughnessMap = false;
    bool sheen = false;
    bool transmission = false;
    bool transmissionMap = false;
    bool thicknessMap = false;
    std::optional<int> combine;
    bool vertexTangents = false;
    bool vertexColors = false;
    bool vertexUvs = false;
    bool uvsVertexOnly = false;
    bool fog = false;
    bool useFog = false;
    bool fogExp2 = false;
    bool flatShading = false;
    bool sizeAttenuation = false;
    bool logarithmicDepthBuffer = false;
    bool skinning = false;
    bool morphTargets = false;
    bool morphNormals = false;
    bool morphColors = false;
    int numDirLights = 0;
    int numPointLights = 0;
    int numSpotLights = 0;
    int numRectAreaLights = 0;
    int numHemiLights = 0;
    int numDirLightShadows = 0;
    int numPointLightShadows = 0;
    int numSpotLightShadows = 0;
    int numClippingPlanes = 0;
    int numClipIntersection = 0;
    bool dithering = false;
    bool shadowMapEnabled = false;
    int shadowMapType = 0;
    int toneMapping = 0;
    bool physicallyCorrectLights = false;
    bool premultipliedAlpha = false;
    bool alphaTest = false;
    bool doubleSided = false;
    bool flipSided = false;
    bool useDepthPacking = false;
    int depthPacking = 0;
    std::optional<std::string> index0AttributeName;
    bool extensionDerivatives = false;
    bool extensionFragDepth = false;
    bool extensionDrawBuffers = false;
    bool extensionShaderTextureLOD = false;
    bool rendererExtensionFragDepth = true;
    bool rendererExtensionDrawBuffers = true;
    bool rendererExtensionShaderTextureLod = true;
    // The compile hook's key; empty without a hook.
    std::string customProgramCacheKey;
    bool decodeVideoTexture = false;
    // Set by the renderer (getUniforms) before a new program is asked for; a hook may edit it.
    std::optional<Uniforms> uniforms;
    bool vertexAlphas = false;
    bool opaque = false;
    int morphTargetsCount = 0;
    // The height of a cube-UV environment map; absent otherwise.
    std::optional<int> cubeUVHeight;
    int morphTextureStride = 0;
};

struct WebGLParameters final : public kit::Object, public WebGLParameterFields {
    WebGLParameters() = default;
    // The record from a map keyed by field name; a field without a key keeps its default (so
    // `uniforms` starts null) and a null `customProgramCacheKey` becomes empty. kit::TypeError
    // for a value of the wrong kind, naming the field.
    explicit WebGLParameters(const kit::Map& values);

    // Every field under its own name, `shaderID` before the custom stage ids and `uniforms` as a
    // map of its records.
    kit::Map toJSON() const;
    // One field by name; kit::ArgumentError for a name that is no field, kit::TypeError (as the
    // map constructor) for a value of the wrong kind.
    kit::Value getProperty(std::string_view name) const;
    void setProperty(std::string_view name, const kit::Value& value);
};

} // namespace lib3d
