#pragma once
// The Phong-lit material that the MTL and OBJ loaders make: colour, specular colour and shininess.
// Owns the colours and the normal scale its constructor makes, unless parameters hand in others.
#include "kit/Value.h"
#include "lib3d/materials/Material.h"

#include <memory>

namespace lib3d {

class MeshPhongMaterial : public Material {
public:
    static constexpr MaterialKind ownKind = MaterialKind::MeshPhong;
    explicit MeshPhongMaterial(const kit::Map& parameters = {});

    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;
};

} // namespace lib3d
