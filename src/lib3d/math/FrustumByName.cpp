#include "lib3d/math/FrustumByName.h"

#include "lib3d/math/Matrix4.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/ByName.h"

namespace lib3d::math {

namespace {
constexpr std::string_view kType = "Frustum";
} // namespace

kit::Value invoke(Frustum& self, std::string_view name, kit::List& args) {
    if (name == "copy") {
        detail::expectArgs(kType, name, args, 1);
        self.copy(detail::argAs<Frustum>(args, 0));
        return {};
    }
    if (name == "clone") {
        detail::expectArgs(kType, name, args, 0);
        return kit::Value::of(self.clone());
    }
    if (name == "toJSON") {
        detail::expectArgs(kType, name, args, 0);
        return self.toJSON();
    }
    detail::noSuchOperation(kType, name);
}

} // namespace lib3d::math
