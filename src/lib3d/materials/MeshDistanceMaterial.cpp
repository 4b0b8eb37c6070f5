/*
 * Sets up a material that draws distance and copies it only from its own kind, because the
 * reference point and the near and far distances exist in no other material here. Clone passes
 * that check by handing copy its own object.
 */
#include "lib3d/materials/MeshDistanceMaterial.h"

#include "kit/Errors.h"

namespace lib3d {

MeshDistanceMaterial::MeshDistanceMaterial(const kit::Map& parameters)
    : Material(MaterialKind::MeshDistance, "MeshDistanceMaterial") {
    displacementScale = 1;
    displacementBias = 0;
    setValues(parameters);
}

Material& MeshDistanceMaterial::copy(const Material& source) {
    // Checked before the base copy, so a rejected source leaves this material untouched.
    const auto* distance = as<MeshDistanceMaterial>(&source);
    if (!distance) {
        throw kit::notSubtypeError(source.type, "MeshDistanceMaterial");
    }
    Material::copy(source);
    // Copies the coordinates, so moving one material's point later leaves the other's alone.
    referencePosition.copy(distance->referencePosition);
    nearDistance = distance->nearDistance;
    farDistance = distance->farDistance;
    map = source.map;
    alphaMap = source.alphaMap;
    displacementScale = source.displacementScale;
    displacementBias = source.displacementBias;
    return *this;
}

std::shared_ptr<Material> MeshDistanceMaterial::clone() const {
    auto material = std::make_shared<MeshDistanceMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
