#include "lib3d/math/Plane.h"

#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/detail/ByName.h"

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

kit::Value Plane::invoke(std::string_view name, kit::List& args) {
    if (name == "copy") {
        detail::expectArgs(type, name, args, 1);
        copy(detail::argAs<Plane>(args, 0));
        return {};
    }
    if (name == "clone") {
        detail::expectArgs(type, name, args, 0);
        return kit::Value::of(clone());
    }
    if (name == "negate") {
        detail::expectArgs(type, name, args, 0);
        negate();
        return {};
    }
    if (name == "applyMatrix4") {
        detail::expectArgs(type, name, args, 1, 2);
        const Matrix4& m = detail::argAs<Matrix4>(args, 0);
        const Matrix3* normalMatrix =
                detail::hasArg(args, 1) ? &detail::argAs<Matrix3>(args, 1) : nullptr;
        applyMatrix4(m, normalMatrix);
        return {};
    }
    if (name == "toJSON") {
        detail::expectArgs(type, name, args, 0);
        return toJSON();
    }
    detail::noSuchOperation(type, name);
}

} // namespace lib3d::math
