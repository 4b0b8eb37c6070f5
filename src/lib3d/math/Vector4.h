#pragma once
// A mutable 4D vector whose components keep their integer or real kind (Scalar): viewports and
// scissor rectangles (x, y, width, height) stay integer pixels, skin weights and indices, clear
// colours with alpha. Every operation changes the receiver and returns it; `clone` copies. Integer
// op integer stays integer, any real operand gives a real, division gives reals, `floor` stores
// integers.
#include "kit/ValueFwd.h"
#include "lib3d/math/Scalar.h"
#include "lib3d/math/detail/Lists.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace lib3d::math {

class Matrix4;

struct Vector4 {
    static constexpr std::string_view type = "Vector4";

    Scalar x;
    Scalar y;
    Scalar z;
    Scalar w;

    Vector4() = default;
    Vector4(Scalar x, Scalar y, Scalar z, Scalar w) : x(x), y(y), z(z), w(w) {}

    // Read-only views for a vector that holds a rectangle.
    Scalar width() const { return z; }
    Scalar height() const { return w; }

    Vector4& set(Scalar nx, Scalar ny, Scalar nz, Scalar nw) {
        x = nx;
        y = ny;
        z = nz;
        w = nw;
        return *this;
    }
    Vector4& copy(const Vector4& v) { return *this = v; }
    Vector4 clone() const { return *this; }
    Vector4& add(const Vector4& v) {
        x += v.x;
        y += v.y;
        z += v.z;
        w += v.w;
        return *this;
    }
    Vector4& addVectors(const Vector4& a, const Vector4& b) {
        return set(a.x + b.x, a.y + b.y, a.z + b.z, a.w + b.w);
    }
    Vector4& subVectors(const Vector4& a, const Vector4& b) {
        return set(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w);
    }
    Vector4& multiplyScalar(Scalar s) {
        x *= s;
        y *= s;
        z *= s;
        w *= s;
        return *this;
    }
    // Multiplies by the real 1 / s.
    Vector4& divideScalar(Scalar s) { return multiplyScalar(Scalar(1.0 / s.toDouble())); }
    Vector4& negate() { return set(-x, -y, -z, -w); }
    Scalar dot(const Vector4& v) const { return x * v.x + y * v.y + z * v.z + w * v.w; }
    double length() const;
    Scalar manhattanLength() const { return x.abs() + y.abs() + z.abs() + w.abs(); }
    // Every component rounded down and stored as an integer; a NaN or infinite component throws
    // UnsupportedError (the components before it keep their new values).
    Vector4& floor();
    // All four numerically equal (integer 1 equals real 1.0).
    bool equals(const Vector4& v) const { return x == v.x && y == v.y && z == v.z && w == v.w; }
    // x, y, z, w for 0..3; RangeError "index is out of range: <index>" otherwise.
    Scalar getComponent(int64_t index) const;

    // this = m * this, w included, no division; the results are reals.
    Vector4& applyMatrix4(const Matrix4& m);

    // From any indexable list of numbers; the element kinds are kept (integers stay integers).
    template <class List>
    Vector4& fromArray(const List& list, size_t offset = 0) {
        detail::checkList(list, offset, 4);
        x = Scalar(list[offset]);
        y = Scalar(list[offset + 1]);
        z = Scalar(list[offset + 2]);
        w = Scalar(list[offset + 3]);
        return *this;
    }
    // Elements must be numbers (TypeError otherwise).
    Vector4& fromArray(const kit::List& list, size_t offset = 0);

    // Never extends the list: RangeError (nothing written) when it is too short.
    template <class List>
    List& toArray(List& list, size_t offset = 0) const {
        detail::checkList(list, offset, 4);
        list[offset] = x.toDouble();
        list[offset + 1] = y.toDouble();
        list[offset + 2] = z.toDouble();
        list[offset + 3] = w.toDouble();
        return list;
    }
    kit::List& toArray(kit::List& list, size_t offset = 0) const;

    kit::List toJSON() const;
};

} // namespace lib3d::math
