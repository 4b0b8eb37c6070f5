#include "lib3d/math/Vector4.h"

#include "kit/Errors.h"
#include "kit/NumberText.h"
#include "lib3d/math/Matrix4.h"
#include "lib3d/math/detail/Args.h"

#include <cmath>
#include <string>

namespace lib3d::math {

double Vector4::length() const {
    const double a = x.toDouble(), b = y.toDouble(), c = z.toDouble(), d = w.toDouble();
    return std::sqrt(a * a + b * b + c * c + d * d);
}

Vector4& Vector4::floor() {
    x = x.floor();
    y = y.floor();
    z = z.floor();
    w = w.floor();
    return *this;
}

Scalar Vector4::getComponent(int64_t index) const {
    switch (index) {
        case 0:
            return x;
        case 1:
            return y;
        case 2:
            return z;
        case 3:
            return w;
        default:
            throw kit::RangeError("index is out of range: " + kit::numberText(index));
    }
}

Vector4& Vector4::applyMatrix4(const Matrix4& m) {
    const float* e = m.elements.data();
    const double vx = x.toDouble(), vy = y.toDouble(), vz = z.toDouble(), vw = w.toDouble();
    x = double(e[0]) * vx + double(e[4]) * vy + double(e[8]) * vz + double(e[12]) * vw;
    y = double(e[1]) * vx + double(e[5]) * vy + double(e[9]) * vz + double(e[13]) * vw;
    z = double(e[2]) * vx + double(e[6]) * vy + double(e[10]) * vz + double(e[14]) * vw;
    w = double(e[3]) * vx + double(e[7]) * vy + double(e[11]) * vz + double(e[15]) * vw;
    return *this;
}

Vector4& Vector4::fromArray(const kit::List& list, size_t offset) {
    detail::checkList(list, offset, 4);
    const Scalar nx = Scalar::fromValue(list[offset]);
    const Scalar ny = Scalar::fromValue(list[offset + 1]);
    const Scalar nz = Scalar::fromValue(list[offset + 2]);
    return set(nx, ny, nz, Scalar::fromValue(list[offset + 3]));
}

kit::List& Vector4::toArray(kit::List& list, size_t offset) const {
    detail::checkList(list, offset, 4);
    list[offset] = x.toValue();
    list[offset + 1] = y.toValue();
    list[offset + 2] = z.toValue();
    list[offset + 3] = w.toValue();
    return list;
}

kit::Map Vector4::toJson() const {
    kit::Map map;
    map["x"] = x.toValue();
    map["y"] = y.toValue();
    map["z"] = z.toValue();
    map["w"] = w.toValue();
    return map;
}

kit::Value Vector4::invoke(std::string_view name, kit::List& args) {
    using namespace detail;
    if (name == "x" || name == "y" || name == "z" || name == "w") {
        Scalar& field = name == "x" ? x : name == "y" ? y : name == "z" ? z : w;
        expectArgs(type, name, args, 0, 1);
        if (args.empty()) {
            return field.toValue();
        }
        field = Scalar::fromValue(args[0]);
        return {};
    }
    if (name == "width" || name == "height") {
        expectArgs(type, name, args, 0);
        return (name == "width" ? width() : height()).toValue();
    }
    if (name == "set") {
        expectArgs(type, name, args, 4);
        const Scalar nx = Scalar::fromValue(args[0]);
        const Scalar ny = Scalar::fromValue(args[1]);
        const Scalar nz = Scalar::fromValue(args[2]);
        set(nx, ny, nz, Scalar::fromValue(args[3]));
        return {};
    }
    if (name == "copy") {
        expectArgs(type, name, args, 1);
        copy(argAs<Vector4>(args, 0));
        return {};
    }
    if (name == "clone") {
        expectArgs(type, name, args, 0);
        return kit::Value::of(clone());
    }
    if (name == "add") {
        expectArgs(type, name, args, 1);
        add(argAs<Vector4>(args, 0));
        return {};
    }
    if (name == "addVectors" || name == "subVectors") {
        expectArgs(type, name, args, 2);
        const Vector4& a = argAs<Vector4>(args, 0);
        const Vector4& b = argAs<Vector4>(args, 1);
        name == "addVectors" ? addVectors(a, b) : subVectors(a, b);
        return {};
    }
    if (name == "multiplyScalar") {
        expectArgs(type, name, args, 1);
        multiplyScalar(Scalar::fromValue(args[0]));
        return {};
    }
    if (name == "negate") {
        expectArgs(type, name, args, 0);
        negate();
        return {};
    }
    if (name == "dot") {
        expectArgs(type, name, args, 1);
        return dot(argAs<Vector4>(args, 0)).toValue();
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
        expectArgs(type, name, args, 1, 2);
        const size_t offset = offsetArg(args, 1);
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
    if (name == "applyMatrix4") {
        expectArgs(type, name, args, 1);
        applyMatrix4(argAs<Matrix4>(args, 0));
        return {};
    }
    noSuchOperation(type, name);
}

} // namespace lib3d::math
