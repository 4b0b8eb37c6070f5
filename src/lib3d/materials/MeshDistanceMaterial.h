#pragma once
// Draws the distance from a reference point; the renderer's point-light shadows use it. Its three
// own fields are uploaded as the uniforms of the same names. Its copy takes another
// MeshDistanceMaterial.
#include "kit/Value.h"
#include "lib3d/materials/Material.h"
#include "lib3d/math/Vector3.h"

#include <memory>

namespace lib3d {

class MeshDistanceMaterial : public Material {
public:
    static constexpr MaterialKind ownKind = MaterialKind::MeshDistance;
    explicit MeshDistanceMaterial(const kit::Map& parameters = {});

    math::Vector3 referencePosition{0, 0, 0};
    double nearDistance = 1;
    double farDistance = 1000;

    // TypeError (nothing copied) unless the source is a MeshDistanceMaterial.
    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;
};

} // namespace lib3d
