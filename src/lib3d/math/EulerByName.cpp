/*
 * Maps an operation name and an argument list onto the typed Euler methods. Operations common to
 * the math types are tried first, then the angle properties, the order and the list forms; each
 * branch checks its argument count before touching the value.
 */
#include "lib3d/math/EulerByName.h"

#include "kit/Console.h"
#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/Quaternion.h"
#include "lib3d/math/detail/Args.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace lib3d::math {

kit::Value invoke(Euler& self, std::string_view name, kit::List& args) {
    using namespace detail;
    if (auto shared = sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "x" || name == "y" || name == "z") {
        expectArgs(self.type, name, args, 0, 1);
        const int which = name == "x" ? 0 : name == "y" ? 1 : 2;
        if (args.empty()) {
            const double values[3] = {self.x(), self.y(), self.z()};
            return values[which];
        }
        const double v = numberArg(args, 0);
        // Goes through the setters, so a write by name runs the change callback just as a typed
        // one does.
        which == 0 ? self.setX(v) : which == 1 ? self.setY(v) : self.setZ(v);
        return {};
    }
    if (name == "order") {
        expectArgs(self.type, name, args, 0, 1);
        if (args.empty()) {
            return self.order();
        }
        self.setOrder(args[0].asString());
        return {};
    }
    if (name == "fromArray") {
        expectArgs(self.type, name, args, 1);
        self.fromArray(args[0].asList());
        return {};
    }
    if (name == "toArray") {
        expectArgs(self.type, name, args, 0, 2);
        // Read before the branch because both forms use it: a new list, or the caller's list
        // filled in place.
        const size_t offset = offsetArg(args, 1);
        if (!hasArg(args, 0)) {
            return self.toArray(nullptr, offset);
        }
        return self.toArray(args[0].asList(), offset);
    }
    // Must not return, since no value follows it.
    noSuchOperation(self.type, name);
}

} // namespace lib3d::math
