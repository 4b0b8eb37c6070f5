/*
 * Runs Plane operations picked by a string, trying sharedOperation before its own branches, each
 * of which checks the argument count first.
 */
#include "lib3d/math/PlaneByName.h"

#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/ByName.h"

namespace lib3d::math {

kit::Value invoke(Plane& self, std::string_view name, kit::List& args) {
    if (auto shared = detail::sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "copy") {
        detail::expectArgs(self.type, name, args, 1);
        self.copy(detail::argAs<Plane>(args, 0));
        return {};
    }
    if (name == "negate") {
        detail::expectArgs(self.type, name, args, 0);
        self.negate();
        return {};
    }
    if (name == "applyMatrix4") {
        detail::expectArgs(self.type, name, args, 1, 2);
        const Matrix4& m = detail::argAs<Matrix4>(args, 0);
        // Null when the second argument is absent, which makes Plane::applyMatrix4 derive the
        // normal matrix from m. Otherwise it points at the caller's matrix.
        const Matrix3* normalMatrix =
                detail::hasArg(args, 1) ? &detail::argAs<Matrix3>(args, 1) : nullptr;
        self.applyMatrix4(m, normalMatrix);
        return {};
    }
    detail::noSuchOperation(self.type, name);
}

} // namespace lib3d::math
