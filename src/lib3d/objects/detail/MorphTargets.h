#pragma once
// The morph-target set-up shared by meshes, lines and point clouds.
#include "lib3d/core/Object3D.h"

namespace lib3d::morph {

void updateMorphTargets(Object3D& node);
// Gives node the source's morph weights and names, as copies; a field the source lacks keeps
// node's own.
void copyMorphTargets(Object3D& node, const Object3D& source);

} // namespace lib3d::morph
