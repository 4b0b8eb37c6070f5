/*
 * Gives conversions and shifts that C++ leaves undefined a fixed outcome; the floor, ceil and
 * round forms all pass through toInt's range check.
 */
#include "kit/Checked.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"

#include <cmath>

namespace kit {

int64_t toInt(double v) {
    if (std::isnan(v) || std::isinf(v)) {
        throw UnsupportedError(std::string(std::isnan(v) ? "NaN" : "Infinity") + " toInt");
    }
    const double t = std::trunc(v);
    // 2^63 is exactly representable; anything at or beyond it does not fit.
    if (t >= 9223372036854775808.0 || t < -9223372036854775808.0) {
        throw UnsupportedError(numberText(v) + " toInt");
    }
    return static_cast<int64_t>(t);
}

int64_t floorToInt(double v) {
    return toInt(std::floor(v));
}
int64_t ceilToInt(double v) {
    return toInt(std::ceil(v));
}
int64_t roundToInt(double v) {
    return toInt(std::round(v));
}

uint64_t bitAt(int64_t n) {
    if (n < 0) {
        throw ArgumentError("Invalid argument: " + std::to_string(n));
    }
    return shiftLeft(1, n);
}

uint64_t shiftLeft(uint64_t v, int64_t n) {
    // Tested first, as shifting a 64-bit value by 64 or more is undefined. A negative n gives 0
    // here, while bitAt throws before it gets this far.
    if (n < 0 || n >= 64) {
        return 0;
    }
    return v << n;
}

} // namespace kit
