/*
 * Runs a sphere operation picked by its name on untyped arguments: sharedOperation first, then the
 * names tested here, and noSuchOperation for the rest.
 */
#include "lib3d/math/SphereByName.h"

#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/ByName.h"

namespace lib3d::math {

namespace {
constexpr std::string_view kType = "Sphere";
} // namespace

kit::Value invoke(Sphere& self, std::string_view name, kit::List& args) {
    if (auto shared = detail::sharedOperation(self, kType, name, args)) {
        return *shared;
    }
    if (name == "copy") {
        detail::expectArgs(kType, name, args, 1);
        self.copy(detail::argAs<Sphere>(args, 0));
        return {};
    }
    if (name == "set") {
        detail::expectArgs(kType, name, args, 2);
        const Vector3& newCenter = detail::argAs<Vector3>(args, 0);
        // The radius is converted before set starts, so a failure there leaves the sphere
        // unchanged. A negative number is passed on as it is and makes the sphere empty.
        self.set(newCenter, args[1].asDouble());
        return {};
    }
    if (name == "applyMatrix4") {
        detail::expectArgs(kType, name, args, 1);
        self.applyMatrix4(detail::argAs<Matrix4>(args, 0));
        return {};
    }
    detail::noSuchOperation(kType, name);
}

} // namespace lib3d::math
