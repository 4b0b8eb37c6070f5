#pragma once
// A mutable 2D vector of doubles: texture offsets, repeats and centres, sizes, normal scales. Every
// operation changes the receiver and returns it so calls chain; `clone` makes an independent copy.
// Nothing guards against division by zero or NaN.
#include "kit/ValueFwd.h"
#include "lib3d/math/detail/Lists.h"

#include <cstddef>
#include <string_view>
#include <vector>

namespace lib3d::math {

struct Vector2 {
    static constexpr std::string_view type = "Vector2";

    double x = 0;
    double y = 0;

    Vector2() = default;
    Vector2(double x, double y) : x(x), y(y) {}

    // Read-only views for a vector that holds a size.
    double width() const { return x; }
    double height() const { return y; }

    Vector2& set(double nx, double ny) {
        x = nx;
        y = ny;
        return *this;
    }
    Vector2& copy(const Vector2& v) {
        x = v.x;
        y = v.y;
        return *this;
    }
    Vector2 clone() const { return *this; }
    // `w` is accepted and ignored.
    Vector2& add(const Vector2& v, const Vector2* w = nullptr) {
        (void)w;
        x += v.x;
        y += v.y;
        return *this;
    }
    Vector2& sub(const Vector2& v, const Vector2* w = nullptr) {
        (void)w;
        x -= v.x;
        y -= v.y;
        return *this;
    }
    Vector2& addScalar(double s) {
        x += s;
        y += s;
        return *this;
    }
    Vector2& addVectors(const Vector2& a, const Vector2& b) {
        x = a.x + b.x;
        y = a.y + b.y;
        return *this;
    }
    Vector2& subVectors(const Vector2& a, const Vector2& b) {
        x = a.x - b.x;
        y = a.y - b.y;
        return *this;
    }
    Vector2& addScaledVector(const Vector2& v, double s) {
        x += v.x * s;
        y += v.y * s;
        return *this;
    }
    Vector2& multiply(const Vector2& v) {
        x *= v.x;
        y *= v.y;
        return *this;
    }
    Vector2& multiplyScalar(double s) {
        x *= s;
        y *= s;
        return *this;
    }
    Vector2& negate() {
        x = -x;
        y = -y;
        return *this;
    }
    // Rounds down to whole values kept as reals; a NaN or infinite component throws
    // UnsupportedError (the components before it keep their new values).
    Vector2& floor();
    double dot(const Vector2& v) const { return x * v.x + y * v.y; }
    double length() const;

    // From any indexable list of numbers; RangeError when the list is too short.
    template <class List>
    Vector2& fromArray(const List& list, size_t offset = 0) {
        detail::checkList(list, offset, 2);
        x = static_cast<double>(list[offset]);
        y = static_cast<double>(list[offset + 1]);
        return *this;
    }
    // Elements must be reals (TypeError otherwise).
    Vector2& fromArray(const kit::List& list, size_t offset = 0);

    std::vector<double> toArray() const { return {x, y}; }
    // Never extends the list: RangeError (nothing written) when it is too short.
    template <class List>
    List& toArray(List& list, size_t offset = 0) const {
        detail::checkList(list, offset, 2);
        list[offset] = x;
        list[offset + 1] = y;
        return list;
    }
    kit::List& toArray(kit::List& list, size_t offset = 0) const;

    kit::List toJSON() const;

    // Structural equality for tests and caches (NaN differs from itself).
    bool operator==(const Vector2& v) const { return x == v.x && y == v.y; }
};

} // namespace lib3d::math
