/*
 * Runs Matrix3 operations picked by a string. The name goes first to sharedOperation, and one it
 * answers never reaches the branches below. Otherwise the matching branch checks the argument
 * count, converts the arguments and calls the typed method.
 */
#include "lib3d/math/Matrix3ByName.h"

#include "lib3d/math/Matrix4.h"
#include "lib3d/math/detail/Args.h"

#include <cmath>
#include <utility>

namespace lib3d::math {

kit::Map toJson(const Matrix3& self) {
    kit::Map map;
    map["elements"] = self.toJSON();
    return map;
}

kit::Value invoke(Matrix3& self, std::string_view name, kit::List& args) {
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
        // Both matrix types are accepted, so a Matrix4 is tried first and anything else must pass
        // as a Matrix3.
        if (auto m4 = args[0].get<Matrix4>()) {
            self.copy(*m4);
        } else {
            self.copy(argAs<Matrix3>(args, 0));
        }
        return {};
    }
    if (name == "set") {
        expectArgs(self.type, name, args, 9);
        // All nine are converted before set runs, so a rejected argument leaves the matrix
        // unchanged.
        double n[9];
        for (size_t i = 0; i < 9; ++i) {
            n[i] = realArg(args, i);
        }
        self.set(n[0], n[1], n[2], n[3], n[4], n[5], n[6], n[7], n[8]);
        return {};
    }
    if (name == "toJson") {
        expectArgs(self.type, name, args, 0);
        return toJson(self);
    }
    if (name == "multiplyScalar") {
        expectArgs(self.type, name, args, 1);
        self.multiplyScalar(numberArg(args, 0));
        return {};
    }
    if (name == "scale") {
        expectArgs(self.type, name, args, 2);
        // Read in its own statement because C++ leaves the order of call arguments open: argument
        // 0 is now converted before argument 1.
        const double sx = realArg(args, 0);
        self.scale(sx, realArg(args, 1));
        return {};
    }
    noSuchOperation(self.type, name);
}

} // namespace lib3d::math
