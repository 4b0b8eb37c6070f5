#include "lib3d/math/Color.h"

#include "kit/Checked.h"
#include "lib3d/math/detail/Args.h"
#include "lib3d/math/detail/ByName.h"

#include <string>

namespace lib3d::math {

namespace {

int64_t shifted(double component, int bits) {
    // Shifted as unsigned bits: components above 1 or below 0 overlap the neighbouring bytes by
    // design.
    return static_cast<int64_t>(
            kit::shiftLeft(static_cast<uint64_t>(kit::toInt(component * 255)), bits));
}

} // namespace

Color Color::fromValues(const kit::Value& r, const kit::Value& g, const kit::Value& b) {
    Color c;
    if (g.isAbsent()) {
        c.set(r);
    } else {
        c.setRGB(r.asDouble(), g.asDouble(), b.asDouble());
    }
    return c;
}

Color& Color::set(const kit::Value& value) {
    if (value.isAbsent()) {
        return *this;
    }
    if (auto c = value.get<Color>()) {
        return copy(*c);
    }
    if (value.isInt()) {
        return setHex(value.asInt());
    }
    throw kit::TypeError(" Color set use not support type " + value.typeName() +
                         " value: " + kit::valueText(value) + " ");
}

int64_t Color::getHex() const {
    return shifted(r, 16) ^ shifted(g, 8) ^ shifted(b, 0);
}

Color& Color::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 3);
    // All three are read before any is stored, so a bad element leaves the colour unchanged.
    double red = list[offset].asDouble();
    double green = list[offset + 1].asDouble();
    double blue = list[offset + 2].asDouble();
    return setRGB(red, green, blue);
}

kit::List& Color::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 3);
    list[offset] = r;
    list[offset + 1] = g;
    list[offset + 2] = b;
    return list;
}

kit::Value Color::invoke(std::string_view name, kit::List& args) {
    if (name == "set") {
        detail::expectArgs(type, name, args, 0, 1);
        set(args.empty() ? kit::Value() : args[0]);
        return {};
    }
    if (name == "copy") {
        detail::expectArgs(type, name, args, 1);
        copy(detail::argAs<Color>(args, 0));
        return {};
    }
    if (name == "clone") {
        detail::expectArgs(type, name, args, 0);
        return kit::Value::of(clone());
    }
    if (name == "add") {
        detail::expectArgs(type, name, args, 1);
        add(detail::argAs<Color>(args, 0));
        return {};
    }
    if (name == "multiplyScalar") {
        detail::expectArgs(type, name, args, 1);
        multiplyScalar(args[0].asDouble());
        return {};
    }
    if (name == "fromArray") {
        detail::expectArgs(type, name, args, 1, 2);
        fromArray(args[0].asList(), detail::offsetArg(args, 1));
        return {};
    }
    if (name == "toArray") {
        detail::expectArgs(type, name, args, 0, 2);
        size_t offset = detail::offsetArg(args, 1);
        if (!detail::hasArg(args, 0)) {
            kit::List list{r, g, b};
            if (offset != 0) {
                // A list made here holds exactly three places.
                detail::checkList(list, offset, 3);
            }
            return list;
        }
        toArray(args[0].asList(), offset);
        return args[0];
    }
    if (name == "toJSON") {
        detail::expectArgs(type, name, args, 0);
        return toJSON();
    }
    if (name == "r" || name == "g" || name == "b") {
        double& field = name == "r" ? r : name == "g" ? g : b;
        detail::expectArgs(type, name, args, 0, 1);
        if (args.empty()) {
            return field;
        }
        field = args[0].asDouble();
        return {};
    }
    detail::noSuchOperation(type, name);
}

} // namespace lib3d::math
