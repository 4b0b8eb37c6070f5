#pragma once
// An oriented plane, normal . p + constant = 0: the sides of a frustum, material clipping planes,
// the mirror and clip planes of the reflection effects. A plain value owned by its holder. Nothing
// guards a zero normal: normalising or transforming one gives NaN.
#include "kit/ValueFwd.h"
#include "lib3d/math/Vector3.h"

#include <string_view>

namespace lib3d::math {

class Matrix3;
class Matrix4;

struct Plane {
    static constexpr std::string_view type = "Plane";

    Vector3 normal{1, 0, 0};
    double constant = 0;

    Plane() = default;
    Plane(const Vector3& normal, double constant) : normal(normal), constant(constant) {}

    Plane& set(const Vector3& newNormal, double newConstant) {
        normal.copy(newNormal);
        constant = newConstant;
        return *this;
    }
    Plane& setComponents(double x, double y, double z, double w) {
        normal.set(x, y, z);
        constant = w;
        return *this;
    }
    Plane& setFromNormalAndCoplanarPoint(const Vector3& newNormal, const Vector3& point) {
        normal.copy(newNormal);
        constant = -point.dot(normal);
        return *this;
    }
    Plane& copy(const Plane& plane) {
        normal.copy(plane.normal);
        constant = plane.constant;
        return *this;
    }
    Plane clone() const { return *this; }

    Plane& normalize() {
        const double inverseLength = 1.0 / normal.length();
        normal.multiplyScalar(inverseLength);
        constant *= inverseLength;
        return *this;
    }
    Plane& negate() {
        constant *= -1;
        normal.negate();
        return *this;
    }
    // Signed distance of a point, for a unit normal.
    double distanceToPoint(const Vector3& point) const { return normal.dot(point) + constant; }
    Vector3& coplanarPoint(Vector3& target) const {
        return target.copy(normal).multiplyScalar(-constant);
    }

    // Transforms the plane by m; the normal goes through `normalMatrix` when given, else through
    // the inverse transpose of m's upper 3x3.
    Plane& applyMatrix4(const Matrix4& m, const Matrix3* normalMatrix = nullptr);

    // [normal.x, normal.y, normal.z, constant]
    kit::List toJSON() const;

    bool operator==(const Plane& p) const { return normal == p.normal && constant == p.constant; }
};

} // namespace lib3d::math
