#pragma once
// The operations of Ray by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Ray.h"

#include <string_view>

namespace lib3d::math {

// Operations by name for code that holds the ray untyped: set, copy, clone, applyMatrix4.
// Arguments are checked on entry (TypeError; ArgumentError for a wrong count); operations that
// return the receiver give the absent value.
kit::Value invoke(Ray& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
