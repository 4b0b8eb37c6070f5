/*
 * Sets up a material with specular and emissive colours and duplicates it. The constructor creates
 * the colours and the normal scale that the base leaves null, then applies the parameters over
 * them. Copy writes into those objects in place while textures become shared, and clone relies on
 * this to get separate colours.
 */
#include "lib3d/materials/MeshPhongMaterial.h"

namespace lib3d {

MeshPhongMaterial::MeshPhongMaterial(const kit::Map& parameters)
    : Material(MaterialKind::MeshPhong, "MeshPhongMaterial") {
    color = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    // A dark grey: 0x11 is 17 of 255 in each channel.
    specular_ = std::make_shared<math::Color>(int64_t{0x111111});
    shininess = 30;
    emissive = std::make_shared<math::Color>(0.0, 0.0, 0.0);
    emissiveIntensity = 1;
    bumpScale = 1;
    normalMapType = TangentSpaceNormalMap;
    normalScale = std::make_shared<math::Vector2>(1, 1);
    lightMapIntensity = 1;
    aoMapIntensity = 1;
    displacementScale = 1;
    displacementBias = 0;
    combine = MultiplyCombine;
    reflectivity_ = 1;
    refractionRatio = 0.98;
    wireframeLinewidth = 1;
    wireframeLinecap = "round";
    wireframeLinejoin = "round";
    fog = true;
    setValues(parameters);
}

Material& MeshPhongMaterial::copy(const Material& source) {
    Material::copy(source);
    detail::copyInto(color, source.color);
    // Specular is reached through virtual accessors, so copyInto works on a local pointer. If that
    // pointer was null, copyInto puts a new colour in the local only, and the setter call is what
    // stores it.
    auto ownSpecular = specular();
    detail::copyInto(ownSpecular, source.specular());
    setSpecular(ownSpecular);
    shininess = source.shininess;
    map = source.map;
    lightMapIntensity = source.lightMapIntensity;
    aoMap = source.aoMap;
    aoMapIntensity = source.aoMapIntensity;
    detail::copyInto(emissive, source.emissive);
    emissiveMap = source.emissiveMap;
    bumpScale = source.bumpScale;
    normalMap = source.normalMap;
    normalMapType = source.normalMapType;
    detail::copyInto(normalScale, source.normalScale);
    displacementScale = source.displacementScale;
    displacementBias = source.displacementBias;
    alphaMap = source.alphaMap;
    // Throws when the source's record holds something other than a texture; the fields copied
    // above then stay changed.
    setEnvMap(source.envMap());
    combine = source.combine;
    setReflectivity(source.reflectivity());
    refractionRatio = source.refractionRatio;
    wireframe = source.wireframe;
    wireframeLinewidth = source.wireframeLinewidth;
    wireframeLinecap = source.wireframeLinecap;
    wireframeLinejoin = source.wireframeLinejoin;
    flatShading = source.flatShading;
    fog = source.fog;
    return *this;
}

std::shared_ptr<Material> MeshPhongMaterial::clone() const {
    auto material = std::make_shared<MeshPhongMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
