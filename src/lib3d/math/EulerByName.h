#pragma once
// The operations of Euler by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Euler.h"

#include <string_view>

namespace lib3d::math {

// Operations by name for code that holds the angles untyped: clone, fromArray, toArray, toJSON
// and the properties x, y, z (get with no argument, set with one number) and order (get, or set
// with a text). Arguments are checked on entry (TypeError); operations that return the receiver
// give the absent value.
kit::Value invoke(Euler& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
