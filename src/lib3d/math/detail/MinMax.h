#pragma once
// Minimum and maximum with the rules the bounding volumes rely on: a NaN on either side gives NaN,
// and of two zeros of different sign the minimum is -0 and the maximum +0. std::min, std::max and
// std::fmin follow other rules (they keep the first argument or drop the NaN), so every math type
// uses these instead.
#include <cmath>

namespace lib3d::math::detail {

inline double minOf(double a, double b) {
    if (a < b) {
        return a;
    }
    if (b < a) {
        return b;
    }
    // Equal, or unordered because one is NaN (which is then returned).
    if (a != a) {
        return a;
    }
    if (b != b) {
        return b;
    }
    return std::signbit(a) ? a : b;
}

inline double maxOf(double a, double b) {
    if (a > b) {
        return a;
    }
    if (b > a) {
        return b;
    }
    if (a != a) {
        return a;
    }
    if (b != b) {
        return b;
    }
    return std::signbit(a) ? b : a;
}

} // namespace lib3d::math::detail
