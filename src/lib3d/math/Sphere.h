#pragma once
// A bounding sphere: what ray casting tests first and frustum culling tests alone. A plain value
// owned by its holder. A negative radius marks the empty sphere and is carried through every
// operation unchanged in sign.
#include "kit/ValueFwd.h"
#include "lib3d/math/Vector3.h"

#include <string_view>

namespace lib3d::math {

class Matrix4;

struct Sphere {
    Vector3 center;
    double radius = -1;

    Sphere() = default;
    Sphere(const Vector3& center, double radius) : center(center), radius(radius) {}

    Sphere& set(const Vector3& newCenter, double newRadius) {
        center.copy(newCenter);
        radius = newRadius;
        return *this;
    }
    Sphere& copy(const Sphere& sphere) {
        center.copy(sphere.center);
        radius = sphere.radius;
        return *this;
    }
    Sphere clone() const { return *this; }

    // The centre as a point; the radius scaled by the matrix's largest axis scale.
    Sphere& applyMatrix4(const Matrix4& m);

    // [center.x, center.y, center.z, radius]
    kit::List toJSON() const;

    bool operator==(const Sphere& s) const { return center == s.center && radius == s.radius; }
};

} // namespace lib3d::math
