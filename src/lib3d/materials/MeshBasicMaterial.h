#pragma once
// The unlit material: colour, maps and an environment map, no lighting. Shared like every material;
// owns the colour its constructor makes unless a parameter hands in another.
#include "kit/Value.h"
#include "lib3d/materials/Material.h"

#include <memory>

namespace lib3d {

class MeshBasicMaterial : public Material {
public:
    static constexpr MaterialKind ownKind = MaterialKind::MeshBasic;
    explicit MeshBasicMaterial(const kit::Map& parameters = {});

    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;
};

} // namespace lib3d
