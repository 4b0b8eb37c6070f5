#pragma once
// Argument readers for the operations by name of the vector, matrix and rotation types: each checks
// the kind of one argument on entry and throws TypeError (in the wording of kit::Value's own
// checks) when it does not fit.
#include "kit/Errors.h"
#include "kit/Value.h"
#include "lib3d/math/detail/ByName.h"
#include "lib3d/math/detail/Lists.h"

#include <cstddef>
#include <string>

namespace lib3d::math::detail {

// A real; an integer is a TypeError, as for the fields that accept only reals.
inline double realArg(const kit::List& args, size_t i) {
    if (!args[i].isDouble()) {
        throw kit::notSubtypeError(args[i].typeName(), "double");
    }
    return args[i].asDouble();
}
// An integer or a real, read as a real.
inline double numberArg(const kit::List& args, size_t i) {
    return args[i].asDouble();
}
// An optional non-negative integer offset (absent: 0); a negative offset, or one past the longest
// list a write may grow, is a RangeError.
inline size_t offsetArg(const kit::List& args, size_t i) {
    if (!hasArg(args, i)) {
        return 0;
    }
    const int64_t offset = args[i].asInt();
    if (offset < 0 || static_cast<uint64_t>(offset) > kMaxGrownLength) {
        throw kit::RangeError("RangeError: index " + std::to_string(offset) + " out of range");
    }
    return static_cast<size_t>(offset);
}
// Reads a list of numbers through asDouble (TypeError on another kind).
inline double listNumber(const kit::List& list, size_t i) {
    return list[i].asDouble();
}

} // namespace lib3d::math::detail
