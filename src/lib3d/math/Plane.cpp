#include "lib3d/math/Plane.h"

#include "kit/Value.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"

namespace lib3d::math {

Plane& Plane::applyMatrix4(const Matrix4& m, const Matrix3* normalMatrix) {
    // Scratch on the stack, so the operation is reentrant.
    Matrix3 derived;
    if (normalMatrix == nullptr) {
        normalMatrix = &derived.getNormalMatrix(m);
    }
    // The reference point is taken from the plane before it changes.
    Vector3 referencePoint;
    coplanarPoint(referencePoint).applyMatrix4(m);
    normal.applyMatrix3(*normalMatrix).normalize();
    constant = -referencePoint.dot(normal);
    return *this;
}

kit::List Plane::toJSON() const {
    return {normal.x, normal.y, normal.z, constant};
}

} // namespace lib3d::math
