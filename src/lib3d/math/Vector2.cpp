#include "lib3d/math/Vector2.h"

#include "kit/Checked.h"
#include "lib3d/math/detail/Args.h"

#include <cmath>

namespace lib3d::math {

Vector2& Vector2::floor() {
    x = static_cast<double>(kit::floorToInt(x));
    y = static_cast<double>(kit::floorToInt(y));
    return *this;
}

double Vector2::length() const {
    return std::sqrt(x * x + y * y);
}

Vector2& Vector2::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 2);
    const double nx = detail::realArg(list, offset);
    const double ny = detail::realArg(list, offset + 1);
    return set(nx, ny);
}

kit::List& Vector2::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 2);
    list[offset] = x;
    list[offset + 1] = y;
    return list;
}

kit::Map Vector2::toJson() const {
    kit::Map map;
    map["x"] = x;
    map["y"] = y;
    return map;
}

kit::Value Vector2::invoke(std::string_view name, kit::List& args) {
    using namespace detail;
    if (name == "x" || name == "y") {
        double& field = name == "x" ? x : y;
        expectArgs(type, name, args, 0, 1);
        if (args.empty()) {
            return field;
        }
        field = realArg(args, 0);
        return {};
    }
    if (name == "width" || name == "height") {
        expectArgs(type, name, args, 0);
        return name == "width" ? width() : height();
    }
    if (name == "set") {
        expectArgs(type, name, args, 2);
        const double nx = realArg(args, 0);
        set(nx, realArg(args, 1));
        return {};
    }
    if (name == "copy") {
        expectArgs(type, name, args, 1);
        copy(argAs<Vector2>(args, 0));
        return {};
    }
    if (name == "clone") {
        expectArgs(type, name, args, 0);
        return kit::Value::of(clone());
    }
    if (name == "add") {
        expectArgs(type, name, args, 1, 2);
        const Vector2& v = argAs<Vector2>(args, 0);
        if (hasArg(args, 1)) {
            argAs<Vector2>(args, 1);
        }
        add(v);
        return {};
    }
    if (name == "addVectors" || name == "subVectors") {
        expectArgs(type, name, args, 2);
        const Vector2& a = argAs<Vector2>(args, 0);
        const Vector2& b = argAs<Vector2>(args, 1);
        name == "addVectors" ? addVectors(a, b) : subVectors(a, b);
        return {};
    }
    if (name == "multiplyScalar") {
        expectArgs(type, name, args, 1);
        multiplyScalar(numberArg(args, 0));
        return {};
    }
    if (name == "negate") {
        expectArgs(type, name, args, 0);
        negate();
        return {};
    }
    if (name == "length") {
        expectArgs(type, name, args, 0);
        return length();
    }
    if (name == "fromArray") {
        expectArgs(type, name, args, 1, 2);
        const size_t offset = offsetArg(args, 1);
        fromArray(args[0].asList(), offset);
        return {};
    }
    if (name == "toArray") {
        expectArgs(type, name, args, 0, 2);
        const size_t offset = offsetArg(args, 1);
        if (!hasArg(args, 0)) {
            // A list made here holds exactly two places, so only offset 0 fits in it.
            kit::List list(2, kit::Value(0.0));
            return toArray(list, offset);
        }
        return toArray(args[0].asList(), offset);
    }
    if (name == "toJSON") {
        expectArgs(type, name, args, 0);
        return toJSON();
    }
    if (name == "toJson") {
        expectArgs(type, name, args, 0);
        return toJson();
    }
    noSuchOperation(type, name);
}

} // namespace lib3d::math
