/*
 * Runs Matrix4 operations picked by a string. sharedOperation gets the first chance at the name; a
 * branch here then checks the argument count before touching args, converts the values and calls
 * the typed method.
 */
#include "lib3d/math/Matrix4ByName.h"

#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/MinMax.h"

#include <cmath>

namespace lib3d::math {

kit::Value invoke(Matrix4& self, std::string_view name, kit::List& args) {
    using namespace detail;
    if (auto shared = sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "elements") {
        expectArgs(self.type, name, args, 0);
        return self.toJSON();
    }
    if (name == "copy") {
        expectArgs(self.type, name, args, 1);
        self.copy(argAs<Matrix4>(args, 0));
        return {};
    }
    if (name == "set") {
        expectArgs(self.type, name, args, 16);
        // Gathered in full before set is called, so a bad argument cannot leave the matrix half
        // written.
        double n[16];
        for (size_t i = 0; i < 16; ++i) {
            n[i] = numberArg(args, i);
        }
        self.set(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8], n[9], n[10], n[11], n[12],
                 n[13], n[14], n[15]);
        return {};
    }
    if (name == "toArray") {
        expectArgs(self.type, name, args, 1, 2);
        const size_t offset = offsetArg(args, 1);
        // The caller's own list is filled and handed back. It must already have sixteen slots from
        // offset on, as toArray does not grow it.
        return self.toArray(args[0].asList(), offset);
    }
    if (name == "multiplyScalar") {
        expectArgs(self.type, name, args, 1);
        self.multiplyScalar(numberArg(args, 0));
        return {};
    }
    if (name == "scale") {
        expectArgs(self.type, name, args, 1);
        self.scale(argAs<Vector3>(args, 0));
        return {};
    }
    // This call must not return: no value follows it for an unknown name.
    noSuchOperation(self.type, name);
}

} // namespace lib3d::math
