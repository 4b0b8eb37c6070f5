#pragma once
// The operations of Matrix4 by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Matrix4.h"

#include <string_view>

namespace lib3d::math {

// Operations by name for code that holds the matrix untyped: elements (a list of the sixteen
// values), clone, copy, set, fromArray, toArray, toJSON, multiplyScalar, scale. Arguments are
// checked on entry (TypeError); operations that return the receiver give the absent value.
kit::Value invoke(Matrix4& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
