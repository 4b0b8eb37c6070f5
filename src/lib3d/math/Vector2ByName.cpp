/*
 * Runs a two-component vector operation picked by a text name, with its arguments in an untyped
 * list. A shared handler sees the name first; otherwise a chain of name tests checks the argument
 * count, converts the arguments, calls the typed method and returns its result or an empty value.
 */
#include "lib3d/math/Vector2ByName.h"

#include "kit/Checked.h"
#include "lib3d/math/detail/Args.h"

#include <cmath>

namespace lib3d::math {

// Gives a keyed map, while Vector2::toJSON gives a plain list of x and y; the two names differ
// only in case.
kit::Map toJson(const Vector2& self) {
    kit::Map map;
    map["x"] = self.x;
    map["y"] = self.y;
    return map;
}

kit::Value invoke(Vector2& self, std::string_view name, kit::List& args) {
    using namespace detail;
    // The names clone, fromArray and toJSON have no branch below, so this call is the one place
    // that can answer them.
    if (auto shared = sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "x" || name == "y") {
        // One reference serves both the read and the write of the chosen component.
        double& field = name == "x" ? self.x : self.y;
        expectArgs(self.type, name, args, 0, 1);
        if (args.empty()) {
            return field;
        }
        field = realArg(args, 0);
        return {};
    }
    if (name == "width" || name == "height") {
        expectArgs(self.type, name, args, 0);
        return name == "width" ? self.width() : self.height();
    }
    if (name == "set") {
        expectArgs(self.type, name, args, 2);
        const double nx = realArg(args, 0);
        self.set(nx, realArg(args, 1));
        return {};
    }
    if (name == "copy") {
        expectArgs(self.type, name, args, 1);
        self.copy(argAs<Vector2>(args, 0));
        return {};
    }
    if (name == "add") {
        expectArgs(self.type, name, args, 1, 2);
        const Vector2& v = argAs<Vector2>(args, 0);
        // An optional second vector is only checked for its type; its value is dropped and takes
        // no part in the sum.
        if (hasArg(args, 1)) {
            argAs<Vector2>(args, 1);
        }
        self.add(v);
        return {};
    }
    if (name == "addVectors" || name == "subVectors") {
        expectArgs(self.type, name, args, 2);
        const Vector2& a = argAs<Vector2>(args, 0);
        const Vector2& b = argAs<Vector2>(args, 1);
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
    if (name == "length") {
        expectArgs(self.type, name, args, 0);
        return self.length();
    }
    if (name == "toArray") {
        expectArgs(self.type, name, args, 0, 2);
        const size_t offset = offsetArg(args, 1);
        if (!hasArg(args, 0)) {
            // A list made here holds exactly two places, so only offset 0 fits in it.
            kit::List list(2, kit::Value(0.0));
            return self.toArray(list, offset);
        }
        return self.toArray(args[0].asList(), offset);
    }
    if (name == "toJson") {
        expectArgs(self.type, name, args, 0);
        return toJson(self);
    }
    // Must leave by throwing, since no value is returned after it.
    noSuchOperation(self.type, name);
}

} // namespace lib3d::math
