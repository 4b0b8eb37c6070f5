/*
 * Runs Frustum operations by name: the shared ones first, then copy, which is handled here.
 */
#include "lib3d/math/FrustumByName.h"

#include "lib3d/math/Matrix4.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/ByName.h"

namespace lib3d::math {

namespace {
constexpr std::string_view kType = "Frustum";
} // namespace

kit::Value invoke(Frustum& self, std::string_view name, kit::List& args) {
    if (auto shared = detail::sharedOperation(self, kType, name, args)) {
        return *shared;
    }
    if (name == "copy") {
        detail::expectArgs(kType, name, args, 1);
        // The argument must hold a Frustum; its planes are copied into the receiver's own.
        self.copy(detail::argAs<Frustum>(args, 0));
        return {};
    }
    detail::noSuchOperation(kType, name);
}

} // namespace lib3d::math
