#pragma once
// The operations of Vector4 by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Vector4.h"

#include <string_view>

namespace lib3d::math {

// {"x": x, "y": y, "z": z, "w": w}, each component keeping its integer or real kind.
kit::Map toJson(const Vector4& self);

// Operations by name for code that holds the vector untyped: set, copy, clone, add, addVectors,
// subVectors, multiplyScalar, negate, dot, length, fromArray, toArray, toJSON, toJson,
// applyMatrix4 and the properties x, y, z, w (get with no argument, set with one number),
// width, height (get only). Arguments are checked on entry (TypeError); operations that return
// the receiver give the absent value.
kit::Value invoke(Vector4& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
