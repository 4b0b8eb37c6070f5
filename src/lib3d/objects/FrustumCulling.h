#pragma once
// Culling tests of renderable nodes against a frustum (the renderer's view culling and the shadow
// casters').
#include "lib3d/core/Object3D.h"
#include "lib3d/math/MathFwd.h"

namespace lib3d {

// The geometry's bounding sphere in world space against the frustum; false without geometry. A
// missing bounding sphere is computed and stored on the geometry first. The world matrix must be
// current.
bool intersectsObject(const Frustum& frustum, Object3D& object);

// A sphere of radius sqrt(1/2) about the sprite's origin, in world space, against the frustum.
bool intersectsSprite(const Frustum& frustum, const Object3D& sprite);

} // namespace lib3d
