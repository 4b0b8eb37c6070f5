#pragma once
// The operations of Vector2 by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Vector2.h"

#include <string_view>

namespace lib3d::math {

// {"x": x, "y": y}.
kit::Map toJson(const Vector2& self);

// Operations by name for code that holds the vector untyped: set, copy, clone, add, addVectors,
// subVectors, multiplyScalar, negate, length, fromArray, toArray, toJSON, toJson and the
// properties x, y (get with no argument, set with one real), width, height (get only).
// Arguments are checked on entry (TypeError); operations that return the receiver give the
// absent value.
kit::Value invoke(Vector2& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
