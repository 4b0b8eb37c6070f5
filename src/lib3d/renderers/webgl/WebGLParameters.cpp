#include "lib3d/renderers/webgl/WebGLParameters.h"

#include "kit/Errors.h"

namespace lib3d {

namespace {

// Every field under its name, in the order of the map form.
template <class P, class F>
void forEachField(P& p, F&& f) {
    f("isWebGL2", p.isWebGL2);
    f("shaderID", p.shaderID);
    f("customVertexShaderID", p.customVertexShaderID);
    f("customFragmentShaderID", p.customFragmentShaderID);
    f("shaderName", p.shaderName);
    f("vertexShader", p.vertexShader);
    f("fragmentShader", p.fragmentShader);
    f("defines", p.defines);
    f("isRawShaderMaterial", p.isRawShaderMaterial);
    f("glslVersion", p.glslVersion);
    f("precision", p.precision);
    f("instancing", p.instancing);
    f("instancingColor", p.instancingColor);
    f("supportsVertexTextures", p.supportsVertexTextures);
    f("outputEncoding", p.outputEncoding);
    f("map", p.map);
    f("matcap", p.matcap);
    f("envMap", p.envMap);
    f("envMapMode", p.envMapMode);
    f("lightMap", p.lightMap);
    f("aoMap", p.aoMap);
    f("emissiveMap", p.emissiveMap);
    f("bumpMap", p.bumpMap);
    f("normalMap", p.normalMap);
    f("objectSpaceNormalMap", p.objectSpaceNormalMap);
    f("tangentSpaceNormalMap", p.tangentSpaceNormalMap);
    f("clearcoat", p.clearcoat);
    f("clearcoatMap", p.clearcoatMap);
    f("clearcoatRoughnessMap", p.clearcoatRoughnessMap);
    f("clearcoatNormalMap", p.clearcoatNormalMap);
    f("displacementMap", p.displacementMap);
    f("roughnessMap", p.roughnessMap);
    f("metalnessMap", p.metalnessMap);
    f("specularMap", p.specularMap);
    f("specularIntensityMap", p.specularIntensityMap);
    f("specularColorMap", p.specularColorMap);
    f("alphaMap", p.alphaMap);
    f("gradientMap", p.gradientMap);
    f("sheenColorMap", p.sheenColorMap);
    f("sheenRoughnessMap", p.sheenRoughnessMap);
    f("sheen", p.sheen);
    f("transmission", p.transmission);
    f("transmissionMap", p.transmissionMap);
    f("thicknessMap", p.thicknessMap);
    f("combine", p.combine);
    f("vertexTangents", p.vertexTangents);
    f("vertexColors", p.vertexColors);
    f("vertexUvs", p.vertexUvs);
    f("uvsVertexOnly", p.uvsVertexOnly);
    f("fog", p.fog);
    f("useFog", p.useFog);
    f("fogExp2", p.fogExp2);
    f("flatShading", p.flatShading);
    f("sizeAttenuation", p.sizeAttenuation);
    f("logarithmicDepthBuffer", p.logarithmicDepthBuffer);
    f("skinning", p.skinning);
    f("morphTargets", p.morphTargets);
    f("morphNormals", p.morphNormals);
    f("morphColors", p.morphColors);
    f("numDirLights", p.numDirLights);
    f("numPointLights", p.numPointLights);
    f("numSpotLights", p.numSpotLights);
    f("numRectAreaLights", p.numRectAreaLights);
    f("numHemiLights", p.numHemiLights);
    f("numDirLightShadows", p.numDirLightShadows);
    f("numPointLightShadows", p.numPointLightShadows);
    f("numSpotLightShadows", p.numSpotLightShadows);
    f("numClippingPlanes", p.numClippingPlanes);
    f("numClipIntersection", p.numClipIntersection);
    f("dithering", p.dithering);
    f("shadowMapEnabled", p.shadowMapEnabled);
    f("shadowMapType", p.shadowMapType);
    f("toneMapping", p.toneMapping);
    f("physicallyCorrectLights", p.physicallyCorrectLights);
    f("premultipliedAlpha", p.premultipliedAlpha);
    f("alphaTest", p.alphaTest);
    f("doubleSided", p.doubleSided);
    f("flipSided", p.flipSided);
    f("useDepthPacking", p.useDepthPacking);
    f("depthPacking", p.depthPacking);
    f("index0AttributeName", p.index0AttributeName);
    f("extensionDerivatives", p.extensionDerivatives);
    f("extensionFragDepth", p.extensionFragDepth);
    f("extensionDrawBuffers", p.extensionDrawBuffers);
    f("extensionShaderTextureLOD", p.extensionShaderTextureLOD);
    f("rendererExtensionFragDepth", p.rendererExtensionFragDepth);
    f("rendererExtensionDrawBuffers", p.rendererExtensionDrawBuffers);
    f("rendererExtensionShaderTextureLod", p.rendererExtensionShaderTextureLod);
    f("customProgramCacheKey", p.customProgramCacheKey);
    f("uniforms", p.uniforms);
    f("vertexAlphas", p.vertexAlphas);
    f("decodeVideoTexture", p.decodeVideoTexture);
    f("morphTargetsCount", p.morphTargetsCount);
    f("opaque", p.opaque);
    f("cubeUVHeight", p.cubeUVHeight);
    f("morphTextureStride", p.morphTextureStride);
}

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

} // namespace lib3d
