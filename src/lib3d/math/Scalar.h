#pragma once
// A number that keeps its integer or real kind: the components of Vector4, so that viewport and
// scissor rectangles stay integer pixels through the arithmetic the renderer does on them. The
// value is kept in a double (integers are exact up to 2^53, far beyond any pixel count) with a flag
// for its kind. Ordinary number rules apply: integer op integer stays integer, any real operand
// makes a real, division always gives a real.
#include "kit/Checked.h"
#include "kit/ValueFwd.h"

#include <cmath>
#include <cstdint>

namespace lib3d::math {

class Scalar {
public:
    constexpr Scalar() = default;
    constexpr Scalar(int v) : v_(v), int_(true) {}
    constexpr Scalar(long v) : v_(static_cast<double>(v)), int_(true) {}
    constexpr Scalar(long long v) : v_(static_cast<double>(v)), int_(true) {}
    constexpr Scalar(unsigned v) : v_(v), int_(true) {}
    constexpr Scalar(unsigned long v) : v_(static_cast<double>(v)), int_(true) {}
    constexpr Scalar(double v) : v_(v), int_(false) {}
    // An int or double value; anything else is a TypeError.
    static Scalar fromValue(const kit::Value& v);
    static constexpr Scalar integer(double wholeValue) { return Scalar(wholeValue, true); }

    constexpr bool isInt() const { return int_; }
    constexpr double toDouble() const { return v_; }
    explicit constexpr operator double() const { return v_; }
    // The integer value; a real is truncated. Both go through the checked conversion: integer
    // arithmetic can leave the int64 range (products of large pixel counts), which throws
    // UnsupportedError instead of converting out of range.
    int64_t toInt() const { return kit::toInt(v_); }
    kit::Value toValue() const;

    friend constexpr Scalar operator+(Scalar a, Scalar b) {
        return {a.v_ + b.v_, a.int_ && b.int_};
    }
    friend constexpr Scalar operator-(Scalar a, Scalar b) {
        return {a.v_ - b.v_, a.int_ && b.int_};
    }
    friend constexpr Scalar operator*(Scalar a, Scalar b) {
        return {a.v_ * b.v_, a.int_ && b.int_};
    }
    friend constexpr Scalar operator/(Scalar a, Scalar b) { return Scalar(a.v_ / b.v_); }
    // Integer negation of 0 stays 0; a real 0 becomes -0.
    constexpr Scalar operator-() const {
        return int_ ? Scalar(0.0 - v_, true) : Scalar(-v_, false);
    }
    Scalar& operator+=(Scalar b) { return *this = *this + b; }
    Scalar& operator-=(Scalar b) { return *this = *this - b; }
    Scalar& operator*=(Scalar b) { return *this = *this * b; }

    // Numeric comparison: integer 1 equals real 1.0.
    friend constexpr bool operator==(Scalar a, Scalar b) { return a.v_ == b.v_; }

    Scalar abs() const { return {std::fabs(v_), int_}; }
    // Rounded down to an integer; NaN and infinities throw.
    Scalar floor() const {
        return int_ ? *this : Scalar(static_cast<double>(kit::floorToInt(v_)), true);
    }

private:
    constexpr Scalar(double v, bool isInt) : v_(v), int_(isInt) {}

    double v_ = 0;
    bool int_ = true;
};

} // namespace lib3d::math
