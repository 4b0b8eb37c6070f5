#pragma once
// Triangle helpers for the mesh and sprite ray casts: a hit's face normal and its interpolated
// texture coordinate. Only static operations; results go into caller-supplied targets.
#include "lib3d/math/Vector2.h"
#include "lib3d/math/Vector3.h"

namespace lib3d::math {

class Triangle {
public:
    Triangle() = delete;

    // Unit normal of (c - b) x (a - b); (0, 0, 0) for a degenerate triangle or NaN corners.
    static Vector3& getNormal(const Vector3& a, const Vector3& b, const Vector3& c,
                              Vector3& target);
    // Weights of a, b and c for `point`; (-2, -1, -1), weights no real point has, for a degenerate
    // triangle.
    static Vector3& getBarycoord(const Vector3& point, const Vector3& a, const Vector3& b,
                                 const Vector3& c, Vector3& target);
    // The texture coordinate at `point`, interpolated from the corners' coordinates by their
    // weights.
    static Vector2& getUV(const Vector3& point, const Vector3& p1, const Vector3& p2,
                          const Vector3& p3, const Vector2& uv1, const Vector2& uv2,
                          const Vector2& uv3, Vector2& target);
};

} // namespace lib3d::math
