#pragma once
// The operations of Frustum by name, for code that holds the value untyped (in a kit::Value): only
// callers of this layer pay for kit::Value.
#include "kit/Value.h"
#include "lib3d/math/Frustum.h"

#include <string_view>

namespace lib3d::math {

// Operations by name for code that holds the frustum untyped: copy, clone, toJSON. Arguments
// are checked on entry (TypeError; ArgumentError for a wrong count); copy gives the absent
// value.
kit::Value invoke(Frustum& self, std::string_view name, kit::List& args);

} // namespace lib3d::math
