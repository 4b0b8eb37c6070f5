#pragma once
// The operations of Vector3 by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Vector3.h"

#include <string_view>

namespace lib3d::math {

// Operations by name for code that holds the vector untyped: set, setY, copy, clone, add, sub,
// addVectors, subVectors, multiplyScalar, negate, dot, length, fromArray, toArray, toJSON,
// applyMatrix4, applyNormalMatrix, transformDirection, setFromMatrixPosition and the properties
// x, y, z (get with no argument, set with one real). Arguments are checked on entry
// (TypeError); operations that return the receiver give the absent value.
kit::Value invoke(Vector3& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
