#pragma once
// The math value types, visible in namespace lib3d for the whole scene model.
#include "lib3d/math/Box3.h"
#include "lib3d/math/Color.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/Frustum.h"
#include "lib3d/math/MathUtils.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Plane.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Ray.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/math/Triangle.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/Vector4.h"

namespace lib3d {
using namespace lib3d::math;
} // namespace lib3d
