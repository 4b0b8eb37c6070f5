#pragma once
// Mesh: a node that draws triangles of its geometry with its material (or one material per draw
// group). The geometry and material are shared, never owned exclusively: copies and clones share
// them, and dropping a mesh releases nothing. Skinned meshes extend it.
#include "kit/Value.h"
#include "lib3d/core/BufferGeometry.h"
#include "lib3d/core/Object3D.h"

#include <memory>

namespace lib3d {

class Mesh : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Mesh;
    // A null geometry becomes a new empty one; `material` (a Material, a list of them, or absent)
    // is stored as given.
    explicit Mesh(std::shared_ptr<BufferGeometry> geometry = nullptr, kit::Value material = {});

    // Rebuilds the morph weights (all 0) and the name-to-index dictionary from the first entry of
    // the geometry's morph attributes; without morph attributes both keep their values.
    virtual void updateMorphTargets();

    // The node's copy without children (whatever `recursive` says), a copy of the morph weights and
    // a JSON deep copy of the dictionary when the source has them, then the source's geometry and
    // material themselves. `source` must be a mesh (kit::TypeError otherwise; nothing is copied
    // then).
    Object3D& copy(const Object3D& source, bool recursive = true) override;
    // A new Mesh over the same geometry and material, copied from this one: it has no children.
    Ptr clone(bool recursive = true) const override;

    void raycast(Raycaster& raycaster, std::vector<Intersection>& intersects) override;
};

} // namespace lib3d
