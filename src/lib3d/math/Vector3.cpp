#include "lib3d/math/Vector3.h"

#include "kit/Errors.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/detail/Args.h"

#include <string>

namespace lib3d::math {

Vector3& Vector3::setP(std::string_view name, double value) {
    if (name == "x") {
        x = value;
    } else if (name == "y") {
        y = value;
    } else if (name == "z") {
        z = value;
    } else {
        throw kit::ArgumentError(" Vector3.setP " + std::string(name) + " is not support ");
    }
    return *this;
}

Vector3& Vector3::applyMatrix3(const Matrix3& m) {
    const float* e = m.elements.data();
    const double vx = x, vy = y, vz = z;
    x = double(e[0]) * vx + double(e[3]) * vy + double(e[6]) * vz;
    y = double(e[1]) * vx + double(e[4]) * vy + double(e[7]) * vz;
    z = double(e[2]) * vx + double(e[5]) * vy + double(e[8]) * vz;
    return *this;
}

Vector3& Vector3::applyNormalMatrix(const Matrix3& m) {
    return applyMatrix3(m).normalize();
}

Vector3& Vector3::transformDirection(const Matrix4& m) {
    const float* e = m.elements.data();
    const double vx = x, vy = y, vz = z;
    x = double(e[0]) * vx + double(e[4]) * vy + double(e[8]) * vz;
    y = double(e[1]) * vx + double(e[5]) * vy + double(e[9]) * vz;
    z = double(e[2]) * vx + double(e[6]) * vy + double(e[10]) * vz;
    return normalize();
}

Vector3& Vector3::setFromMatrixPosition(const Matrix4& m) {
    x = m.elements[12];
    y = m.elements[13];
    z = m.elements[14];
    return *this;
}

Vector3& Vector3::setFromMatrixColumn(const Matrix4& m, int index) {
    // Widened before the multiplication: a large index must fail the bounds check, not overflow.
    const int64_t offset = int64_t{index} * 4;
    detail::checkListRange(16, offset, 3);
    return fromArray(m.elements, static_cast<size_t>(offset));
}

Vector3& Vector3::setFromMatrixScale(const Matrix4& m) {
    const float* e = m.elements.data();
    const double sx = Vector3(e[0], e[1], e[2]).length();
    const double sy = Vector3(e[4], e[5], e[6]).length();
    const double sz = Vector3(e[8], e[9], e[10]).length();
    x = sx;
    y = sy;
    z = sz;
    return *this;
}

Vector3& Vector3::applyQuaternion(const Quaternion& q) {
    const double vx = x, vy = y, vz = z;
    const double qx = q.x(), qy = q.y(), qz = q.z(), qw = q.w();
    const double ix = qw * vx + qy * vz - qz * vy;
    const double iy = qw * vy + qz * vx - qx * vz;
    const double iz = qw * vz + qx * vy - qy * vx;
    const double iw = -qx * vx - qy * vy - qz * vz;
    x = ix * qw + iw * -qx + iy * -qz - iz * -qy;
    y = iy * qw + iw * -qy + iz * -qx - ix * -qz;
    z = iz * qw + iw * -qz + ix * -qy - iy * -qx;
    return *this;
}

Vector3& Vector3::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 3);
    const double nx = detail::listNumber(list, offset);
    const double ny = detail::listNumber(list, offset + 1);
    const double nz = detail::listNumber(list, offset + 2);
    return set(nx, ny, nz);
}

kit::List& Vector3::toArray(kit::List& list, size_t offset) const {
    if (const size_t length = detail::grownLength(offset, 3); list.size() < length) {
        list.resize(length, kit::Value(0.0));
    }
    list[offset] = x;
    list[offset + 1] = y;
    list[offset + 2] = z;
    return list;
}

kit::Value Vector3::invoke(std::string_view name, kit::List& args) {
    using namespace detail;
    if (name == "x" || name == "y" || name == "z") {
        double& field = name == "x" ? x : name == "y" ? y : z;
        expectArgs(type, name, args, 0, 1);
        if (args.empty()) {
            return field;
        }
        field = realArg(args, 0);
        return {};
    }
    if (name == "set") {
        expectArgs(type, name, args, 2, 3);
        const double nx = realArg(args, 0);
        const double ny = realArg(args, 1);
        if (hasArg(args, 2)) {
            set(nx, ny, realArg(args, 2));
        } else {
            set(nx, ny);
        }
        return {};
    }
    if (name == "setY") {
        expectArgs(type, name, args, 1);
        setY(realArg(args, 0));
        return {};
    }
    if (name == "copy") {
        expectArgs(type, name, args, 1);
        if (auto v2 = args[0].get<Vector2>()) {
            copy(*v2);
        } else {
            copy(argAs<Vector3>(args, 0));
        }
        return {};
    }
    if (name == "clone") {
        expectArgs(type, name, args, 0);
        return kit::Value::of(clone());
    }
    if (name == "add") {
        expectArgs(type, name, args, 1);
        add(argAs<Vector3>(args, 0));
        return {};
    }
    if (name == "sub") {
        expectArgs(type, name, args, 1, 2);
        const Vector3& v = argAs<Vector3>(args, 0);
        if (hasArg(args, 1)) {
            argAs<Vector3>(args, 1);
        }
        sub(v);
        return {};
    }
    if (name == "addVectors" || name == "subVectors") {
        expectArgs(type, name, args, 2);
        const Vector3& a = argAs<Vector3>(args, 0);
        const Vector3& b = argAs<Vector3>(args, 1);
        name == "addVectors" ? addVectors(a, b) : subVectors(a, b);
        return {};
    }
    if (name == "multiplyScalar") {
        expectArgs(type, name, args, 1);
        multiplyScalar(numberArg(args, 0));
        return {};
    }
    if (name == "negate") {
        expectArgs(type, name, args, 0);
        negate();
        return {};
    }
    if (name == "dot") {
        expectArgs(type, name, args, 1);
        return dot(argAs<Vector3>(args, 0));
    }
    if (name == "length") {
        expectArgs(type, name, args, 0);
        return length();
    }
    if (name == "fromArray") {
        expectArgs(type, name, args, 1, 2);
        const size_t offset = offsetArg(args, 1);
        fromArray(args[0].asList(), offset);
        return {};
    }
    if (name == "toArray") {
        expectArgs(type, name, args, 0, 2);
        const size_t offset = offsetArg(args, 1);
        if (!hasArg(args, 0)) {
            // A new list is zero-filled with integer zeros; only the three components are reals.
            kit::List list(detail::grownLength(offset, 3), kit::Value(0));
            return toArray(list, offset);
        }
        return toArray(args[0].asList(), offset);
    }
    if (name == "toJSON") {
        expectArgs(type, name, args, 0);
        return toJSON();
    }
    if (name == "applyMatrix4" || name == "transformDirection" || name == "setFromMatrixPosition") {
        expectArgs(type, name, args, 1);
        const Matrix4& m = argAs<Matrix4>(args, 0);
        name == "applyMatrix4"         ? applyMatrix4(m)
        : name == "transformDirection" ? transformDirection(m)
                                       : setFromMatrixPosition(m);
        return {};
    }
    if (name == "applyNormalMatrix") {
        expectArgs(type, name, args, 1);
        applyNormalMatrix(argAs<Matrix3>(args, 0));
        return {};
    }
    noSuchOperation(type, name);
}

} // namespace lib3d::math
