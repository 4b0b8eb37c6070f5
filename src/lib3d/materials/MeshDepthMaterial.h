#pragma once
// Draws depth only; the renderer's shadow maps use it with RGBA depth packing.
#include "kit/Value.h"
#include "lib3d/materials/Material.h"

#include <memory>

namespace lib3d {

class MeshDepthMaterial : public Material {
public:
    static constexpr MaterialKind ownKind = MaterialKind::MeshDepth;
    explicit MeshDepthMaterial(const kit::Map& parameters = {});

    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;
};

} // namespace lib3d
