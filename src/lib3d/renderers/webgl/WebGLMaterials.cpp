/*
 * Refreshes uniform records by dispatching on the material's kind: most mesh kinds take a shared
 * step first and then the steps of their own kind, while lines, points and sprites have one step
 * each. The writes look their record up by name and throw when it is absent, so a map must declare
 * what the steps for its kind write. A value the material lacks mostly leaves its record as it
 * was, and only values a step cannot do without raise an error. Steps write as they go, so an
 * error leaves the earlier records already changed.
 */
#include "lib3d/renderers/webgl/WebGLMaterials.h"

#include "kit/Checked.h"
#include "kit/Errors.h"
#include "lib3d/core/Constants.h"
#include "lib3d/core/RendererServices.h"
#include "lib3d/materials/Material.h"
#include "lib3d/materials/MeshDistanceMaterial.h"
#include "lib3d/materials/MeshStandardMaterial.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/renderers/webgl/WebGLProperties.h"
#include "lib3d/scenes/Fog.h"
#include "lib3d/textures/RenderTarget.h"
#include "lib3d/textures/Texture.h"

#include <type_traits>

namespace lib3d {

namespace {

// Throws rather than adding a record, so a name that the uniforms map does not declare shows up at
// the first write instead of being dropped. Callers test their optional values before coming here,
// which lets a map omit records for features its material does not use.
Uniform& record(UniformRecords& uniforms, const char* name) {
    Uniform* found = uniforms.find(name);
    if (!found) {
        throw kit::StateError(std::string("WebGLMaterials: the uniforms have no record \"") + name +
                              "\"");
    }
    return *found;
}

// Copies into the object the record already holds (one of its own when it holds none). A colour
// or number the record holds already is not written again: every draw of a material per mesh
// refreshes them with the values of the frame before, and a line left unwritten needs no
// write-back.
template <class T>
void copyValue(UniformRecords& uniforms, const char* name, const T& value) {
    // Colours alone are compared before the write, component by component; vectors and matrices
    // are copied each time.
    Uniform& r = record(uniforms, name);
    if (T* held = r.value.peek<T>()) {
        if constexpr (std::is_same_v<T, math::Color>) {
            if (kit::sameBits(held->r, value.r) && kit::sameBits(held->g, value.g) &&
                kit::sameBits(held->b, value.b)) {
                return;
            }
        }
        held->copy(value);
    } else {
        r.value = kit::Value::of(value);
    }
}

// The type is tested before the value, so a record that holds nothing yet, or holds something
// other than a double, is overwritten with the number.
void setNumber(UniformRecords& uniforms, const char* name, double value) {
    kit::Value& held = record(uniforms, name).value;
    if (!(held.isDouble() && kit::sameBits(held.asDouble(), value))) {
        held = value;
    }
}

// Written only when the material has a value: a kind without the property keeps the record's.
void setOptional(UniformRecords& uniforms, const char* name, const std::optional<double>& value) {
    if (value) {
        record(uniforms, name).value = *value;
    }
}

// A null value skips even the lookup of the record: whatever was there stays, and a map without
// that record does not throw.
template <class T>
void copyOptional(UniformRecords& uniforms, const char* name, const std::shared_ptr<T>& value) {
    if (value) {
        copyValue(uniforms, name, *value);
    }
}

// The record takes a share of the texture itself, unlike colours and vectors, which are copied.
void setTexture(UniformRecords& uniforms, const char* name,
                const std::shared_ptr<Texture>& texture) {
    record(uniforms, name).value = kit::Value(texture);
}

// The result refers into the object that `value` owns, so it is good only while that object lives.
// `what` completes the error message.
template <class T>
const T& required(const std::shared_ptr<T>& value, const char* what) {
    if (!value) {
        throw kit::StateError(std::string("WebGLMaterials: the material has no ") + what);
    }
    return *value;
}

// The overload for numbers. A present 0 passes; only an empty optional throws.
double required(const std::optional<double>& value, const char* what) {
    if (!value) {
        throw kit::StateError(std::string("WebGLMaterials: the material has no ") + what);
    }
    return *value;
}

// The matrix is updated before it is copied; in the other order the shader would get the transform
// from before the texture's latest changes. This is why the texture is taken as non-const.
void copyUvTransform(UniformRecords& uniforms, const char* name, Texture& texture) {
    texture.updateMatrix();
    copyValue(uniforms, name, texture.uvMatrix);
}

// The map, alpha-map and alpha-test steps and the UV transform from the map, else the alpha map:
// what points and sprites share.
void refreshMapAndAlpha(UniformRecords& uniforms, const Material& material) {
    if (material.map) {
        setTexture(uniforms, "map", material.map);
    }
    if (material.alphaMap) {
        setTexture(uniforms, "alphaMap", material.alphaMap);
    }
    // With an alpha test of 0 the record is neither looked up nor reset.
    if (material.alphaTest() > 0) {
        setNumber(uniforms, "alphaTest", material.alphaTest());
    }
    // There is one UV transform for both textures, and the map's wins. A sprite with both samples
    // its alpha map with the map's transform; the alpha map's own counts only when there is no
    // map.
    if (Texture* uvScaleMap = material.map ? material.map.get() : material.alphaMap.get()) {
        copyUvTransform(uniforms, "uvTransform", *uvScaleMap);
    }
}

} // namespace

// The colour is checked first, so fog without one throws before any of the three records is
// written.
void WebGLMaterials::refreshFogUniforms(UniformRecords uniforms, const Fog& fog) {
    copyValue(uniforms, "fogColor", required(fog.color, "fog colour"));
    setNumber(uniforms, "fogNear", fog.near);
    setNumber(uniforms, "fogFar", fog.far);
}

void WebGLMaterials::refreshMaterialUniforms(
        UniformRecords uniforms, const std::shared_ptr<Material>& material,
        const std::shared_ptr<RenderTarget>& transmissionTarget, double pixelRatio, double height) {
    // The common step comes first wherever it is used, and MeshPhysical builds on the standard
    // step in turn. A new kind needs a case here, or its records are never refreshed.
    switch (material->kind()) {
        case MaterialKind::MeshBasic:
        case MaterialKind::MeshDepth:
            refreshUniformsCommon(uniforms, material);
            break;
        case MaterialKind::MeshPhong:
            refreshUniformsCommon(uniforms, material);
            refreshUniformsPhong(uniforms, *material);
            break;
        case MaterialKind::MeshStandard:
        case MaterialKind::GLTFMeshStandardSG:
            refreshUniformsCommon(uniforms, material);
            refreshUniformsStandard(uniforms, *material);
            break;
        case MaterialKind::MeshPhysical:
            refreshUniformsCommon(uniforms, material);
            refreshUniformsStandard(uniforms, *material);
            refreshUniformsPhysical(uniforms, *material, transmissionTarget);
            break;
        case MaterialKind::MeshDistance:
            refreshUniformsCommon(uniforms, material);
            refreshUniformsDistance(uniforms, *material);
            break;
        case MaterialKind::LineBasic:
            refreshUniformsLine(uniforms, *material);
            break;
        case MaterialKind::Points:
            refreshUniformsPoints(uniforms, *material, pixelRatio, height);
            break;
        case MaterialKind::Sprite:
            refreshUniformsSprites(uniforms, *material);
            break;
        case MaterialKind::Shader:
            // The upload that follows sends every uniform anyway.
            material->uniformsDirty = false;
            break;
        case MaterialKind::Material:
            break;
    }
}

// Takes the shared pointer rather than a reference because the renderer's per-material properties
// are looked up by it further down.
void WebGLMaterials::refreshUniformsCommon(UniformRecords uniforms,
                                           const std::shared_ptr<Material>& material) {
    const Material& m = *material;
    setNumber(uniforms, "opacity", m.opacity);
    copyOptional(uniforms, "diffuse", m.color);
    // The intensity is multiplied into a local copy. An emissive of (0.5, 0, 0) at intensity 2
    // reaches the record as (1, 0, 0) while the material keeps 0.5; scaling the material's own
    // colour would double it again at each refresh.
    if (m.emissive) {
        math::Color emissive = *m.emissive;
        emissive.multiplyScalar(m.emissiveIntensity);
        copyValue(uniforms, "emissive", emissive);
    }
    if (m.map) {
        setTexture(uniforms, "map", m.map);
    }
    if (m.alphaMap) {
        setTexture(uniforms, "alphaMap", m.alphaMap);
    }
    if (m.emissiveMap) {
        setTexture(uniforms, "emissiveMap", m.emissiveMap);
    }
    // Back-side materials get the scale with both signs turned, (1, 1) becoming (-1, -1), again on
    // a copy so that the sign does not flip back at the next refresh. The scale is demanded only
    // when there is a normal map.
    if (m.normalMap) {
        setTexture(uniforms, "normalMap", m.normalMap);
        math::Vector2 normalScale = required(m.normalScale, "normal scale");
        if (m.side == BackSide) {
            normalScale.negate();
        }
        copyValue(uniforms, "normalScale", normalScale);
    }
    // Kept in a local because the UV choice below takes a raw pointer from it.
    const std::shared_ptr<Texture> specularMap = m.specularMap();
    if (specularMap) {
        setTexture(uniforms, "specularMap", specularMap);
    }
    if (m.alphaTest() > 0) {
        setNumber(uniforms, "alphaTest", m.alphaTest());
    }
    // This is the environment map recorded for the material in the renderer's properties, not one
    // read from the material, so it has to be set there before the refresh. Without it
    // reflectivity and refraction ratio are not written either.
    const std::shared_ptr<Texture>& envMap = properties->get(material).envMap;
    if (envMap) {
        setTexture(uniforms, "envMap", envMap);
        const bool cube = as<CubeTexture>(envMap.get()) != nullptr;
        // A cube texture that is not a render target's gives -1; a cube render target's texture,
        // or an environment map that is not a cube, gives 1.
        record(uniforms, "flipEnvMap").value = cube && !envMap->isRenderTargetTexture ? -1 : 1;
        setOptional(uniforms, "reflectivity", m.reflectivity());
        setOptional(uniforms, "ior", m.ior);
        setOptional(uniforms, "refractionRatio", m.refractionRatio);
    }
    if (m.aoMap) {
        setTexture(uniforms, "aoMap", m.aoMap);
        setOptional(uniforms, "aoMapIntensity", m.aoMapIntensity);
    }
    // The first UV-bearing slot set gives the UV transform of every map.
    Texture* uvScaleMap = nullptr;
    // The order of this list is the priority. With a map and a normal map of different transforms,
    // both are sampled with the map's. The ambient occlusion map is left out because it has a
    // transform of its own below.
    for (Texture* slot : {m.map.get(), specularMap.get(), m.normalMap.get(), m.roughnessMap.get(),
                          m.metalnessMap.get(), m.alphaMap.get(), m.emissiveMap.get()}) {
        if (slot) {
            uvScaleMap = slot;
            break;
        }
    }
    if (uvScaleMap) {
        copyUvTransform(uniforms, "uvTransform", *uvScaleMap);
    }
    if (m.aoMap) {
        copyUvTransform(uniforms, "uv2Transform", *m.aoMap);
    }
}

void WebGLMaterials::refreshUniformsPhong(UniformRecords uniforms, const Material& material) {
    copyOptional(uniforms, "specular", material.specular());
    // A missing shininess counts as 0 and is raised to 0.0001, as is an explicit 0: the shader
    // uses it as an exponent, and GLSL leaves pow undefined for a zero base with a zero exponent.
    setNumber(uniforms, "shininess", std::max(material.shininess.value_or(0), 0.0001));
}

// Shared by the standard, GLTFMeshStandardSG and physical kinds. It writes no UV transform for its
// two maps, since the common step has already considered both slots.
void WebGLMaterials::refreshUniformsStandard(UniformRecords uniforms, const Material& material) {
    setNumber(uniforms, "roughness", material.roughness);
    setNumber(uniforms, "metalness", material.metalness);
    if (material.roughnessMap) {
        setTexture(uniforms, "roughnessMap", material.roughnessMap);
    }
    if (material.metalnessMap) {
        setTexture(uniforms, "metalnessMap", material.metalnessMap);
    }
}

void WebGLMaterials::refreshUniformsPhysical(
        UniformRecords uniforms, const Material& material,
        const std::shared_ptr<RenderTarget>& transmissionTarget) {
    // Written here with or without an environment map, whereas the common step writes it only with
    // one; both take it from the same field.
    setOptional(uniforms, "ior", material.ior);
    // The sheen colour is demanded only above 0, so a material without sheen may leave it null.
    if (material.sheen > 0) {
        copyValue(uniforms, "sheenColor", required(material.sheenColor, "sheen colour"));
        setNumber(uniforms, "sheenRoughness", material.sheenRoughness);
    }
    if (material.clearcoat() > 0) {
        setNumber(uniforms, "clearcoat", material.clearcoat());
        setOptional(uniforms, "clearcoatRoughness", material.clearcoatRoughness);
    }
    if (material.transmission() > 0) {
        setNumber(uniforms, "transmission", material.transmission());
        // The sampler follows the transmission pass's target; until a pass has made one, the
        // records keep what they hold.
        if (transmissionTarget) {
            setTexture(uniforms, "transmissionSamplerMap", transmissionTarget->texture);
            copyValue(uniforms, "transmissionSamplerSize",
                      math::Vector2(transmissionTarget->width, transmissionTarget->height));
        }
        // Thickness does not depend on the target, so it is written even before a transmission
        // pass has run.
        setOptional(uniforms, "thickness", material.thickness);
    }
    // These four stand outside the gates above and follow only whether the material has a value.
    setOptional(uniforms, "attenuationDistance", material.attenuationDistance);
    copyOptional(uniforms, "attenuationColor", material.attenuationColor);
    setOptional(uniforms, "specularIntensity", material.specularIntensity);
    copyOptional(uniforms, "specularColor", material.specularColor);
}

void WebGLMaterials::refreshUniformsDistance(UniformRecords uniforms, const Material& material) {
    const auto* distance = as<MeshDistanceMaterial>(&material);
    // A material of another class is passed over without an error, leaving the three records
    // alone.
    if (!distance) {
        return;
    }
    copyValue(uniforms, "referencePosition", distance->referencePosition);
    setNumber(uniforms, "nearDistance", distance->nearDistance);
    setNumber(uniforms, "farDistance", distance->farDistance);
}

void WebGLMaterials::refreshUniformsLine(UniformRecords uniforms, const Material& material) {
    copyOptional(uniforms, "diffuse", material.color);
    setNumber(uniforms, "opacity", material.opacity);
}

void WebGLMaterials::refreshUniformsPoints(UniformRecords uniforms, const Material& material,
                                           double pixelRatio, double height) {
    copyOptional(uniforms, "diffuse", material.color);
    setNumber(uniforms, "opacity", material.opacity);
    // Converts the size to device pixels: 5 at a pixel ratio of 2 is written as 10. A material
    // without a size throws, after its colour and opacity were written.
    setNumber(uniforms, "size", required(material.size, "size") * pixelRatio);
    // Half the logical height, 300 for a height of 600; the pixel ratio is already in the size and
    // is not applied again.
    setNumber(uniforms, "scale", height * 0.5);
    refreshMapAndAlpha(uniforms, material);
}

void WebGLMaterials::refreshUniformsSprites(UniformRecords uniforms, const Material& material) {
    copyOptional(uniforms, "diffuse", material.color);
    setNumber(uniforms, "opacity", material.opacity);
    setNumber(uniforms, "rotation", material.rotation);
    refreshMapAndAlpha(uniforms, material);
}

} // namespace lib3d
