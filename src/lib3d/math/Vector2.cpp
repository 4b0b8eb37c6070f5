/*
 * Holds the parts of the two-component vector that need the rounding, square root or untyped-list
 * helpers. The list methods check the range before touching an element.
 */
#include "lib3d/math/Vector2.h"

#include "kit/Checked.h"
#include "kit/Value.h"
#include "lib3d/math/detail/Args.h"

#include <cmath>

namespace lib3d::math {

Vector2& Vector2::floor() {
    x = static_cast<double>(kit::floorToInt(x));
    y = static_cast<double>(kit::floorToInt(y));
    return *this;
}

double Vector2::length() const {
    return std::sqrt(x * x + y * y);
}

Vector2& Vector2::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 2);
    // Both numbers are read before set stores either, so a bad second element leaves the vector
    // unchanged.
    const double nx = detail::realArg(list, offset);
    const double ny = detail::realArg(list, offset + 1);
    return set(nx, ny);
}

kit::List& Vector2::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 2);
    list[offset] = x;
    list[offset + 1] = y;
    return list;
}

kit::List Vector2::toJSON() const {
    return {x, y};
}

} // namespace lib3d::math
