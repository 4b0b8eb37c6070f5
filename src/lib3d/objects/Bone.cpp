/*
 * Tags a scene node as a bone and clones it as a Bone.
 */
#include "lib3d/objects/Bone.h"

namespace lib3d {

Bone::Bone() {
    type = "Bone";
    setKind(NodeKind::Bone);
}

Object3D::Ptr Bone::clone(bool recursive) const {
    auto result = std::make_shared<Bone>();
    result->copy(*this, recursive);
    return result;
}

} // namespace lib3d
