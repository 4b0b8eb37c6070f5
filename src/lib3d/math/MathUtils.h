#pragma once
// The 3D library's scalar helpers: angle constants and conversions, clamping, powers of two and
// identifiers (MathUtils), and its number operations (Math). Stateless apart from the process-wide
// random generators.
#include <cmath>
#include <concepts>
#include <cstdint>
#include <limits>
#include <string>

namespace lib3d::math {

// Number operations and constants shared by the 3D library (class-level only, no instances).
class Math {
public:
    static constexpr double LN2 = 0.6931471805599453;
    // The largest finite double, not the floating-point infinity: the library's "unbounded" value,
    // which compares and computes like any finite number (the empty box starts from it).
    static constexpr double Infinity = 1.7976931348623157e308;

    // NaN when either is NaN; of two zeros of different sign min gives -0.0 and max +0.0; of equal
    // values the first.
    static double min(double a, double b);
    static double max(double a, double b);
    // Integers stay integers.
    template <std::integral T>
    static T min(T a, T b) {
        return b < a ? b : a;
    }
    template <std::integral T>
    static T max(T a, T b) {
        return b > a ? b : a;
    }
    static double min3(int64_t a, int64_t b, double c) {
        return min(static_cast<double>(min(a, b)), c);
    }

    // Rounded to an integer; UnsupportedError for NaN, infinities and values outside int64.
    static int64_t floor(double x);
    static int64_t ceil(double x);

    static double abs(double x) { return std::fabs(x); }
    // The one integer without a positive counterpart saturates instead of overflowing.
    template <std::signed_integral T>
    static T abs(T x) {
        if (x == std::numeric_limits<T>::min()) {
            return std::numeric_limits<T>::max();
        }
        return x < 0 ? -x : x;
    }
    static double sqrt(double x) { return std::sqrt(x); }
    // ln(x) / LN2, so that powers of two give exact integers where the quotient rounds exactly.
    static double log2(double x) { return std::log(x) / LN2; }
    // Uniform in [0, 1).
    static double random();
};

// Angle conversions, clamping, powers of two and identifiers (class-level only, no instances).
class MathUtils {
public:
    static constexpr double DEG2RAD = 0.017453292519943295;
    static constexpr double RAD2DEG = 57.29577951308232;

    // A new lower-case version-4 identifier, 8-4-4-4-12 hexadecimal digits.
    static std::string generateUUID();

    // max(min, min(max, value)) with the rules of Math::min and Math::max; NaN stays NaN.
    static double clamp(double value, double min, double max) {
        return Math::max(min, Math::min(max, value));
    }
    // 2 to the power ceil(ln(value) / LN2); UnsupportedError for 0, negative values and NaN.
    static double ceilPowerOfTwo(double value);
    static double degToRad(double degrees) { return degrees * DEG2RAD; }
    static double radToDeg(double radians) { return radians * RAD2DEG; }
};

} // namespace lib3d::math
