#pragma once
// The material of sprites: transparent, white and fogged by default. It has no clone of its own
// (clone fails as the base's does).
#include "kit/Value.h"
#include "lib3d/materials/Material.h"

namespace lib3d {

class SpriteMaterial : public Material {
public:
    static constexpr MaterialKind ownKind = MaterialKind::Sprite;
    explicit SpriteMaterial(const kit::Map& parameters = {});

    Material& copy(const Material& source) override;
};

} // namespace lib3d
