/*
 * Holds the three-component vector's matrix, quaternion and untyped-list operations. Matrix
 * elements are floats stored column by column and are widened to double before the arithmetic. The
 * transforms overwrite the receiver, so they first copy the old components that later rows still
 * need.
 */
#include "lib3d/math/Vector3.h"

#include "kit/Errors.h"
#include "kit/Value.h"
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

// The matrix is applied as given, with no inverse or transpose taken here, so the caller passes
// one already made for normals; the result is scaled to unit length.
Vector3& Vector3::applyNormalMatrix(const Matrix3& m) {
    return applyMatrix3(m).normalize();
}

// Uses only the upper 3x3 part, so the translation in elements 12 to 14 has no effect, and the
// result is scaled to unit length.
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
    // Index 1 gives offset 4 and reads elements 4 to 6; index 4 gives 16, past the end. A negative
    // offset has to be stopped here, before the cast to size_t makes it huge.
    detail::checkListRange(16, offset, 3);
    return fromArray(m.elements, static_cast<size_t>(offset));
}

// Each scale is the length of a column, so it is never negative: a mirrored axis of -2 comes back
// as 2.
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
    // First half of q * v * conjugate(q), which is a pure rotation only for a unit q. With q = (0,
    // 0, 0.707, 0.707) and v = (1, 0, 0), i is (0.707, 0.707, 0) with iw 0, and the second half
    // gives (0, 1, 0), a quarter turn about z.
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
    // An empty list with offset 2 grows to 5 elements, the first two staying 0.0; a longer list
    // keeps its size.
    if (const size_t length = detail::grownLength(offset, 3); list.size() < length) {
        list.resize(length, kit::Value(0.0));
    }
    list[offset] = x;
    list[offset + 1] = y;
    list[offset + 2] = z;
    return list;
}

kit::List Vector3::toJSON() const {
    return {x, y, z};
}

} // namespace lib3d::math
