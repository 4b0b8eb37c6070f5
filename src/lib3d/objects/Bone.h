#pragma once
// Bone: a scene-graph node that stands for one joint of a skeleton. It has nothing of its own
// beyond its kind: it is owned by its parent like any node, and skeletons refer to it.
#include "lib3d/core/Object3D.h"

namespace lib3d {

class Bone : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Bone;
    Bone();

    // A new Bone copied from this one; with `recursive`, clones of the children too.
    Ptr clone(bool recursive = true) const override;
};

} // namespace lib3d
