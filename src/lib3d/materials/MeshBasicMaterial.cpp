/*
 * Sets up an unlit material and duplicates it. The constructor fills in defaults before applying
 * the caller's parameters, so a parameter wins over its default. Cloning builds a default material
 * and runs copy on it, which shares textures but writes colour values into the receiver's own
 * object.
 */
#include "lib3d/materials/MeshBasicMaterial.h"

namespace lib3d {

MeshBasicMaterial::MeshBasicMaterial(const kit::Map& parameters)
    : Material(MaterialKind::MeshBasic, "MeshBasicMaterial") {
    color = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    lightMapIntensity = 1;
    aoMapIntensity = 1;
    combine = MultiplyCombine;
    reflectivity_ = 1;
    refractionRatio = 0.98;
    wireframeLinewidth = 1;
    wireframeLinecap = "round";
    wireframeLinejoin = "round";
    fog = true;
    setValues(parameters);
}

Material& MeshBasicMaterial::copy(const Material& source) {
    Material::copy(source);
    // A source without a colour leaves the receiver's, so such a clone stays white.
    detail::copyInto(color, source.color);
    map = source.map;
    lightMapIntensity = source.lightMapIntensity;
    aoMap = source.aoMap;
    aoMapIntensity = source.aoMapIntensity;
    alphaMap = source.alphaMap;
    // Sharing the texture through a new record keeps the two uniform maps independent.
    setEnvMap(source.envMap());
    combine = source.combine;
    setReflectivity(source.reflectivity());
    refractionRatio = source.refractionRatio;
    wireframe = source.wireframe;
    wireframeLinewidth = source.wireframeLinewidth;
    wireframeLinecap = source.wireframeLinecap;
    wireframeLinejoin = source.wireframeLinejoin;
    fog = source.fog;
    return *this;
}

std::shared_ptr<Material> MeshBasicMaterial::clone() const {
    auto material = std::make_shared<MeshBasicMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
