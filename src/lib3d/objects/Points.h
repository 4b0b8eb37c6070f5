#pragma once
// Points: a node that draws each vertex of its geometry as a point. Geometry and material are
// shared, by copies and clones too.
#include "kit/Value.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"

#include <memory>

namespace lib3d {

class Points : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Points;
    // A null geometry becomes a new empty one, so a point cloud always has one.
    Points(std::shared_ptr<BufferGeometry> geometry, kit::Value material);

    // As a mesh's: weights and dictionary from the first entry of the geometry's morph attributes.
    virtual void updateMorphTargets();

    void raycast(Raycaster& raycaster, std::vector<Intersection>& intersects) override;

    // The node's copy, then the source's geometry and material themselves. `source` must be a
    // point cloud (kit::TypeError otherwise).
    Object3D& copy(const Object3D& source, bool recursive = true) override;
    Ptr clone(bool recursive = true) const override;
};

} // namespace lib3d
