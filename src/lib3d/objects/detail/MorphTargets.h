#pragma once
// The morph-target set-up shared by meshes, lines and point clouds.
#include "lib3d/core/Object3D.h"

namespace lib3d::morph {

void updateMorphTargets(Object3D& node);

} // namespace lib3d::morph
