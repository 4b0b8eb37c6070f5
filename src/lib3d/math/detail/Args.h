#pragma once
// Argument readers for the operations by name of the vector, matrix and rotation types: each checks
// the kind of one argument on entry and throws TypeError (in the wording of kit::Value's own
// checks) when it does not fit.
#include "kit/Errors.h"
#include "kit/Value.h"
#include "lib3d/math/detail/ByName.h"
#include "lib3d/math/detail/Lists.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// The operations by name that have one shape for every type offering them: "clone" (a new shared
// copy), "toJSON" and "fromArray" (a list and an optional offset). The result, or nothing when
// `name` is none of them for T, so that the type's own operations are tried next.
template <class T>
std::optional<kit::Value> sharedOperation(T& self, std::string_view type, std::string_view name,
                                          const kit::List& args) {
    if (name == "clone") {
        expectArgs(type, name, args, 0);
        return kit::Value::of(self.clone());
    }
    if constexpr (requires { self.toJSON(); }) {
        if (name == "toJSON") {
            expectArgs(type, name, args, 0);
            return kit::Value(self.toJSON());
        }
    }
    if constexpr (requires(const kit::List& list) { self.fromArray(list, size_t{0}); }) {
        if (name == "fromArray") {
            expectArgs(type, name, args, 1, 2);
            const size_t offset = offsetArg(args, 1);
            self.fromArray(args[0].asList(), offset);
            return kit::Value();
        }
    }
    return std::nullopt;
}

} // namespace lib3d::math::detail
