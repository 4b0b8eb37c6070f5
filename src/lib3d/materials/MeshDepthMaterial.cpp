/*
 * Holds the defaults for drawing depth and duplicates them through copy, which clone runs on a
 * freshly built material.
 */
#include "lib3d/materials/MeshDepthMaterial.h"

namespace lib3d {

MeshDepthMaterial::MeshDepthMaterial(const kit::Map& parameters)
    : Material(MaterialKind::MeshDepth, "MeshDepthMaterial") {
    depthPacking = BasicDepthPacking;
    displacementScale = 1;
    displacementBias = 0;
    wireframeLinewidth = 1;
    // Must come last, or the defaults above would overwrite the caller's values; a parameter that
    // throws here ends the construction.
    setValues(parameters);
}

Material& MeshDepthMaterial::copy(const Material& source) {
    Material::copy(source);
    depthPacking = source.depthPacking;
    // Both materials then point at the same texture objects.
    map = source.map;
    alphaMap = source.alphaMap;
    displacementScale = source.displacementScale;
    displacementBias = source.displacementBias;
    wireframe = source.wireframe;
    wireframeLinewidth = source.wireframeLinewidth;
    return *this;
}

std::shared_ptr<Material> MeshDepthMaterial::clone() const {
    auto material = std::make_shared<MeshDepthMaterial>();
    material->copy(*this);
    return material;
}

} // namespace lib3d
