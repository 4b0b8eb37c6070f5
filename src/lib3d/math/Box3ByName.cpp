/*
 * Runs a box operation chosen by its name. The operations common to the math types get the first
 * chance, then the box's own names are compared in turn, and an unknown name ends in
 * noSuchOperation. The box's own operations change it in place and return an empty value.
 */
#include "lib3d/math/Box3ByName.h"

#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/ByName.h"

#include <array>

namespace lib3d::math {

kit::Value invoke(Box3& self, std::string_view name, kit::List& args) {
    if (auto shared = detail::sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "copy") {
        detail::expectArgs(self.type, name, args, 1);
        self.copy(detail::argAs<Box3>(args, 0));
        return {};
    }
    if (name == "set") {
        detail::expectArgs(self.type, name, args, 2);
        // Both corners are fetched before set runs, so a bad second argument leaves the box
        // unchanged.
        const Vector3& newMin = detail::argAs<Vector3>(args, 0);
        self.set(newMin, detail::argAs<Vector3>(args, 1));
        return {};
    }
    if (name == "applyMatrix4") {
        detail::expectArgs(self.type, name, args, 1);
        self.applyMatrix4(detail::argAs<Matrix4>(args, 0));
        return {};
    }
    detail::noSuchOperation(self.type, name);
}

} // namespace lib3d::math
