/*
 * Runs a ray operation picked by its name on untyped arguments. sharedOperation is asked first,
 * then the names tested here, and an unknown name ends in noSuchOperation.
 */
#include "lib3d/math/RayByName.h"

#include "lib3d/math/Box3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Sphere.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/ByName.h"
#include "lib3d/math/detail/MinMax.h"

#include <cmath>

namespace lib3d::math {

namespace {
constexpr std::string_view kType = "Ray";
} // namespace

kit::Value invoke(Ray& self, std::string_view name, kit::List& args) {
    if (auto shared = detail::sharedOperation(self, kType, name, args)) {
        return *shared;
    }
    if (name == "set") {
        detail::expectArgs(kType, name, args, 2);
        const Vector3& newOrigin = detail::argAs<Vector3>(args, 0);
        // Both arguments are converted before set starts, so a failure on the second leaves the
        // ray unchanged.
        self.set(newOrigin, detail::argAs<Vector3>(args, 1));
        return {};
    }
    if (name == "copy") {
        detail::expectArgs(kType, name, args, 1);
        self.copy(detail::argAs<Ray>(args, 0));
        return {};
    }
    if (name == "applyMatrix4") {
        detail::expectArgs(kType, name, args, 1);
        self.applyMatrix4(detail::argAs<Matrix4>(args, 0));
        return {};
    }
    // This call must not return, because the function has no value to give after it.
    detail::noSuchOperation(kType, name);
}

} // namespace lib3d::math
