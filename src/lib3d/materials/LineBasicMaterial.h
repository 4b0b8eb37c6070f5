#pragma once
// The material of lines: a colour and a line width. Owns its colour unless a parameter hands in
// another.
#include "kit/Value.h"
#include "lib3d/materials/Material.h"

#include <memory>

namespace lib3d {

class LineBasicMaterial : public Material {
public:
    static constexpr MaterialKind ownKind = MaterialKind::LineBasic;
    explicit LineBasicMaterial(const kit::Map& parameters = {});

    // Takes a material of any kind; settings the source lacks (absent) keep the receiver's own.
    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;
};

} // namespace lib3d
