#pragma once
// A node of type "Group" that only gathers children. It has no clone of its own: a clone is a plain
// Object3D.
#include "lib3d/core/Object3D.h"

namespace lib3d {

class Group : public Object3D {
public:
    static constexpr NodeKind ownKind = NodeKind::Group;
    Group() {
        type = "Group";
        setKind(NodeKind::Group);
    }
};

} // namespace lib3d
