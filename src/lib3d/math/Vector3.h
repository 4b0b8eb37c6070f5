#pragma once
// A mutable 3D vector of doubles: node positions and scales, bounds, normals, directions and every
// ray query. Every operation changes the receiver and returns it so calls chain; arguments are
// never changed (apart from a list handed to toArray). Nothing guards against division by zero,
// zero length or NaN: they flow through.
#include "kit/ValueFwd.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector2.h"
#include "lib3d/math/detail/Lists.h"
#include "lib3d/math/detail/MinMax.h"

#include <cmath>
#include <cstddef>
#include <string_view>
#include <vector>

namespace lib3d::math {

class Matrix3;
class Quaternion;

struct Vector3 {
    static constexpr std::string_view type = "Vector3";

    double x = 0;
    double y = 0;
    double z = 0;

    Vector3() = default;
    Vector3(double x, double y, double z) : x(x), y(y), z(z) {}

    // x and y; z only when given (an absent z leaves z as it is).
    Vector3& set(double nx, double ny) {
        x = nx;
        y = ny;
        return *this;
    }
    Vector3& set(double nx, double ny, double nz) {
        x = nx;
        y = ny;
        z = nz;
        return *this;
    }
    Vector3& setY(double ny) {
        y = ny;
        return *this;
    }
    // Sets the component named "x", "y" or "z"; any other name throws ArgumentError
    // " Vector3.setP <name> is not support " and changes nothing.
    Vector3& setP(std::string_view name, double value);

    Vector3& copy(const Vector3& v) {
        x = v.x;
        y = v.y;
        z = v.z;
        return *this;
    }
    // A Vector2 sets x and y and leaves z as it is.
    Vector3& copy(const Vector2& v) {
        x = v.x;
        y = v.y;
        return *this;
    }
    Vector3 clone() const { return *this; }

    Vector3& add(const Vector3& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    // `w` is accepted and ignored.
    Vector3& sub(const Vector3& v, const Vector3* w = nullptr) {
        (void)w;
        x -= v.x;
        y -= v.y;
        z -= v.z;
        return *this;
    }
    Vector3& addVectors(const Vector3& a, const Vector3& b) {
        x = a.x + b.x;
        y = a.y + b.y;
        z = a.z + b.z;
        return *this;
    }
    Vector3& subVectors(const Vector3& a, const Vector3& b) {
        x = a.x - b.x;
        y = a.y - b.y;
        z = a.z - b.z;
        return *this;
    }
    Vector3& addScaledVector(const Vector3& v, double s) {
        x += v.x * s;
        y += v.y * s;
        z += v.z * s;
        return *this;
    }
    Vector3& multiplyScalar(double s) {
        x *= s;
        y *= s;
        z *= s;
        return *this;
    }
    Vector3& divideScalar(double s) { return multiplyScalar(1 / s); }
    Vector3& negate() {
        x = -x;
        y = -y;
        z = -z;
        return *this;
    }
    double dot(const Vector3& v) const { return x * v.x + y * v.y + z * v.z; }
    double length() const { return std::sqrt(x * x + y * y + z * z); }
    double distanceTo(const Vector3& v) const {
        const double dx = x - v.x, dy = y - v.y, dz = z - v.z;
        return std::sqrt(dx * dx + dy * dy + dz * dz);
    }
    // A zero vector becomes NaN in every component.
    Vector3& normalize() { return divideScalar(length()); }
    Vector3& cross(const Vector3& v) { return crossVectors(*this, v); }
    // All six inputs are read before the first write, so a or b may be this vector.
    Vector3& crossVectors(const Vector3& a, const Vector3& b) {
        const double ax = a.x, ay = a.y, az = a.z;
        const double bx = b.x, by = b.y, bz = b.z;
        x = ay * bz - az * by;
        y = az * bx - ax * bz;
        z = ax * by - ay * bx;
        return *this;
    }
    // Component-wise; NaN on either side gives NaN, min(0, -0) is -0 and max(0, -0) is +0.
    Vector3& min(const Vector3& v) {
        x = detail::minOf(x, v.x);
        y = detail::minOf(y, v.y);
        z = detail::minOf(z, v.z);
        return *this;
    }
    Vector3& max(const Vector3& v) {
        x = detail::maxOf(x, v.x);
        y = detail::maxOf(y, v.y);
        z = detail::maxOf(z, v.z);
        return *this;
    }
    // this - 2 (this . normal) normal, for a unit normal.
    Vector3& reflect(const Vector3& normal) {
        const double d = 2 * dot(normal);
        x -= normal.x * d;
        y -= normal.y * d;
        z -= normal.z * d;
        return *this;
    }

    // Operations that take a matrix or a quaternion.
    Vector3& applyMatrix3(const Matrix3& m);
    Vector3& applyNormalMatrix(const Matrix3& m);
    // As a point, always divided by w (a w of 0 gives infinities). Inline: it runs for every vertex
    // and point that a frame transforms.
    Vector3& applyMatrix4(const Matrix4& m) {
        const float* e = m.elements.data();
        const double vx = x, vy = y, vz = z;
        const double w =
                1 / (double(e[3]) * vx + double(e[7]) * vy + double(e[11]) * vz + double(e[15]));
        x = (double(e[0]) * vx + double(e[4]) * vy + double(e[8]) * vz + double(e[12])) * w;
        y = (double(e[1]) * vx + double(e[5]) * vy + double(e[9]) * vz + double(e[13])) * w;
        z = (double(e[2]) * vx + double(e[6]) * vy + double(e[10]) * vz + double(e[14])) * w;
        return *this;
    }
    Vector3& transformDirection(const Matrix4& m);
    Vector3& setFromMatrixPosition(const Matrix4& m);
    // index 0..3; another index is a RangeError.
    Vector3& setFromMatrixColumn(const Matrix4& m, int index);
    Vector3& setFromMatrixScale(const Matrix4& m);
    Vector3& applyQuaternion(const Quaternion& q);

    // From any indexable list of numbers, each converted to a real; RangeError when the list is too
    // short.
    template <class List>
    Vector3& fromArray(const List& list, size_t offset = 0) {
        detail::checkList(list, offset, 3);
        x = static_cast<double>(list[offset]);
        y = static_cast<double>(list[offset + 1]);
        z = static_cast<double>(list[offset + 2]);
        return *this;
    }
    // Elements must be numbers (TypeError otherwise); integers become reals.
    Vector3& fromArray(const kit::List& list, size_t offset = 0);

    // A new list of offset + 3 elements, zero before offset.
    std::vector<double> toArray(std::nullptr_t = nullptr, size_t offset = 0) const {
        std::vector<double> list(detail::grownLength(offset, 3), 0.0);
        list[offset] = x;
        list[offset + 1] = y;
        list[offset + 2] = z;
        return list;
    }
    // Growable lists are first extended with 0.0 up to offset + 3 elements.
    std::vector<double>& toArray(std::vector<double>& list, size_t offset = 0) const {
        if (const size_t length = detail::grownLength(offset, 3); list.size() < length) {
            list.resize(length, 0.0);
        }
        list[offset] = x;
        list[offset + 1] = y;
        list[offset + 2] = z;
        return list;
    }
    kit::List& toArray(kit::List& list, size_t offset = 0) const;
    // Other growable lists (those with resize) are extended the same way; fixed-size lists
    // (arrays, spans, native arrays) are not: RangeError when too short, nothing written.
    template <class List>
    List& toArray(List& list, size_t offset = 0) const {
        if constexpr (requires { list.resize(size_t{}); }) {
            if (const size_t length = detail::grownLength(offset, 3); list.size() < length) {
                list.resize(length);
            }
        } else {
            detail::checkList(list, offset, 3);
        }
        list[offset] = x;
        list[offset + 1] = y;
        list[offset + 2] = z;
        return list;
    }

    kit::List toJSON() const;

    // Structural equality for tests and caches (NaN differs from itself).
    bool operator==(const Vector3& v) const { return x == v.x && y == v.y && z == v.z; }
};

} // namespace lib3d::math
