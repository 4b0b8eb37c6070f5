/*
 * Transforms a sphere and lists its numbers; a positive scale keeps an empty sphere's radius
 * negative.
 */
#include "lib3d/math/Sphere.h"

#include "kit/Value.h"
#include "lib3d/math/Matrix4.h"

namespace lib3d::math {

Sphere& Sphere::applyMatrix4(const Matrix4& m) {
    center.applyMatrix4(m);
    radius = radius * m.getMaxScaleOnAxis();
    return *this;
}

kit::List Sphere::toJSON() const {
    return {center.x, center.y, center.z, radius};
}

} // namespace lib3d::math
