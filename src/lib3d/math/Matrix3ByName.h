#pragma once
// The operations of Matrix3 by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Matrix3.h"

#include <string_view>

namespace lib3d::math {

// {"elements": [nine numbers]}. The elements live inline in the matrix, so the map holds a
// snapshot of them taken at the call.
kit::Map toJson(const Matrix3& self);

// Operations by name for code that holds the matrix untyped: elements (a list of the nine
// values), clone, copy, set, fromArray, toJSON, toJson, multiplyScalar, scale. Arguments are
// checked on entry (TypeError); operations that return the receiver give the absent value.
kit::Value invoke(Matrix3& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
