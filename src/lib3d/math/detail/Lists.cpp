/*
 * Throws the RangeError behind the list bounds checks.
 */
#include "lib3d/math/detail/Lists.h"

#include "kit/Errors.h"

#include <string>

namespace lib3d::math::detail {

void throwListRange(int64_t index, int64_t length) {
    // A length of 0, as grownLength passes, prints "0..-1".
    throw kit::RangeError("RangeError: index " + std::to_string(index) + " out of range 0.." +
                          std::to_string(length - 1));
}

} // namespace lib3d::math::detail
