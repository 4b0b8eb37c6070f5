#pragma once
// The operations of Color by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Color.h"

#include <string_view>

namespace lib3d::math {

// Operations by name for code that holds the colour untyped: set, copy, clone, add,
// multiplyScalar, fromArray, toArray, toJSON and the properties r, g, b (read with no argument,
// written with one real). Arguments are checked on entry (TypeError; ArgumentError for a wrong
// count); operations that return the receiver give the absent value; toArray writes into the
// list in args[0] and returns it.
kit::Value invoke(Color& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
