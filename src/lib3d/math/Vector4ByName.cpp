/*
 * Runs operations on a Vector4 by their text name, turning untyped arguments into typed ones and
 * results back into kit::Value. A call first goes to the operations shared between types, then
 * down a chain of name tests that ends in a TypeError. Each branch checks its argument count
 * before it reads an argument. Branches that change the vector return an empty value, not the
 * vector.
 */
#include "lib3d/math/Vector4ByName.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/detail/Args.h"

#include <cmath>
#include <string>

namespace lib3d::math {

kit::Map toJson(const Vector4& self) {
    kit::Map map;
    map["x"] = self.x.toValue();
    map["y"] = self.y.toValue();
    map["z"] = self.z.toValue();
    map["w"] = self.w.toValue();
    return map;
}

kit::Value invoke(Vector4& self, std::string_view name, kit::List& args) {
    using namespace detail;
    // Tests the optional, not the value in it: fromArray succeeds with an empty value, which must
    // still end the search here.
    if (auto shared = sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "x" || name == "y" || name == "z" || name == "w") {
        // The last case needs no test, as the condition above leaves only w.
        Scalar& field = name == "x" ? self.x : name == "y" ? self.y : name == "z" ? self.z : self.w;
        expectArgs(self.type, name, args, 0, 1);
        if (args.empty()) {
            return field.toValue();
        }
        field = Scalar::fromValue(args[0]);
        return {};
    }
    if (name == "width" || name == "height") {
        expectArgs(self.type, name, args, 0);
        return (name == "width" ? self.width() : self.height()).toValue();
    }
    if (name == "set") {
        expectArgs(self.type, name, args, 4);
        // Named locals fix the order of conversion, which C++ leaves open for call arguments. All
        // four are converted before set runs, so a throw on any of them leaves the vector
        // unchanged.
        const Scalar nx = Scalar::fromValue(args[0]);
        const Scalar ny = Scalar::fromValue(args[1]);
        const Scalar nz = Scalar::fromValue(args[2]);
        self.set(nx, ny, nz, Scalar::fromValue(args[3]));
        return {};
    }
    if (name == "copy") {
        expectArgs(self.type, name, args, 1);
        self.copy(argAs<Vector4>(args, 0));
        return {};
    }
    if (name == "add") {
        expectArgs(self.type, name, args, 1);
        self.add(argAs<Vector4>(args, 0));
        return {};
    }
    if (name == "addVectors" || name == "subVectors") {
        expectArgs(self.type, name, args, 2);
        const Vector4& a = argAs<Vector4>(args, 0);
        const Vector4& b = argAs<Vector4>(args, 1);
        name == "addVectors" ? self.addVectors(a, b) : self.subVectors(a, b);
        return {};
    }
    if (name == "multiplyScalar") {
        expectArgs(self.type, name, args, 1);
        self.multiplyScalar(Scalar::fromValue(args[0]));
        return {};
    }
    if (name == "negate") {
        expectArgs(self.type, name, args, 0);
        self.negate();
        return {};
    }
    if (name == "dot") {
        expectArgs(self.type, name, args, 1);
        return self.dot(argAs<Vector4>(args, 0)).toValue();
    }
    if (name == "length") {
        expectArgs(self.type, name, args, 0);
        return self.length();
    }
    if (name == "toArray") {
        expectArgs(self.type, name, args, 1, 2);
        // Read before the list, so an offset of -1 raises RangeError before toArray can write;
        // without a second argument it is 0.
        const size_t offset = offsetArg(args, 1);
        return self.toArray(args[0].asList(), offset);
    }
    if (name == "toJson") {
        expectArgs(self.type, name, args, 0);
        return toJson(self);
    }
    if (name == "applyMatrix4") {
        expectArgs(self.type, name, args, 1);
        self.applyMatrix4(argAs<Matrix4>(args, 0));
        return {};
    }
    // Never returns, so the function needs no value here.
    noSuchOperation(self.type, name);
}

} // namespace lib3d::math
