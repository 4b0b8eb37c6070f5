#pragma once
// The operations of Quaternion by name, for code that holds the value untyped (in a kit::Value):
// only callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Quaternion.h"

#include <string_view>

namespace lib3d::math {

// Operations by name for code that holds the quaternion untyped: clone, copy, fromArray,
// toArray, toJSON, length and the properties x, y, z, w (get with no argument, set with one
// number). Arguments are checked on entry (TypeError); operations that return the receiver give
// the absent value.
kit::Value invoke(Quaternion& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
