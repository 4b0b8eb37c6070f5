#include "lib3d/math/MathUtils.h"

#include "kit/Checked.h"
#include "lib3d/math/Uuid.h"
#include "lib3d/math/detail/MinMax.h"

#include <limits>
#include <random>

namespace lib3d::math {

double Math::min(double a, double b) {
    return detail::minOf(a, b);
}

double Math::max(double a, double b) {
    return detail::maxOf(a, b);
}

int64_t Math::floor(double x) {
    return kit::floorToInt(x);
}

int64_t Math::ceil(double x) {
    return kit::ceilToInt(x);
}

double Math::random() {
    // One generator for the process, seeded by the platform once; a generator per call would draw
    // its seed from the platform on every call for no gain.
    static std::mt19937_64 generator{std::random_device{}()};
    // The top 53 bits as a fraction: exactly uniform on the doubles of [0, 1), never 1.
    return static_cast<double>(generator() >> 11) * 0x1.0p-53;
}

std::string MathUtils::generateUUID() {
    // Already lower case: the hexadecimal table has no upper-case digits.
    return Uuid::globalV4();
}

double MathUtils::ceilPowerOfTwo(double value) {
    int64_t n = kit::ceilToInt(std::log(value) / Math::LN2);
    return std::pow(2.0, static_cast<double>(n));
}

} // namespace lib3d::math
