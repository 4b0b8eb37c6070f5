#include "lib3d/objects/Points.h"

#include "lib3d/objects/detail/MorphTargets.h"

namespace lib3d {

Points::Points(std::shared_ptr<BufferGeometry> geometry, kit::Value material) {
    type = "Points";
    this->geometry = geometry ? std::move(geometry) : std::make_shared<BufferGeometry>();
    this->material = std::move(material);
    Points::updateMorphTargets();
}

void Points::updateMorphTargets() {
    morph::updateMorphTargets(*this);
}

} // namespace lib3d
