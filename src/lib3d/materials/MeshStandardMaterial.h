#pragma once
// The physically based metallic-roughness material: the glTF loader's default and the world
// engine's models. Owns the colour, emissive colour and normal scale its constructor makes unless
// parameters hand in others; its copy gives the receiver new colour objects.
#include "kit/Value.h"
#include "lib3d/materials/Material.h"

#include <memory>
#include <string>

namespace lib3d {

class MeshStandardMaterial : public Material {
public:
    static constexpr MaterialKind ownKind = MaterialKind::MeshStandard;
    explicit MeshStandardMaterial(const kit::Map& parameters = {});

    Material& copy(const Material& source) override;
    std::shared_ptr<Material> clone() const override;

protected:
    // For derived kinds (physical, the loaders' specular-glossiness material), whose tag and type
    // text must be in place while the parameters are applied.
    MeshStandardMaterial(MaterialKind kind, std::string typeName, const kit::Map& parameters);
};

} // namespace lib3d
