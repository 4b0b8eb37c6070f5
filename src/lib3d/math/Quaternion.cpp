/*
 * Fills a quaternion from lists, Euler angles, an axis and angle, a matrix or a product. The
 * setting methods work out all four components, pass them to store, which also clears the stale
 * mark, and then call changed, so the owner's callback sees a complete value. setFromEuler differs
 * in calling it just on request.
 */
#include "lib3d/math/Quaternion.h"

#include "kit/Console.h"
#include "kit/Value.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/Args.h"

#include <limits>
#include <string>

namespace lib3d::math {

Quaternion& Quaternion::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 4);
    // Read into locals so that a TypeError on a later element leaves the components and the stale
    // mark alone.
    const double nx = detail::listNumber(list, offset);
    const double ny = detail::listNumber(list, offset + 1);
    const double nz = detail::listNumber(list, offset + 2);
    const double nw = detail::listNumber(list, offset + 3);
    store(nx, ny, nz, nw);
    changed();
    return *this;
}

kit::List& Quaternion::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 4);
    list[offset] = x_;
    list[offset + 1] = y_;
    list[offset + 2] = z_;
    list[offset + 3] = w_;
    return list;
}

// Multiplies three half-angle rotations, written out for each order; the six cases differ just in
// the signs of the second terms. For x = pi / 2 and y = z = 0, s1 and c1 are about 0.7071 and each
// order gives (0.7071, 0, 0, 0.7071).
Quaternion& Quaternion::setFromEuler(const Euler& euler, bool update) {
    const double x = euler.x(), y = euler.y(), z = euler.z();
    const std::string& order = euler.order();
    const double c1 = std::cos(x / 2), c2 = std::cos(y / 2), c3 = std::cos(z / 2);
    const double s1 = std::sin(x / 2), s2 = std::sin(y / 2), s3 = std::sin(z / 2);
    if (order == "XYZ") {
        store(s1 * c2 * c3 + c1 * s2 * s3, c1 * s2 * c3 - s1 * c2 * s3, c1 * c2 * s3 + s1 * s2 * c3,
              c1 * c2 * c3 - s1 * s2 * s3);
    } else if (order == "YXZ") {
        store(s1 * c2 * c3 + c1 * s2 * s3, c1 * s2 * c3 - s1 * c2 * s3, c1 * c2 * s3 - s1 * s2 * c3,
              c1 * c2 * c3 + s1 * s2 * s3);
    } else if (order == "ZXY") {
        store(s1 * c2 * c3 - c1 * s2 * s3, c1 * s2 * c3 + s1 * c2 * s3, c1 * c2 * s3 + s1 * s2 * c3,
              c1 * c2 * c3 - s1 * s2 * s3);
    } else if (order == "ZYX") {
        store(s1 * c2 * c3 - c1 * s2 * s3, c1 * s2 * c3 + s1 * c2 * s3, c1 * c2 * s3 - s1 * s2 * c3,
              c1 * c2 * c3 + s1 * s2 * s3);
    } else if (order == "YZX") {
        store(s1 * c2 * c3 + c1 * s2 * s3, c1 * s2 * c3 + s1 * c2 * s3, c1 * c2 * s3 - s1 * s2 * c3,
              c1 * c2 * c3 - s1 * s2 * s3);
    } else if (order == "XZY") {
        store(s1 * c2 * c3 - c1 * s2 * s3, c1 * s2 * c3 - s1 * c2 * s3, c1 * c2 * s3 + s1 * s2 * c3,
              c1 * c2 * c3 + s1 * s2 * s3);
    } else {
        kit::console::log("LIB3D.Quaternion: .setFromEuler() encountered an unknown order: " +
                          order);
    }
    // Independent of the order test: after an unknown order the callback still runs when update is
    // true.
    if (update) {
        changed();
    }
    return *this;
}

// angle is in radians. The vector part is scaled by the sine of half the angle, so an axis that is
// not of unit length gives a quaternion that is not either.
Quaternion& Quaternion::setFromAxisAngle(const Vector3& axis, double angle) {
    const double half = angle / 2, s = std::sin(half);
    store(axis.x * s, axis.y * s, axis.z * s, std::cos(half));
    changed();
    return *this;
}

// For a pure rotation trace + 1 equals 4w². A positive trace therefore means w is above 0.5 and
// can be divided by; the identity has trace 3, s = 0.25 and w = 1.
Quaternion& Quaternion::setFromRotationMatrix(const Matrix4& m) {
    const float* e = m.elements.data();
    const double m11 = e[0], m12 = e[4], m13 = e[8];
    const double m21 = e[1], m22 = e[5], m23 = e[9];
    const double m31 = e[2], m32 = e[6], m33 = e[10];
    const double trace = m11 + m22 + m33;
    if (trace > 0) {
        const double s = 0.5 / std::sqrt(trace + 1.0);
        store((m32 - m23) * s, (m13 - m31) * s, (m21 - m12) * s, 0.25 / s);
    } else if (m11 > m22 && m11 > m33) {
        const double s = 2.0 * std::sqrt(1.0 + m11 - m22 - m33);
        store(0.25 * s, (m12 + m21) / s, (m13 + m31) / s, (m32 - m23) / s);
    } else if (m22 > m33) {
        const double s = 2.0 * std::sqrt(1.0 + m22 - m11 - m33);
        store((m12 + m21) / s, 0.25 * s, (m23 + m32) / s, (m13 - m31) / s);
    } else {
        const double s = 2.0 * std::sqrt(1.0 + m33 - m11 - m22);
        store((m13 + m31) / s, (m23 + m32) / s, 0.25 * s, (m21 - m12) / s);
    }
    changed();
    return *this;
}

Quaternion& Quaternion::multiplyQuaternions(const Quaternion& a, const Quaternion& b) {
    const double ax = a.x_, ay = a.y_, az = a.z_, aw = a.w_;
    const double bx = b.x_, by = b.y_, bz = b.z_, bw = b.w_;
    store(ax * bw + aw * bx + ay * bz - az * by, ay * bw + aw * by + az * bx - ax * bz,
          az * bw + aw * bz + ax * by - ay * bx, aw * bw - ax * bx - ay * by - az * bz);
    changed();
    return *this;
}

kit::List Quaternion::toJSON() const {
    return {x_, y_, z_, w_};
}

} // namespace lib3d::math
