#include "lib3d/materials/LineBasicMaterial.h"

namespace lib3d {

LineBasicMaterial::LineBasicMaterial(const kit::Map& parameters)
    : Material(MaterialKind::LineBasic, "LineBasicMaterial") {
    color = std::make_shared<math::Color>(1.0, 1.0, 1.0);
    linewidth = 1;
    linecap = "round";
    linejoin = "round";
    fog = true;
    setValues(parameters);
}

Material& LineBasicMaterial::copy(const Material& source) {
    Material::copy(source);
    detail::copyInto(color, source.color);
    // The loaders turn materials of other kinds into line materials by copying them; such a source
    // has no line settings, and the line material keeps its own.
    if (source.linewidth) {
        linewidth = source.linewidth;
    }
    if (source.linecap) {
        linecap = source.linecap;
    }
    if (source.linejoin) {
        linejoin = source.linejoin;
    }
    fog = source.fog;
    return *this;
}

std::shared_ptr<Material> LineBasicMaterial::clone() const {
    auto material = std::make_shared<LineBasicMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
