/*
 * Runs a three-component vector operation picked by a text name, with its arguments in an untyped
 * list. A shared handler gets the first chance, then a chain of name tests checks the argument
 * count, converts the arguments and calls the typed method. Operations that change the vector
 * return an empty value; queries return their result.
 */
#include "lib3d/math/Vector3ByName.h"

#include "kit/Errors.h"
#include "lib3d/math/Matrix3.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/Vector3.h"
#include "lib3d/math/detail/Args.h"

#include <string>

namespace lib3d::math {

kit::Value invoke(Vector3& self, std::string_view name, kit::List& args) {
    using namespace detail;
    // A result here ends the call, so a name the shared handler answers never reaches the branches
    // below.
    if (auto shared = sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "x" || name == "y" || name == "z") {
        double& field = name == "x" ? self.x : name == "y" ? self.y : self.z;
        expectArgs(self.type, name, args, 0, 1);
        if (args.empty()) {
            return field;
        }
        field = realArg(args, 0);
        return {};
    }
    if (name == "set") {
        expectArgs(self.type, name, args, 2, 3);
        const double nx = realArg(args, 0);
        const double ny = realArg(args, 1);
        // Without a third argument z is kept: set with 5 and 6 on (1, 2, 3) gives (5, 6, 3). The
        // numbers are converted before set runs, so a bad one changes nothing.
        if (hasArg(args, 2)) {
            self.set(nx, ny, realArg(args, 2));
        } else {
            self.set(nx, ny);
        }
        return {};
    }
    if (name == "setY") {
        expectArgs(self.type, name, args, 1);
        self.setY(realArg(args, 0));
        return {};
    }
    if (name == "copy") {
        expectArgs(self.type, name, args, 1);
        // Vector2 is tried first because argAs below accepts only a Vector3; a Vector2 replaces x
        // and y and keeps z.
        if (auto v2 = args[0].get<Vector2>()) {
            self.copy(*v2);
        } else {
            self.copy(argAs<Vector3>(args, 0));
        }
        return {};
    }
    if (name == "add") {
        expectArgs(self.type, name, args, 1);
        self.add(argAs<Vector3>(args, 0));
        return {};
    }
    if (name == "sub") {
        expectArgs(self.type, name, args, 1, 2);
        const Vector3& v = argAs<Vector3>(args, 0);
        // The optional second vector is checked for its type and then ignored.
        if (hasArg(args, 1)) {
            argAs<Vector3>(args, 1);
        }
        self.sub(v);
        return {};
    }
    if (name == "addVectors" || name == "subVectors") {
        expectArgs(self.type, name, args, 2);
        const Vector3& a = argAs<Vector3>(args, 0);
        const Vector3& b = argAs<Vector3>(args, 1);
        name == "addVectors" ? self.addVectors(a, b) : self.subVectors(a, b);
        return {};
    }
    if (name == "multiplyScalar") {
        expectArgs(self.type, name, args, 1);
        self.multiplyScalar(numberArg(args, 0));
        return {};
    }
    if (name == "negate") {
        expectArgs(self.type, name, args, 0);
        self.negate();
        return {};
    }
    if (name == "dot") {
        expectArgs(self.type, name, args, 1);
        return self.dot(argAs<Vector3>(args, 0));
    }
    if (name == "length") {
        expectArgs(self.type, name, args, 0);
        return self.length();
    }
    if (name == "toArray") {
        expectArgs(self.type, name, args, 0, 2);
        const size_t offset = offsetArg(args, 1);
        if (!hasArg(args, 0)) {
            // A new list is zero-filled with integer zeros; only the three components are reals.
            kit::List list(detail::grownLength(offset, 3), kit::Value(0));
            // The list already has its full length, so toArray adds no padding of its own: offset
            // 2 with (1, 2, 3) gives 0, 0, 1.0, 2.0, 3.0.
            return self.toArray(list, offset);
        }
        // The caller's list is written in place and, if too short, extended with real zeros.
        return self.toArray(args[0].asList(), offset);
    }
    if (name == "applyMatrix4" || name == "transformDirection" || name == "setFromMatrixPosition") {
        expectArgs(self.type, name, args, 1);
        const Matrix4& m = argAs<Matrix4>(args, 0);
        // The three treat translation differently. For a matrix that only moves by (5, 0, 0) and
        // the vector (1, 0, 0), applyMatrix4 gives (6, 0, 0), transformDirection gives (1, 0, 0),
        // and setFromMatrixPosition gives (5, 0, 0) whatever the vector held.
        name == "applyMatrix4"         ? self.applyMatrix4(m)
        : name == "transformDirection" ? self.transformDirection(m)
                                       : self.setFromMatrixPosition(m);
        return {};
    }
    if (name == "applyNormalMatrix") {
        expectArgs(self.type, name, args, 1);
        self.applyNormalMatrix(argAs<Matrix3>(args, 0));
        return {};
    }
    // Has to leave by throwing, because no return follows it.
    noSuchOperation(self.type, name);
}

} // namespace lib3d::math
