/*
 * Sets the metallic-roughness defaults and copies the same fields from a material of any kind,
 * since it reads them through the Material base. Both constructors end in the protected one, which
 * writes the defaults first and the parameters over them. The copy gives the receiver its own
 * colours and normal scale but shares the textures, and clone is that copy run on a default
 * material.
 */
#include "lib3d/materials/MeshStandardMaterial.h"

namespace lib3d {

MeshStandardMaterial::MeshStandardMaterial(const kit::Map& parameters)
    : MeshStandardMaterial(MaterialKind::MeshStandard, "MeshStandardMaterial", parameters) {}

// The parameters are applied while the object is still only a MeshStandardMaterial, so virtual
// calls made here do not reach a derived override. A derived constructor that then writes defaults
// of its own must call setValues again, or they replace the caller's values.
MeshStandardMaterial::MeshStandardMaterial(MaterialKind kind, std::string typeName,
                                           const kit::Map& parameters)
    : Material(kind, std::move(typeName)) {
    defines = kit::Map{{"STANDARD", ""}};
    color = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    roughness = 1;
    metalness = 0;
    lightMapIntensity = 1;
    aoMapIntensity = 1;
    emissive = std::make_shared<math::Color>(0.0, 0.0, 0.0);
    emissiveIntensity = 1;
    bumpScale = 1;
    normalMapType = TangentSpaceNormalMap;
    normalScale = std::make_shared<math::Vector2>(1, 1);
    displacementScale = 1;
    displacementBias = 0;
    envMapIntensity = 1;
    wireframeLinewidth = 1;
    wireframeLinecap = "round";
    wireframeLinejoin = "round";
    fog = true;
    setValues(parameters);
}

Material& MeshStandardMaterial::copy(const Material& source) {
    Material::copy(source);
    defines = kit::Map{{"STANDARD", ""}};
    // The pointer is replaced, so code that kept the receiver's former colour object no longer
    // affects this material.
    color = detail::cloneOf(source.color);
    // Assigned without a check: a source of another kind overwrites the constructor's defaults
    // with whatever it holds.
    roughness = source.roughness;
    metalness = source.metalness;
    map = source.map;
    lightMapIntensity = source.lightMapIntensity;
    aoMap = source.aoMap;
    aoMapIntensity = source.aoMapIntensity;
    emissive = detail::cloneOf(source.emissive);
    emissiveMap = source.emissiveMap;
    bumpScale = source.bumpScale;
    normalMap = source.normalMap;
    normalMapType = source.normalMapType;
    normalScale = detail::cloneOf(source.normalScale);
    displacementScale = source.displacementScale;
    displacementBias = source.displacementBias;
    roughnessMap = source.roughnessMap;
    metalnessMap = source.metalnessMap;
    alphaMap = source.alphaMap;
    setEnvMap(source.envMap());
    envMapIntensity = source.envMapIntensity;
    wireframe = source.wireframe;
    wireframeLinewidth = source.wireframeLinewidth;
    wireframeLinecap = source.wireframeLinecap;
    wireframeLinejoin = source.wireframeLinejoin;
    flatShading = source.flatShading;
    fog = source.fog;
    return *this;
}

std::shared_ptr<Material> MeshStandardMaterial::clone() const {
    auto material = std::make_shared<MeshStandardMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
