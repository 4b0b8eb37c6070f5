/*
 * Runs a colour operation, or reads or writes one component, chosen by name. Shared operations are
 * tried first, then the colour's own names, and an unknown name ends in noSuchOperation. Changes
 * happen in place and return an empty value, while toArray and component reads return a result.
 */
#include "lib3d/math/ColorByName.h"

#include "kit/Checked.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/ByName.h"

#include <string>

namespace lib3d::math {

kit::Value invoke(Color& self, std::string_view name, kit::List& args) {
    if (auto shared = detail::sharedOperation(self, self.type, name, args)) {
        return *shared;
    }
    if (name == "set") {
        detail::expectArgs(self.type, name, args, 0, 1);
        // No argument becomes an absent value, which set takes as no change.
        self.set(args.empty() ? kit::Value() : args[0]);
        return {};
    }
    if (name == "copy") {
        detail::expectArgs(self.type, name, args, 1);
        self.copy(detail::argAs<Color>(args, 0));
        return {};
    }
    if (name == "add") {
        detail::expectArgs(self.type, name, args, 1);
        self.add(detail::argAs<Color>(args, 0));
        return {};
    }
    if (name == "multiplyScalar") {
        detail::expectArgs(self.type, name, args, 1);
        self.multiplyScalar(args[0].asDouble());
        return {};
    }
    if (name == "toArray") {
        detail::expectArgs(self.type, name, args, 0, 2);
        size_t offset = detail::offsetArg(args, 1);
        if (!detail::hasArg(args, 0)) {
            kit::List list{self.r, self.g, self.b};
            // Any offset but 0 fails this check: offset 1 would need four places.
            if (offset != 0) {
                // A list made here holds exactly three places.
                detail::checkList(list, offset, 3);
            }
            return list;
        }
        self.toArray(args[0].asList(), offset);
        // Hands back the caller's own argument, now filled, not a new list.
        return args[0];
    }
    // The argument count picks the direction: none reads the component, one stores it unclamped.
    // The reference lets both branches work on the chosen member.
    if (name == "r" || name == "g" || name == "b") {
        double& field = name == "r" ? self.r : name == "g" ? self.g : self.b;
        detail::expectArgs(self.type, name, args, 0, 1);
        if (args.empty()) {
            return field;
        }
        field = args[0].asDouble();
        return {};
    }
    detail::noSuchOperation(self.type, name);
}

} // namespace lib3d::math
