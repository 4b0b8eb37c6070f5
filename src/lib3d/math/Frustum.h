#pragma once
// The six inward-facing planes of a camera's view volume, with the culling test. The renderer
// rebuilds it from projection times view every frame; the planes are made once and only ever
// written in place. Plane order: right, left, bottom, top, far, near.
#include "kit/ValueFwd.h"
#include "lib3d/math/Plane.h"
#include "lib3d/math/Sphere.h"

#include <array>
#include <string_view>

namespace lib3d::math {

class Matrix4;

struct Frustum {
    std::array<Plane, 6> planes{};

    Frustum() = default;

    // Each plane from a sum or difference of m's fourth row and another row, then normalised.
    Frustum& setFromProjectionMatrix(const Matrix4& m);

    // False as soon as the sphere lies wholly outside one plane (distance below -radius); a sphere
    // touching a plane from outside and a NaN distance both count as intersecting.
    bool intersectsSphere(const Sphere& sphere) const {
        for (const Plane& plane : planes) {
            if (plane.distanceToPoint(sphere.center) < -sphere.radius) {
                return false;
            }
        }
        return true;
    }

    Frustum& copy(const Frustum& frustum) {
        for (size_t i = 0; i < planes.size(); ++i) {
            planes[i].copy(frustum.planes[i]);
        }
        return *this;
    }
    Frustum clone() const { return *this; }

    // The six planes' toJSON lists, in plane order.
    kit::List toJSON() const;

    bool operator==(const Frustum& f) const { return planes == f.planes; }
};

} // namespace lib3d::math
