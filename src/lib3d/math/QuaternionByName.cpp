/*
 * Runs a quaternion operation picked by its name, with the arguments in an untyped list.
 * sharedOperation gets the first try; the name tests here run only when it returns nothing, and
 * each checks the argument count before reading an argument. A name that matches no test ends in
 * noSuchOperation.
 */
#include "lib3d/math/QuaternionByName.h"

#include "kit/Console.h"
#include "lib3d/math/Euler.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/Args.h"

#include <limits>
#include <string>

namespace lib3d::math {

kit::Value invoke(Quaternion& self, std::string_view name, kit::List& args) {
    using namespace detail;
    if (auto shared = sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "x" || name == "y" || name == "z" || name == "w") {
        expectArgs(self.type, name, args, 0, 1);
        // The index serves both the values array and the setter chain, so both must keep the order
        // x, y, z, w: "z" gives 2, which reads values[2] or calls setZ.
        const int which = name == "x" ? 0 : name == "y" ? 1 : name == "z" ? 2 : 3;
        if (args.empty()) {
            const double values[4] = {self.x(), self.y(), self.z(), self.w()};
            return values[which];
        }
        const double v = numberArg(args, 0);
        which == 0   ? self.setX(v)
        : which == 1 ? self.setY(v)
        : which == 2 ? self.setZ(v)
                     : self.setW(v);
        return {};
    }
    if (name == "copy") {
        expectArgs(self.type, name, args, 1);
        self.copy(argAs<Quaternion>(args, 0));
        return {};
    }
    if (name == "toArray") {
        expectArgs(self.type, name, args, 1, 2);
        const size_t offset = offsetArg(args, 1);
        return self.toArray(args[0].asList(), offset);
    }
    if (name == "length") {
        expectArgs(self.type, name, args, 0);
        return self.length();
    }
    noSuchOperation(self.type, name);
}

} // namespace lib3d::math
