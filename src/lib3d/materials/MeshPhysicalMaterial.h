#pragma once
// The standard material with the physical extensions (clearcoat, sheen, transmission, index of
// refraction). Its reflectivity is not stored: it is derived from the index of refraction, and
// writing it sets `ior`. Copies into its own colours and vectors, so its copy takes another
// MeshPhysicalMaterial.
#include "kit/Value.h"
#include "lib3d/materials/MeshStandardMaterial.h"

#include <memory>
#include <optional>

namespace lib3d {

class MeshPhysicalMaterial : public MeshStandardMaterial {
public:
    static constexpr MaterialKind ownKind = MaterialKind::MeshPhysical;
    // The parameters are applied twice: by the standard constructor and again after the physical
    // defaults, so a parameter always wins over a physical default.
    explicit MeshPhysicalMaterial(const kit::Map& parameters = {});

    // clamp(2.5 (ior - 1) / (ior + 1), 0, 1); absent while ior is absent.
    std::optional<double> reflectivity() const override;
    // ior = (1 + 0.4 r) / (1 - 0.4 r); an absent value is a TypeError.
    void setReflectivity(std::optional<double> value) override;

    // TypeError (nothing copied) unless the source is a MeshPhysicalMaterial.
    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;
};

} // namespace lib3d
