/*
 * Builds, copies and clones point-cloud nodes. Unlike meshes and lines, they pass the caller's
 * recursive flag on to the node's copy, so clone(false) leaves the children out.
 */
#include "lib3d/objects/Points.h"

#include "kit/Errors.h"
#include "lib3d/objects/detail/MorphTargets.h"

namespace lib3d {

Points::Points(std::shared_ptr<BufferGeometry> geometry, kit::Value material) {
    type = "Points";
    setKind(NodeKind::Points);
    this->geometry = geometry ? std::move(geometry) : std::make_shared<BufferGeometry>();
    this->material = std::move(material);
    // Must follow the geometry assignment, because the morph data is read from it.
    Points::updateMorphTargets();
}

void Points::updateMorphTargets() {
    morph::updateMorphTargets(*this);
}

Object3D& Points::copy(const Object3D& source, bool recursive) {
    const auto* points = as<Points>(&source);
    // Tested before the first write, so a failed copy leaves this node unchanged.
    if (points == nullptr) {
        throw kit::TypeError("Points.copy source type: " + source.type + " is not a point cloud");
    }
    Object3D::copy(source, recursive);
    morph::copyMorphTargets(*this, *points);
    material = points->material;
    geometry = points->geometry;
    return *this;
}

Object3D::Ptr Points::clone(bool recursive) const {
    auto result = std::make_shared<Points>(geometry, material.value());
    result->Points::copy(*this, recursive);
    return result;
}

} // namespace lib3d
