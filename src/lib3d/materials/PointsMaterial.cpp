#include "lib3d/materials/PointsMaterial.h"

namespace lib3d {

PointsMaterial::PointsMaterial(const kit::Map& parameters)
    : Material(MaterialKind::Points, "PointsMaterial") {
    color = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    size = 1;
    sizeAttenuation = true;
    fog = true;
    setValues(parameters);
}

Material& PointsMaterial::copy(const Material& source) {
    Material::copy(source);
    detail::copyInto(color, source.color);
    map = source.map;
    alphaMap = source.alphaMap;
    // The loaders turn materials of other kinds into point materials by copying them; such a
    // source has no point size, and a point material without one cannot be drawn.
    if (source.size) {
        size = source.size;
    }
    sizeAttenuation = source.sizeAttenuation;
    fog = source.fog;
    return *this;
}

std::shared_ptr<Material> PointsMaterial::clone() const {
    auto material = std::make_shared<PointsMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
