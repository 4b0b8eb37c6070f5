#include "lib3d/materials/SpriteMaterial.h"

namespace lib3d {

SpriteMaterial::SpriteMaterial(const kit::Map& parameters)
    : Material(MaterialKind::Sprite, "SpriteMaterial") {
    color = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    transparent = true;
    fog = true;
    setValues(parameters);
}

Material& SpriteMaterial::copy(const Material& source) {
    // What a sprite draws with beyond the common properties: its colour, maps, rotation and size
    // rule.
    Material::copy(source);
    detail::copyInto(color, source.color);
    map = source.map;
    alphaMap = source.alphaMap;
    rotation = source.rotation;
    sizeAttenuation = source.sizeAttenuation;
    fog = source.fog;
    return *this;
}

} // namespace lib3d
